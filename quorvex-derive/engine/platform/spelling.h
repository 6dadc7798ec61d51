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

// The words that an identifier token may spell but that are no plain names: every keyword,
// strict or reserved, of the edition the derive's own tokens are read in (2021), and `_`. One
// table with a flag per word, so that the parser, the member shorthand, the expression scanner and
// the quote builder agree on what a name is.
struct Keyword {
  std::string_view word;
  // A keyword in every edition. The others (`async`, `await`, `dyn`, `try`) are plain identifiers
  // in edition 2015, where the compiler hands them over as names of types, fields and parameters.
  bool every_edition;
  // `crate`, `self`, `Self` and `super` name a path segment, and have no raw form (neither has
  // `_`).
  bool path_segment;
};

inline constexpr Keyword kKeywords[] = {
    {"_", true, false},        {"abstract", true, false}, {"as", true, false},
    {"async", false, false},   {"await", false, false},   {"become", true, false},
    {"box", true, false},      {"break", true, false},    {"const", true, false},
    {"continue", true, false}, {"crate", true, true},     {"do", true, false},
    {"dyn", false, false},     {"else", true, false},     {"enum", true, false},
    {"extern", true, false},   {"false", true, false},    {"final", true, false},
    {"fn", true, false},       {"for", true, false},      {"if", true, false},
    {"impl", true, false},     {"in", true, false},       {"let", true, false},
    {"loop", true, false},     {"macro", true, false},    {"match", true, false},
    {"mod", true, false},      {"move", true, false},     {"mut", true, false},
    {"override", true, false}, {"priv", true, false},     {"pub", true, false},
    {"ref", true, false},      {"return", true, false},   {"Self", true, true},
    {"self", true, true},      {"static", true, false},   {"struct", true, false},
    {"super", true, true},     {"trait", true, false},    {"true", true, false},
    {"try", false, false},     {"type", true, false},     {"typeof", true, false},
    {"unsafe", true, false},   {"unsized", true, false},  {"use", true, false},
    {"virtual", true, false},  {"where", true, false},    {"while", true, false},
    {"yield", true, false},
};

// The entry of `word` in kKeywords, or null for a plain name. The caller looks only at the words
// of identifiers that are not raw: `r#async` spells no keyword.
const Keyword* keyword(std::string_view word);
// Whether `r#word` is an identifier: false for `_` and the path-segment keywords.
bool has_raw_form(std::string_view word);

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
// as is; quotes, backslashes, control, format and direction characters are escaped; bytes that
// are not UTF-8 become U+FFFD, since a string literal can hold nothing else.
std::string string_literal(std::string_view value, QuoteEscape escape = QuoteEscape::String);

}  // namespace quorvex::platform
