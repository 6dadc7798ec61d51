#include "platform/result.h"

namespace quorvex::platform {

Failure fail(const Error& error) {
  return {make<Error>(error)};
}

}  // namespace quorvex::platform
