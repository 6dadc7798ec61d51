// Engine texts and arrays as the standard library's, for tests and tools that build on those.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/vec.h"
#include "platform/text/str.h"

namespace quorvex::platform {

// How GoogleTest shows a text in messages and failed expectations.
inline std::ostream& operator<<(std::ostream& out, Str text) {
  return out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace quorvex::platform

namespace quorvex::testing {

inline std::string str(platform::Str text) {
  return std::string(text.data(), text.size());
}
inline std::string_view view(platform::Str text) {
  return std::string_view(text.data(), text.size());
}
template <class T>
std::vector<T> to_vector(const platform::Vec<T>& values) {
  return std::vector<T>(values.begin(), values.end());
}

}  // namespace quorvex::testing
