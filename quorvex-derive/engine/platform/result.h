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

  // Defined out of line (result.cpp): every fallible step passes errors on, and a message's
  // construction, moves and destruction written out at each of them were a notable share of the
  // engine's code. Errors are the rare path, so the calls cost nothing that matters.
  Error(std::string message, SpanRange range);
  Error(const Error& other);
  Error(Error&& other) noexcept;
  Error& operator=(const Error& other);
  Error& operator=(Error&& other) noexcept;
  ~Error();

  static Error at(SpanId span, std::string message);
  static Error over(SpanRange range, std::string message);
  // The same for a message that is a string constant.
  static Error at(SpanId span, const char* message);
  static Error over(SpanRange range, const char* message);
};

// The value of a fallible step, or the one error that ended it. A tagged union written out rather
// than a std::variant: every Result<T> is instantiated in many functions, and the variant's
// generic visitation made up much of the engine's object code and of its compile time.
template <class T>
class [[nodiscard]] Result {
 public:
  // Implicit by design, like `Ok(..)` and `Err(..)`. Taken by reference rather than by value, so
  // that a returned value or a passed-on error is moved once, not twice.
  Result(T&& value) : ok_(true) { new (&value_) T(std::move(value)); }           // NOLINT
  Result(const T& value) : ok_(true) { new (&value_) T(value); }                 // NOLINT
  Result(Error&& error) : ok_(false) { new (&error_) Error(std::move(error)); }  // NOLINT
  Result(const Error& error) : ok_(false) { new (&error_) Error(error); }        // NOLINT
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
