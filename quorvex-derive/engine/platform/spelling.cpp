/*
 * Looks up token spellings and writes string literals. The keyword and delimiter lookups scan the
 * header's constant tables and give null or an empty optional when no entry matches.
 * string_literal walks its input front to back: decode_utf8 measures the next character,
 * append_escaped picks its written form, and append_unicode_escape spells the code points listed
 * in the table below. No state is kept between calls.
 */
#include "platform/spelling.h"

#include <cstdint>

namespace quorvex::platform {
namespace {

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

bool needs_unicode_escape(char32_t code_point) {
  for (const auto& range : kEscapedCodePoints) {
    if (code_point >= range.first && code_point <= range.last) return true;
  }
  return false;
}

void append_unicode_escape(std::string& out, char32_t code_point) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u{";
  int shift = 20;
  while (shift > 0 && ((code_point >> shift) & 0xF) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out += kHex[(code_point >> shift) & 0xF];
  out += '}';
}

void append_escaped(std::string& out, char32_t code_point, std::string_view spelling,
                    QuoteEscape escape) {
  switch (code_point) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\0':
      out += "\\0";
      return;
    case '\'':
      out += escape == QuoteEscape::EveryChar ? "\\'" : "'";
      return;
    default:
      break;
  }
  if (needs_unicode_escape(code_point)) {
    append_unicode_escape(out, code_point);
  } else {
    out += spelling;
  }
}

}  // namespace

size_t decode_utf8(std::string_view text, char32_t& code_point) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  // Length 0 means a stray continuation byte, 0x80 to 0xBF. Checking the size here keeps the
  // loop's reads inside `text`.
  if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
  // Keeps the payload bits of the lead byte: length 3 gives the mask 0x0F, so E2 80 8B starts at 2
  // and builds up to 0x200B.
  char32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // Rejects overlong forms: C0 80 would decode to 0, below the 0x80 that a two-byte sequence must
  // reach.
  static constexpr char32_t kSmallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallestOfLength[length] || value > 0x10FFFF) return 0;
  if (value >= 0xD800 && value <= 0xDFFF) return 0;
  code_point = value;
  return length;
}

const Keyword* keyword(std::string_view word) {
  for (const Keyword& entry : kKeywords) {
    if (entry.word == word) return &entry;
  }
  return nullptr;
}

bool has_raw_form(std::string_view word) {
  const Keyword* entry = keyword(word);
  // `_` needs its own test, since its table entry is not marked as a path segment.
  return !entry || (!entry->path_segment && word != "_");
}

std::optional<DelimiterSpelling> delimiter_opened_by(char c) {
  for (const auto& spelling : kDelimiterSpellings) {
    if (spelling.open == c) return spelling;
  }
  return std::nullopt;
}

std::optional<DelimiterSpelling> delimiter_closed_by(char c) {
  for (const auto& spelling : kDelimiterSpellings) {
    if (spelling.close == c) return spelling;
  }
  return std::nullopt;
}

std::optional<DelimiterSpelling> spelling_of(Delimiter delimiter) {
  for (const auto& spelling : kDelimiterSpellings) {
    if (spelling.delimiter == delimiter) return spelling;
  }
  return std::nullopt;
}

std::string string_literal(std::string_view value, QuoteEscape escape) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  while (!value.empty()) {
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
  return out;
}

}  // namespace quorvex::platform
