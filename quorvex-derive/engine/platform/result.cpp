#include "platform/result.h"

namespace quorvex::platform {

Error::Error(std::string message, SpanRange range) : message(std::move(message)), range(range) {}
Error::Error(const Error& other) = default;
Error::Error(Error&& other) noexcept = default;
Error& Error::operator=(const Error& other) = default;
Error& Error::operator=(Error&& other) noexcept = default;
Error::~Error() = default;

Error Error::at(SpanId span, std::string message) {
  return Error(std::move(message), {span, span});
}

Error Error::over(SpanRange range, std::string message) {
  return Error(std::move(message), range);
}

Error Error::at(SpanId span, const char* message) {
  return Error(message, {span, span});
}

Error Error::over(SpanRange range, const char* message) {
  return Error(message, range);
}

}  // namespace quorvex::platform
