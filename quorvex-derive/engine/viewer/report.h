// Positions in a source file as a person reads them, and diagnostics rendered the way the compiler
// renders its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lexer/lexer.h"

namespace quorvex::viewer {

struct LineColumn {
  uint32_t line = 1;    // 1-based.
  uint32_t column = 1;  // 1-based, in characters (not bytes), as the compiler counts.
};

LineColumn line_column(std::string_view source, uint32_t offset);

// `error: MESSAGE`, the ` --> FILE:LINE:COL` pointer, and the source line with `^` under the
// range. A range over several lines is underlined on its first and last line.
std::string render_diagnostic(std::string_view source, std::string_view file_name,
                              platform::ByteRange range, std::string_view message);

}  // namespace quorvex::viewer
