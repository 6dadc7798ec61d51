/*
 * Copies the given error into a newly made one that a Failure holds.
 */
#include "platform/result.h"

namespace quorvex::platform {

Failure keep_error(const Error& error) {
  return {make<Error>(error)};
}

}  // namespace quorvex::platform
