// The copy of its error that a failure keeps, and the report of a broken invariant in test builds.
#include "platform/tokens/result.h"

#include "platform/base/assert.h"

#ifndef NDEBUG
#include <cstdio>
#include <cstdlib>
#endif

namespace quorvex::platform {

Failure keep_error(const Error& error) {
  return {make<Error>(error)};
}

// Only test builds check, so only they need the function, and the shipped build does not parse
// <cstdio> for it.
#ifndef NDEBUG
void assertion_failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: engine invariant broken: %s\n", file, line, condition);
  std::abort();
}
#endif

}  // namespace quorvex::platform
