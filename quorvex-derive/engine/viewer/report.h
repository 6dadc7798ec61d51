// Positions in a source file as a person reads them, and diagnostics rendered the way the compiler
// renders its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/lexer.h"

namespace quorvex::viewer {

struct LineColumn {
  uint32_t line = 1;    // 1-based.
  uint32_t column = 1;  // 1-based, in characters (not bytes), as the compiler counts.
};

// One file's name and text, with where each of its lines starts: found in one pass when the file
// is read, so that locating an item costs its own line, not the text before it.
class SourceFile {
 public:
  SourceFile(std::string_view name, std::string_view text);

  std::string_view name() const { return name_; }
  std::string_view text() const { return text_; }
  LineColumn at(uint32_t offset) const;

  // One line of the text, without its line break: [begin, end), 1-based `number`.
  struct Line {
    uint32_t number;
    size_t begin;
    size_t end;
  };
  Line line_at(size_t offset) const;

 private:
  std::string_view name_;
  std::string_view text_;
  std::vector<uint32_t> line_starts_;
};

// `error: MESSAGE`, the ` --> FILE:LINE:COL` pointer, and the source line with `^` under the
// range. A range over several lines is underlined on its first and last line.
std::string render_diagnostic(const SourceFile& file, platform::ByteRange range,
                              std::string_view message);

}  // namespace quorvex::viewer
