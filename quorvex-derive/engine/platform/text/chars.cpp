// Character classes over tables of code-point ranges, runs of digits, and UTF-8 decoded, checked
// and written.
#include "platform/text/chars.h"

namespace quorvex::platform {
namespace {

// Every ASCII character at its own code, for texts of one character.
struct AsciiChars {
  char chars[128];
};
constexpr AsciiChars make_ascii_chars() {
  AsciiChars table{};
  for (int c = 0; c < 128; ++c) table.chars[c] = static_cast<char>(c);
  return table;
}
// Has static storage, so the views that punct_text hands out never dangle.
constexpr AsciiChars kAsciiChars = make_ascii_chars();

}  // namespace

Str punct_text(char c) {
  if (!is_punct_token_char(c)) return {};
  return {&kAsciiChars.chars[static_cast<unsigned char>(c)], 1};
}

DigitRun read_digits(Str text, uint32_t base, bool underscores) {
  DigitRun run;
  for (; run.length < text.size(); ++run.length) {
    char c = text[run.length];
    // An underscore adds to the length without setting `any`: `__` gives length 2 and no digit.
    if (c == '_' && underscores) continue;
    int digit = hex_value(c);
    if (digit < 0 || static_cast<uint32_t>(digit) >= base) break;
    run.any = true;
    run.value = run.value * base + static_cast<uint64_t>(digit);
    // Capping after each digit keeps the next multiplication far below the 64-bit limit. As `base`
    // is at least 2, a capped value can never fall back into range.
    if (run.value > UINT32_MAX) run.value = uint64_t{UINT32_MAX} + 1;
  }
  return run;
}

bool in_ranges(char32_t code_point, Slice<CodePointRange> ranges) {
  // Both ends are inclusive, and the ranges need no order since they are scanned in turn.
  for (const auto& range : ranges) {
    if (code_point >= range.first && code_point <= range.last) return true;
  }
  return false;
}

size_t decode_utf8(Str text, char32_t& code_point) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  if (is_ascii(text[0])) {
    code_point = lead;
    return 1;
  }
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
  // Keeps the lead byte's payload: 5, 4 or 3 bits for lengths 2, 3 and 4. For E2 82 AC the value
  // goes from 0x2 to 0x82 to 0x20AC.
  char32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // Indexed by length to reject overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes
  // must reach.
  static constexpr char32_t kSmallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallestOfLength[length] || value > 0x10FFFF) return 0;
  if (value >= 0xD800 && value <= 0xDFFF) return 0;
  // Written only on success; a failed decode leaves the caller's variable alone.
  code_point = value;
  return length;
}

bool is_utf8(Str text) {
  size_t at = 0;
  while (at < text.size()) {
    if (is_ascii(text[at])) {
      ++at;
      continue;
    }
    char32_t code_point = 0;
    size_t length = decode_utf8(text.substr(at), code_point);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void append_utf8(TextBuffer& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
    return;
  }
  char bytes[4];
  size_t length = code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
  // Fills from the last byte backwards, six bits at a time, so that what remains in `code_point`
  // is exactly the lead byte's payload.
  for (size_t i = length - 1; i > 0; --i) {
    bytes[i] = static_cast<char>(0x80 | (code_point & 0x3F));
    code_point >>= 6;
  }
  static constexpr unsigned char kLeadMarks[] = {0, 0, 0xC0, 0xE0, 0xF0};
  bytes[0] = static_cast<char>(kLeadMarks[length] | code_point);
  out += Str(bytes, length);
}

}  // namespace quorvex::platform
