// The character classes of Rust text, and UTF-8: the one place the lexer, the template reader,
// the format-string rewriter and the wire decoder read characters from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/vec.h"
#include "platform/text/str.h"

namespace quorvex::platform {

constexpr bool is_ascii(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}
constexpr bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// The ASCII characters that may begin an identifier, and those that may continue one.
constexpr bool is_ident_start(char c) {
  return is_ascii_letter(c) || c == '_';
}
constexpr bool is_ident_continue(char c) {
  return is_ident_start(c) || is_ascii_digit(c);
}
// The value of a hexadecimal digit, or -1.
constexpr int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr bool is_hex_digit(char c) {
  return hex_value(c) >= 0;
}

// The digits of `base` (2 to 16) at the front of a text, underscores among them skipped when
// `underscores` says so.
struct DigitRun {
  size_t length = 0;   // The characters the run takes, underscores included.
  bool any = false;    // Whether a digit was among them.
  uint64_t value = 0;  // Held just above the largest u32 once it is larger than any.
};
DigitRun read_digits(Str text, uint32_t base, bool underscores);
// Space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool is_ascii_whitespace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// What an ASCII character can begin in Rust text; every byte from 0x80 on is Other.
enum class CharClass : uint8_t {
  Other,
  Whitespace,  // As is_ascii_whitespace.
  IdentStart,  // A letter or `_`.
  Digit,
  Punct,       // A punctuation token of its own: `!#$%&*+,-./:;<=>?@^|~`.
  Apostrophe,  // Begins a lifetime or a character literal.
  Quote,       // `"`
  Open,        // `(`, `[`, `{`
  Close,       // `)`, `]`, `}`
};

namespace detail {
struct CharClassTable {
  CharClass classes[128];
};
constexpr CharClassTable make_char_classes() {
  CharClassTable table{};
  for (int c = 0; c < 128; ++c) {
    char ch = static_cast<char>(c);
    CharClass& entry = table.classes[c];
    if (is_ascii_whitespace(ch)) entry = CharClass::Whitespace;
    if (is_ident_start(ch)) entry = CharClass::IdentStart;
    if (is_ascii_digit(ch)) entry = CharClass::Digit;
  }
  for (char c : "!#$%&*+,-./:;<=>?@^|~") {
    if (c != '\0') table.classes[static_cast<unsigned char>(c)] = CharClass::Punct;
  }
  table.classes[static_cast<unsigned char>('\'')] = CharClass::Apostrophe;
  table.classes[static_cast<unsigned char>('"')] = CharClass::Quote;
  for (char c : "([{") {
    if (c != '\0') table.classes[static_cast<unsigned char>(c)] = CharClass::Open;
  }
  for (char c : ")]}") {
    if (c != '\0') table.classes[static_cast<unsigned char>(c)] = CharClass::Close;
  }
  return table;
}
inline constexpr CharClassTable kCharClasses = make_char_classes();
}  // namespace detail

constexpr CharClass char_class(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 128 ? detail::kCharClasses.classes[byte] : CharClass::Other;
}

constexpr bool is_punctuation(char c) {
  return char_class(c) == CharClass::Punct;
}
// The characters a punctuation token may hold: punctuation and the apostrophe of a lifetime.
constexpr bool is_punct_token_char(char c) {
  return is_punctuation(c) || c == '\'';
}
// A punctuation token's text: one character, viewed in a constant that lasts; empty for a
// character that is no punctuation.
Str punct_text(char c);

struct CodePointRange {
  char32_t first;
  char32_t last;
};

bool in_ranges(char32_t code_point, Slice<CodePointRange> ranges);

// The UTF-8 sequence at the front of `text` (which must not be empty) as a code point; returns
// its length, or 0 when it is not a well-formed sequence (overlong forms, surrogates and values
// above U+10FFFF included).
size_t decode_utf8(Str text, char32_t& code_point);
// Whether all of `text` is well-formed UTF-8.
bool is_utf8(Str text);
// Writes `code_point`, a Unicode scalar value, as UTF-8.
void append_utf8(TextBuffer& out, char32_t code_point);

}  // namespace quorvex::platform
