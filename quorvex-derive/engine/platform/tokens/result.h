// Errors as values: every fallible step returns its value or exactly one diagnostic.
#pragma once

#include "platform/base/assert.h"
#include "platform/text/str.h"
#include "platform/tokens/token.h"

namespace quorvex::platform {

// One diagnostic: a sentence and the span range it is reported over. The message is a string
// constant or a text in the arena.
struct Error {
  Str message;
  SpanRange range;

  static Error at(SpanId span, Str message) { return {message, {span, span}}; }
  static Error over(SpanRange range, Str message) { return {message, range}; }
};

// The error that ended a step, as it is passed on from one Result to the next: one pointer, so
// that passing an error on costs no more than passing a value.
struct Failure {
  const Error* error;
};

// Keeps `error` in the arena for the Results that pass it on.
Failure keep_error(const Error& error);

// The value of a fallible step, or the one error that ended it. A plain pair rather than a
// union: the value is default-constructed when there is an error, which every engine value
// allows, and nothing needs a destructor.
template <class T>
class [[nodiscard]] Result {
 public:
  // Implicit by design, like `Ok(..)` and `Err(..)`.
  Result(T&& value) : value_(static_cast<T&&>(value)) {}           // NOLINT
  Result(const T& value) : value_(value) {}                        // NOLINT
  Result(const Error& error) : error_(keep_error(error).error) {}  // NOLINT
  Result(Failure failure) : error_(failure.error) {}               // NOLINT

  bool ok() const { return error_ == nullptr; }
  T& value() {
    QV_ASSERT(ok());
    return value_;
  }
  const T& value() const {
    QV_ASSERT(ok());
    return value_;
  }
  // The value, to be moved out.
  T&& take() {
    QV_ASSERT(ok());
    return static_cast<T&&>(value_);
  }
  const Error& error() const {
    QV_ASSERT(!ok());
    return *error_;
  }
  Failure failure() const { return {error_}; }

 private:
  T value_{};
  const Error* error_ = nullptr;
};

// Success without a value.
struct Ok {};
using Status = Result<Ok>;

}  // namespace quorvex::platform

// Evaluates a Result expression; returns its error from the enclosing function, else moves its
// value into the new variable `var`.
#define QV_CONCAT_INNER(a, b) a##b
#define QV_CONCAT(a, b) QV_CONCAT_INNER(a, b)
#define QV_TRY_IMPL(tmp, var, expr)    \
  auto tmp = (expr);                   \
  if (!tmp.ok()) return tmp.failure(); \
  var = tmp.take()
#define QV_TRY(var, expr) QV_TRY_IMPL(QV_CONCAT(qv_try_, __LINE__), var, expr)

// Evaluates a Status expression and returns its error from the enclosing function.
#define QV_CHECK_IMPL(tmp, expr) \
  if (auto tmp = (expr); !tmp.ok()) return tmp.failure()
#define QV_CHECK(expr) QV_CHECK_IMPL(QV_CONCAT(qv_check_, __LINE__), expr)
