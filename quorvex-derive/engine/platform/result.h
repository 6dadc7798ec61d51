// Errors as values: every fallible step returns its value or exactly one diagnostic.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "platform/token.h"

namespace quorvex::platform {

// One diagnostic: a sentence and the span range it is reported over.
struct Error {
  std::string message;
  SpanRange range;

  static Error at(SpanId span, std::string message) { return {std::move(message), {span, span}}; }
  static Error over(SpanRange range, std::string message) { return {std::move(message), range}; }
};

// The value of a fallible step, or the one error that ended it.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}      // NOLINT: implicit by design, like `Ok(..)`.
  Result(Error error) : state_(std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const T& value() const& { return std::get<0>(state_); }
  Error& error() & { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }
  const Error& error() const& { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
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
