// String and character literals: their escapes, read and written through one table, and the
// value of a string literal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/opt.h"
#include "platform/text/str.h"

namespace quorvex::platform {

// Which escapes a quoted literal accepts.
struct EscapeRules {
  bool unicode;     // `\u{..}`: not in byte literals.
  bool any_byte;    // `\x80` and above: byte and C literals.
  bool line_break;  // A backslash before a line break continues a string: not in characters.
};

inline constexpr EscapeRules kCharEscapes = {true, false, false};
inline constexpr EscapeRules kByteCharEscapes = {false, true, false};
inline constexpr EscapeRules kStringEscapes = {true, false, true};
inline constexpr EscapeRules kByteStringEscapes = {false, true, true};
inline constexpr EscapeRules kCStringEscapes = {true, true, true};

// Why an escape is malformed.
enum class EscapeFault : uint8_t {
  None,
  Unterminated,          // The text ends after the backslash.
  Unknown,               // `\q`
  ShortHex,              // `\x4`
  HexOutOfRange,         // `\x80` where only ASCII is allowed
  UnicodeInByteLiteral,  // `\u` in a byte literal
  UnicodeWithoutBrace,   // `\u41`
  UnicodeBadStart,       // `\u{_1}`
  UnicodeOverlong,       // more than six digits
  UnicodeUnterminated,   // `\u{41`
  UnicodeEmpty,          // `\u{}`
  UnicodeInvalid,        // a surrogate, or above U+10FFFF
};

struct Escape {
  EscapeFault fault = EscapeFault::None;
  // One past the escape; for a fault, one past the text it is reported over.
  size_t end = 0;
  // What the escape stands for, unless it continues a string across a line break (`value` is then
  // meaningless and `continues_line` true). `\xNN` stands for the byte NN.
  char32_t value = 0;
  bool continues_line = false;
};

// Reads the escape whose backslash is at `backslash` in `text`.
Escape read_escape(Str text, size_t backslash, const EscapeRules& rules);

enum class QuoteEscape : bool {
  // As `str::escape_debug`: the apostrophe is kept as is.
  String,
  // As `char::escape_debug`, which the compiler applies to doc comments: `\'` too.
  EveryChar,
};

// A plain string literal (double quotes, no prefix) whose value is `value`. Printable text is kept
// as is; quotes, backslashes and control characters are escaped, and so are the characters that
// print as nothing or move text around; bytes that are not UTF-8 become U+FFFD, since a string
// literal can hold nothing else.
Str string_literal(Str value, QuoteEscape escape = QuoteEscape::String);

// Whether a literal spelling is a string literal (plain or raw, not byte or C).
bool is_string_literal(Str spelling);
// The value of a plain or raw string literal, escapes resolved; nothing for a spelling that is
// not one (a suffix, a malformed escape, another kind of literal).
Opt<Str> string_literal_value(Str spelling);

}  // namespace quorvex::platform
