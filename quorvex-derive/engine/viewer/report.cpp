// Lines and columns found from a file's line starts, and a diagnostic drawn with its source line
// and carets.
#include "viewer/report.h"

#include <algorithm>

namespace quorvex::viewer {
namespace {

// UTF-8 marks every byte of a character after its first as 10xxxxxx, so the top two bits alone
// tell them apart.
bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Counts only the bytes that begin a character: `é=` is three bytes but counts as 2.
uint32_t count_chars(std::string_view text) {
  return static_cast<uint32_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation_byte(c); }));
}

// Blank space as wide as `prefix` on screen: tabs stay tabs so that the carets line up under
// whatever width the terminal gives them.
std::string padding_for(std::string_view prefix) {
  std::string out;
  for (char c : prefix) {
    if (c == '\t') {
      out += '\t';
    } else if (!is_continuation_byte(c)) {
      out += ' ';
    }
  }
  return out;
}

using Line = SourceFile::Line;

class Renderer {
 public:
  Renderer(std::string_view source, size_t gutter) : source_(source), gutter_(gutter) {}

  void text(std::string_view s) { out_ += s; }
  void blank_gutter() { out_ += std::string(gutter_ + 1, ' ') + "|\n"; }
  void ellipsis() { out_ += "...\n"; }

  // The line, then carets under [from, to) of it (at least one).
  void underline(const Line& line, size_t from, size_t to) {
    std::string number = std::to_string(line.number);
    std::string_view text = source_.substr(line.begin, line.end - line.begin);
    // The subtraction is unsigned, so `gutter_` must be at least as wide as every number drawn;
    // `render_diagnostic` ensures this by sizing it from the last, largest line number.
    out_ += number + std::string(gutter_ - number.size(), ' ') + " | ";
    out_ += text;
    out_ += '\n';
    // A range may start on the line break or run past it. `from` is clamped first because it is
    // then the lower bound for `to`, which keeps both `substr` lengths from wrapping.
    from = std::clamp(from, line.begin, line.end);
    to = std::clamp(to, from, line.end);
    uint32_t carets = std::max<uint32_t>(1, count_chars(source_.substr(from, to - from)));
    out_ += std::string(gutter_ + 1, ' ') + "| ";
    out_ += padding_for(source_.substr(line.begin, from - line.begin));
    out_ += std::string(carets, '^');
    out_ += '\n';
  }

  std::string take() { return std::move(out_); }

 private:
  std::string_view source_;
  size_t gutter_;
  std::string out_;
};

size_t first_non_blank(std::string_view source, const Line& line) {
  size_t i = line.begin;
  while (i < line.end && (source[i] == ' ' || source[i] == '\t')) ++i;
  return i;
}

}  // namespace

SourceFile::SourceFile(std::string_view name, std::string_view text) : name_(name), text_(text) {
  line_starts_.push_back(0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') line_starts_.push_back(static_cast<uint32_t>(i + 1));
  }
}

SourceFile::Line SourceFile::line_at(size_t offset) const {
  offset = std::min(offset, text_.size());
  // The last line that starts at or before `offset`.
  auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  // With `ab\ncd` the starts are {0, 3}: offset 2, the line break, gives index 0 and offset 3
  // gives index 1.
  auto index = static_cast<size_t>(after - line_starts_.begin()) - 1;
  size_t begin = line_starts_[index];
  size_t end = index + 1 < line_starts_.size() ? line_starts_[index + 1] - 1 : text_.size();
  if (end > begin && text_[end - 1] == '\r') --end;
  return {static_cast<uint32_t>(index + 1), begin, end};
}

LineColumn SourceFile::at(uint32_t offset) const {
  size_t at = std::min<size_t>(offset, text_.size());
  Line line = line_at(at);
  return {line.number, 1 + count_chars(text_.substr(line.begin, at - line.begin))};
}

std::string render_diagnostic(const SourceFile& file, platform::ByteRange range,
                              std::string_view message) {
  std::string_view source = file.text();
  size_t begin = std::min<size_t>(range.begin, source.size());
  // An end before `begin` is raised to it, leaving an empty range that still gets one caret.
  size_t end = std::clamp<size_t>(range.end, begin, source.size());
  Line first = file.line_at(begin);
  // `end` is exclusive, so the last byte covered picks the line; a range that ends just after a
  // line break does not reach into the next line.
  Line last = file.line_at(end > begin ? end - 1 : begin);
  LineColumn start = file.at(static_cast<uint32_t>(begin));
  Renderer out(source, std::to_string(last.number).size());

  out.text("error: " + std::string(message) + "\n");
  out.text(std::string(std::to_string(last.number).size(), ' ') + "--> " +
           std::string(file.name()) + ":" + std::to_string(start.line) + ":" +
           std::to_string(start.column) + "\n");
  out.blank_gutter();
  if (first.number == last.number) {
    out.underline(first, begin, end);
    return out.take();
  }
  out.underline(first, begin, first.end);
  if (last.number > first.number + 1) out.ellipsis();
  // Carets skip the indentation; if `end` falls inside it, `underline` draws a single caret at the
  // first non-blank.
  out.underline(last, first_non_blank(source, last), end);
  return out.take();
}

}  // namespace quorvex::viewer
