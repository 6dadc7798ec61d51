// Checks of the engine's own invariants in test builds. The shipped build defines NDEBUG, where a
// check compiles to nothing: the engine's containers then cost what raw arrays cost.
#pragma once

namespace quorvex::platform {

// Writes the failed condition and where it stands to stderr, then aborts: a broken invariant is a
// fault of the engine, never a diagnostic for the user.
[[noreturn]] void assertion_failed(const char* condition, const char* file, int line);

}  // namespace quorvex::platform

#ifdef NDEBUG
#define QV_ASSERT(condition) static_cast<void>(0)
#else
#define QV_ASSERT(condition)          \
  ((condition) ? static_cast<void>(0) \
               : ::quorvex::platform::assertion_failed(#condition, __FILE__, __LINE__))
#endif
