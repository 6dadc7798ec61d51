// How tokens are spelled in Rust text: the closed sets that the lexer, the printer and the quote
// builder all read, so that what one writes the others read back the same way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/token.h"

namespace quorvex::platform {

// The characters that are punctuation tokens of their own (the apostrophe of a lifetime aside).
inline constexpr std::string_view kPunctuation = "!#$%&*+,-./:;<=>?@^|~";

inline bool is_punctuation(char c) {
  return c != '\0' && kPunctuation.find(c) != kPunctuation.npos;
}

// Every character a punctuation token may hold: the above and the apostrophe that begins a
// lifetime. Token texts view their character in this constant.
inline constexpr std::string_view kPunctTokenChars = "!#$%&'*+,-./:;<=>?@^|~";

inline bool is_punct_token_char(char c) {
  return c != '\0' && kPunctTokenChars.find(c) != kPunctTokenChars.npos;
}

struct DelimiterSpelling {
  Delimiter delimiter;
  char open;
  char close;
};

inline constexpr DelimiterSpelling kDelimiterSpellings[] = {
    {Delimiter::Parenthesis, '(', ')'},
    {Delimiter::Bracket, '[', ']'},
    {Delimiter::Brace, '{', '}'},
};

// Words that an identifier token may spell but that cannot name a field or method after a dot:
// every keyword, strict or reserved, and `_`.
inline constexpr std::string_view kNotFieldNames[] = {
    "_",        "abstract", "as",     "async",    "await", "become", "box",    "break",  "const",
    "continue", "crate",    "do",     "dyn",      "else",  "enum",   "extern", "false",  "final",
    "fn",       "for",      "if",     "impl",     "in",    "let",    "loop",   "macro",  "match",
    "mod",      "move",     "mut",    "override", "priv",  "pub",    "ref",    "return", "Self",
    "self",     "static",   "struct", "super",    "trait", "true",   "try",    "type",   "typeof",
    "unsafe",   "unsized",  "use",    "virtual",  "where", "while",  "yield",
};

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// The visible delimiter that `c` opens (or closes), if any.
std::optional<DelimiterSpelling> delimiter_opened_by(char c);
std::optional<DelimiterSpelling> delimiter_closed_by(char c);
// The spelling of a visible delimiter; None has none.
std::optional<DelimiterSpelling> spelling_of(Delimiter delimiter);

// Decodes the UTF-8 sequence at the front of `text` (which must not be empty) into `code_point`;
// returns its length, or 0 when it is not a well-formed sequence (overlong forms and surrogates
// included).
size_t decode_utf8(std::string_view text, char32_t& code_point);

enum class QuoteEscape : bool {
  // As `str::escape_debug`: the apostrophe is kept as is.
  String,
  // As `char::escape_debug`, which the compiler applies to doc comments: `\'` too.
  EveryChar,
};

// A plain string literal (double quotes, no prefix) whose value is `value`. Printable text is kept
// as is; quotes, backslashes and control characters are escaped; bytes that are not UTF-8 become
// U+FFFD, since a string literal can hold nothing else.
std::string string_literal(std::string_view value, QuoteEscape escape = QuoteEscape::String);

}  // namespace quorvex::platform
