// Escapes read and written through the one table of simple escapes, the `\x`, `\u{..}` and
// line-continuation forms, and the value and spelling of a string literal.
#include "platform/text/literal.h"

#include "platform/base/sort.h"
#include "platform/text/chars.h"

namespace quorvex::platform {
namespace {

// The escapes that stand for one fixed character: `\n` for a line feed and so on.
struct SimpleEscape {
  char written;
  char value;
};
constexpr SimpleEscape kSimpleEscapes[] = {
    {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'\\', '\\'}, {'0', '\0'}, {'\'', '\''}, {'"', '"'},
};

const SimpleEscape* simple_escape_written(char written) {
  return find_first(kSimpleEscapes,
                    [written](const SimpleEscape& escape) { return escape.written == written; });
}

const SimpleEscape* simple_escape_of(char32_t value) {
  return find_first(kSimpleEscapes, [value](const SimpleEscape& escape) {
    return static_cast<unsigned char>(escape.value) == value;
  });
}

// Code points that print as nothing or that move text around: the controls, the line and
// paragraph separators and every format character (Unicode's category Cf, as of Unicode 15; the
// direction marks, embeddings, overrides and isolates among them, which the compiler denies raw in
// a literal). `char::escape_debug` escapes all of them. Kept as they are, a literal would hide them
// or display as other text than it holds.
constexpr CodePointRange kEscapedCodePoints[] = {
    {0x00, 0x1F},       {0x7F, 0x9F},       {0xAD, 0xAD},       {0x600, 0x605},
    {0x61C, 0x61C},     {0x6DD, 0x6DD},     {0x70F, 0x70F},     {0x890, 0x891},
    {0x8E2, 0x8E2},     {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

Escape fault(EscapeFault kind, size_t end) {
  return {kind, end, 0, false};
}

size_t length_at(Str text, size_t at) {
  char32_t code_point = 0;
  size_t length = at < text.size() ? decode_utf8(text.substr(at), code_point) : 0;
  return length == 0 ? 1 : length;
}

char at_or_nul(Str text, size_t at) {
  return at < text.size() ? text[at] : '\0';
}

// `\x` and two hex digits.
Escape read_hex_escape(Str text, size_t backslash, const EscapeRules& rules) {
  size_t digits = backslash + 2;
  int high = hex_value(at_or_nul(text, digits));
  int low = hex_value(at_or_nul(text, digits + 1));
  if (high < 0 || low < 0) return fault(EscapeFault::ShortHex, digits);
  auto value = static_cast<char32_t>(high * 16 + low);
  if (value > 0x7F && !rules.any_byte) return fault(EscapeFault::HexOutOfRange, digits + 2);
  return {EscapeFault::None, digits + 2, value, false};
}

// `\u{` hex digits and underscores `}`: one to six digits, the first no underscore, naming a
// Unicode scalar value.
Escape read_unicode_escape(Str text, size_t backslash, const EscapeRules& rules) {
  size_t brace = backslash + 2;
  if (!rules.unicode) return fault(EscapeFault::UnicodeInByteLiteral, brace);
  if (at_or_nul(text, brace) != '{') return fault(EscapeFault::UnicodeWithoutBrace, brace);
  size_t i = brace + 1;
  if (at_or_nul(text, i) == '_') return fault(EscapeFault::UnicodeBadStart, i + 1);
  char32_t value = 0;
  int digits = 0;
  for (; is_hex_digit(at_or_nul(text, i)) || at_or_nul(text, i) == '_'; ++i) {
    if (text[i] == '_') continue;
    if (++digits > 6) return fault(EscapeFault::UnicodeOverlong, i + 1);
    value = value * 16 + static_cast<char32_t>(hex_value(text[i]));
  }
  if (at_or_nul(text, i) != '}') return fault(EscapeFault::UnicodeUnterminated, i);
  if (digits == 0) return fault(EscapeFault::UnicodeEmpty, i + 1);
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return fault(EscapeFault::UnicodeInvalid, i + 1);
  }
  return {EscapeFault::None, i + 1, value, false};
}

// A string continues after a backslash and a line break at the next character that is not a
// space, tab or line break, as the compiler reads it.
Escape read_line_continuation(Str text, size_t after_backslash) {
  size_t i = after_backslash;
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
    ++i;
  }
  return {EscapeFault::None, i, 0, true};
}

void append_unicode_escape(TextBuffer& out, char32_t code_point) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u{";
  int shift = 20;
  while (shift > 0 && ((code_point >> shift) & 0xF) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out += kHex[(code_point >> shift) & 0xF];
  out += '}';
}

void append_escaped(TextBuffer& out, char32_t code_point, Str spelling, QuoteEscape escape) {
  bool keep_apostrophe = code_point == '\'' && escape == QuoteEscape::String;
  if (const SimpleEscape* simple = simple_escape_of(code_point); simple && !keep_apostrophe) {
    out += '\\';
    out += simple->written;
  } else if (in_ranges(code_point, kEscapedCodePoints)) {
    append_unicode_escape(out, code_point);
  } else {
    out += spelling;
  }
}

Opt<Str> plain_string_value(Str spelling) {
  TextBuffer value(spelling.size());
  size_t i = 1;
  while (i < spelling.size()) {
    char c = spelling[i];
    // The closing quote must end the spelling: a suffixed string is no plain string.
    if (c == '"') return i + 1 == spelling.size() ? Opt<Str>(value.text()) : nothing;
    if (c != '\\') {
      value += c;
      ++i;
      continue;
    }
    Escape escape = read_escape(spelling, i, kStringEscapes);
    if (escape.fault != EscapeFault::None) return nothing;
    if (!escape.continues_line) append_utf8(value, escape.value);
    i = escape.end;
  }
  return nothing;
}

Opt<Str> raw_string_value(Str spelling) {
  size_t quote = spelling.find_first_not_of('#', 1);
  if (quote == Str::npos || spelling[quote] != '"') return nothing;
  size_t hashes = quote - 1;
  size_t closing = spelling.size() - hashes - 1;
  if (closing <= quote || spelling[closing] != '"' ||
      spelling.find_first_not_of('#', closing + 1) != Str::npos) {
    return nothing;
  }
  return spelling.substr(quote + 1, closing - quote - 1);
}

// Printable ASCII that a string literal holds as it is.
bool is_kept_as_is(char c, QuoteEscape escape) {
  return c >= ' ' && c <= '~' && c != '"' && c != '\\' &&
         (c != '\'' || escape == QuoteEscape::String);
}

}  // namespace

Escape read_escape(Str text, size_t backslash, const EscapeRules& rules) {
  size_t i = backslash + 1;
  if (i >= text.size()) return fault(EscapeFault::Unterminated, i);
  char c = text[i];
  if (c == 'x') return read_hex_escape(text, backslash, rules);
  if (c == 'u') return read_unicode_escape(text, backslash, rules);
  if ((c == '\n' || c == '\r') && rules.line_break) return read_line_continuation(text, i);
  if (const SimpleEscape* simple = simple_escape_written(c)) {
    return {EscapeFault::None, i + 1, static_cast<unsigned char>(simple->value), false};
  }
  return fault(EscapeFault::Unknown, i + length_at(text, i));
}

Str string_literal(Str value, QuoteEscape escape) {
  TextBuffer out(value.size() + 2);
  out += '"';
  while (!value.empty()) {
    size_t plain = 0;
    while (plain < value.size() && is_kept_as_is(value[plain], escape)) ++plain;
    out += value.substr(0, plain);
    value.remove_prefix(plain);
    if (value.empty()) break;
    char32_t code_point = 0;
    size_t length = decode_utf8(value, code_point);
    if (length == 0) {
      out += "\\u{fffd}";
      value.remove_prefix(1);
      continue;
    }
    append_escaped(out, code_point, value.substr(0, length), escape);
    value.remove_prefix(length);
  }
  out += '"';
  return out.text();
}

bool is_string_literal(Str spelling) {
  if (spelling.empty()) return false;
  if (spelling[0] == '"') return true;
  if (spelling[0] != 'r' || spelling.size() < 2) return false;
  size_t at = 1;
  while (at < spelling.size() && spelling[at] == '#') ++at;
  return at < spelling.size() && spelling[at] == '"';
}

Opt<Str> string_literal_value(Str spelling) {
  if (spelling.starts_with('"')) return plain_string_value(spelling);
  if (spelling.starts_with('r')) return raw_string_value(spelling);
  return nothing;
}

}  // namespace quorvex::platform
