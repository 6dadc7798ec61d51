// `move`, as std::move does it for a named value, without the standard header around it.
#pragma once

namespace quorvex::platform {

template <class T>
constexpr T&& move(T& value) noexcept {
  return static_cast<T&&>(value);
}

}  // namespace quorvex::platform
