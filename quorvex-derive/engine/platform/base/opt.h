// An optional value: a value and whether it is there.
#pragma once

#include "platform/base/assert.h"
#include "platform/base/compiler.h"

namespace quorvex::platform {

struct Nothing {};
inline constexpr Nothing nothing{};

// T is default-constructed while absent, so it must be default-constructible; engine values are.
template <class T>
class Opt {
  static_assert(QV_TRIVIALLY_DESTRUCTIBLE(T), "engine values need no destructor");

 public:
  constexpr Opt() = default;
  constexpr Opt(Nothing) {}                                         // NOLINT: like nullopt.
  constexpr Opt(const T& value) : value_(value), present_(true) {}  // NOLINT
  constexpr Opt(T&& value) : value_(static_cast<T&&>(value)), present_(true) {}  // NOLINT

  constexpr bool has_value() const { return present_; }
  constexpr explicit operator bool() const { return present_; }
  constexpr T& operator*() {
    QV_ASSERT(present_);
    return value_;
  }
  constexpr const T& operator*() const {
    QV_ASSERT(present_);
    return value_;
  }
  constexpr T* operator->() { return &**this; }
  constexpr const T* operator->() const { return &**this; }
  constexpr T value_or(T fallback) const { return present_ ? value_ : fallback; }

 private:
  T value_{};
  bool present_ = false;
};

}  // namespace quorvex::platform
