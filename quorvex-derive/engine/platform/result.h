// Errors as values: every fallible step returns its value or exactly one diagnostic.
#pragma once

#include <new>
#include <string>
#include <utility>

#include "platform/token.h"

namespace quorvex::platform {

// One diagnostic: a sentence and the span range it is reported over.
struct Error {
  std::string message;
  SpanRange range;

  static Error at(SpanId span, std::string message) { return {std::move(message), {span, span}}; }
  static Error over(SpanRange range, std::string message) { return {std::move(message), range}; }
};

// The value of a fallible step, or the one error that ended it. A tagged union written out rather
// than a std::variant: every Result<T> is instantiated in many functions, and the variant's
// generic visitation made up much of the engine's object code and of its compile time.
template <class T>
class [[nodiscard]] Result {
 public:
  // Implicit by design, like `Ok(..)` and `Err(..)`.
  Result(T value) : ok_(true) { new (&value_) T(std::move(value)); }           // NOLINT
  Result(Error error) : ok_(false) { new (&error_) Error(std::move(error)); }  // NOLINT
  Result(Result&& other) noexcept : ok_(other.ok_) {
    if (ok_) {
      new (&value_) T(std::move(other.value_));
    } else {
      new (&error_) Error(std::move(other.error_));
    }
  }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  Result& operator=(Result&&) = delete;
  ~Result() {
    if (ok_) {
      value_.~T();
    } else {
      error_.~Error();
    }
  }

  bool ok() const { return ok_; }
  T& value() & { return value_; }
  T&& value() && { return std::move(value_); }
  const T& value() const& { return value_; }
  Error& error() & { return error_; }
  Error&& error() && { return std::move(error_); }
  const Error& error() const& { return error_; }

 private:
  union {
    T value_;
    Error error_;
  };
  bool ok_;
};

// Success without a value.
struct Ok {};
using Status = Result<Ok>;

}  // namespace quorvex::platform

// Evaluates a Result expression; returns its error from the enclosing function, else moves its
// value into the new variable `var`.
#define QV_CONCAT_INNER(a, b) a##b
#define QV_CONCAT(a, b) QV_CONCAT_INNER(a, b)
#define QV_TRY_IMPL(tmp, var, expr)             \
  auto tmp = (expr);                            \
  if (!tmp.ok()) return std::move(tmp).error(); \
  var = std::move(tmp).value()
#define QV_TRY(var, expr) QV_TRY_IMPL(QV_CONCAT(qv_try_, __LINE__), var, expr)

// Evaluates a Status expression and returns its error from the enclosing function.
#define QV_CHECK_IMPL(tmp, expr) \
  if (auto tmp = (expr); !tmp.ok()) return std::move(tmp).error()
#define QV_CHECK(expr) QV_CHECK_IMPL(QV_CONCAT(qv_check_, __LINE__), expr)
