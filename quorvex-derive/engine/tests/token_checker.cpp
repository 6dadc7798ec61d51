// The checks: each made identifier and literal against the compiler's rules for making one, each
// copied token against the input, and the tree structure of the whole answer.
#include "tests/token_checker.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <vector>

#include "platform/parse/parse_stream.h"
#include "platform/text/chars.h"
#include "platform/text/literal.h"

namespace quorvex::testing {
namespace {

using platform::Delimiter;
using platform::kNotFromInput;
using platform::Token;
using platform::TokenKind;
using platform::TokenStream;

// The apostrophe belongs here because a lifetime reaches a macro as an apostrophe followed by an
// identifier. Brackets are absent because they appear as groups with a delimiter.
constexpr std::string_view kPunctuation = "!#$%&'*+,-./:;<=>?@^|~";

// Names that the compiler's identifier constructor refuses to make raw.
constexpr std::array<std::string_view, 5> kNeverRaw = {"_", "self", "super", "crate", "Self"};

constexpr std::array<std::string_view, 12> kIntegerSuffixes = {
    "u8", "u16", "u32", "u64", "u128", "usize", "i8", "i16", "i32", "i64", "i128", "isize"};
constexpr std::array<std::string_view, 2> kFloatSuffixes = {"f32", "f64"};

// Unicode's bidirectional formatting characters: marks, embeddings, overrides and isolates. Raw in
// a literal, they make it display as other text than it holds, and the compiler denies the
// embeddings, overrides and isolates there, at a place of the generated code the user cannot see.
constexpr std::array<uint32_t, 12> kDirectionCharacters = {
    0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069};

bool is_ascii_ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_ident_continue(char c) {
  return is_ascii_ident_start(c) || is_digit(c);
}

// Any radix above 10 is treated as 16, so callers must pass 2, 8, 10 or 16.
bool is_digit_in(char c, int radix) {
  if (radix <= 10) return c >= '0' && c < '0' + radix;
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

template <size_t N>
bool is_one_of(std::string_view text, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), text) != set.end();
}

// Decodes one UTF-8 scalar at `pos` (advancing it); the engine's streams hold valid UTF-8, so a
// malformed byte is reported as the replacement scalar, which no rule below accepts silently.
uint32_t next_scalar(std::string_view text, size_t& pos) {
  // The caller must keep pos below text.size(), since this byte is read without a check. The cast
  // keeps bytes from 0x80 up positive where char is signed.
  auto lead = static_cast<uint8_t>(text[pos++]);
  if (lead < 0x80) return lead;
  // A byte from 0x80 to 0xBF can only continue a scalar, so as a lead it has no length and gives
  // 0xFFFD.
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (extra == 0) return 0xFFFD;
  // The mask drops the lead's length bits. For E2 80 AE, extra is 2 and the mask 0x0F leaves 2;
  // the next two bytes make it 0x80 and then 0x202E.
  uint32_t code = lead & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (pos >= text.size()) return 0xFFFD;
    code = code << 6 | (static_cast<uint8_t>(text[pos++]) & 0x3F);
  }
  return code;
}

// What a quoted literal's kind allows inside its quotes.
struct QuotedRules {
  bool ascii_only;      // Byte and byte-string literals.
  bool unicode_escape;  // `\u{...}`.
  uint32_t max_hex;     // Largest `\xNN`.
  bool nul_allowed;     // C strings hold no NUL.
};

// Text stops hex escapes at 0x7F, because above that a single byte is no longer a whole character.
// Byte and C strings hold bytes, so they go up to 0xFF.
constexpr QuotedRules kTextRules = {false, true, 0x7F, true};
constexpr QuotedRules kByteRules = {true, false, 0xFF, true};
constexpr QuotedRules kCStringRules = {false, true, 0xFF, false};

// Reads the escape after a backslash at `pos`; false when the kind does not allow it.
bool read_escape(std::string_view body, size_t& pos, const QuotedRules& rules, bool in_string) {
  // A backslash at the end of the body would have escaped the closing quote, so the literal is not
  // terminated.
  if (pos >= body.size()) return false;
  char c = body[pos++];
  switch (c) {
    case 'n':
    case 'r':
    case 't':
    case '\\':
    case '\'':
    case '"':
      return true;
    case '0':
      return rules.nul_allowed;
    case '\n':  // Line continuation: only in strings, swallowing the next line's indentation.
      return in_string;
    case 'x': {
      // Both digits are checked before std::stoul sees them, because it would also take a sign or
      // leading space and throws when it finds no number.
      if (body.size() - pos < 2 || !is_digit_in(body[pos], 16) || !is_digit_in(body[pos + 1], 16))
        return false;
      uint32_t value = std::stoul(std::string(body.substr(pos, 2)), nullptr, 16);
      pos += 2;
      // The escape \x80 gives 128, which passes for bytes (limit 255) and fails for text (limit
      // 127). \x00 is a NUL just as \0 is and follows the same rule.
      return value <= rules.max_hex && (value != 0 || rules.nul_allowed);
    }
    case 'u': {
      if (!rules.unicode_escape || pos >= body.size() || body[pos] != '{') return false;
      size_t close = body.find('}', pos);
      if (close == std::string_view::npos) return false;
      std::string digits;
      for (char d : body.substr(pos + 1, close - pos - 1)) {
        if (d == '_') continue;
        if (!is_digit_in(d, 16)) return false;
        digits += d;
      }
      // Underscores are dropped before the count, so 1_F600 has five digits and gives 0x1F600. Six
      // digits at most also keep the value within stoul's range.
      if (digits.empty() || digits.size() > 6 || body[pos + 1] == '_') return false;
      uint32_t value = std::stoul(digits, nullptr, 16);
      pos = close + 1;
      // Surrogates, 0xD800 to 0xDFFF, lie inside the numeric range but are not scalars.
      bool scalar = value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
      return scalar && (value != 0 || rules.nul_allowed);
    }
    default:
      return false;
  }
}

// The contents between the quotes of a non-raw literal.
bool is_valid_quoted_body(std::string_view body, const QuotedRules& rules, bool in_string) {
  size_t pos = 0;
  size_t scalars = 0;
  while (pos < body.size()) {
    // An escape counts as one scalar however long its spelling. At the end a character literal
    // needs exactly one, so an empty body and a body of ab both fail.
    ++scalars;
    char c = body[pos];
    if (c == '\\') {
      ++pos;
      if (!read_escape(body, pos, rules, in_string)) return false;
      continue;
    }
    // An unescaped quote of the literal's own kind would end it early and leave the rest as other
    // tokens. The other kind of quote may stand as it is.
    if (c == '"' && in_string) return false;
    if (c == '\'' && !in_string) return false;
    // A carriage return must be part of CRLF; a char literal takes no raw line break or tab.
    if (c == '\r' && (body.substr(pos, 2) != "\r\n")) return false;
    if (!in_string && (c == '\n' || c == '\r' || c == '\t')) return false;
    // The byte comparisons above cannot hit the middle of a character, because in UTF-8 each byte
    // of a longer scalar is 0x80 or more and this call moves pos past all of them.
    uint32_t scalar = next_scalar(body, pos);
    if (scalar == 0xFFFD || (rules.ascii_only && scalar >= 0x80)) return false;
    if (scalar == 0 && !rules.nul_allowed) return false;
  }
  return in_string || scalars == 1;
}

// `prefix` is what came before the quote or `r` (`b`, `c` or nothing).
bool is_valid_raw_string(std::string_view rest, const QuotedRules& rules) {
  size_t hashes = rest.find_first_not_of('#');
  // The first test covers text that is empty or nothing but hashes, so it must come before
  // rest[hashes] is read.
  if (hashes == std::string_view::npos || hashes > 255 || rest[hashes] != '"') return false;
  std::string closing = "\"" + std::string(hashes, '#');
  // Keeps the opening quote from serving as the closing one and the body length below from
  // wrapping. With one hash the minimum is 4: #"a"# has size 5 and a body of 1, while #"# has size
  // 3 and fails.
  if (rest.size() < hashes + 1 + closing.size()) return false;
  if (rest.substr(rest.size() - closing.size()) != closing) return false;
  std::string_view body = rest.substr(hashes + 1, rest.size() - hashes - 1 - closing.size());
  // An earlier closing sequence would end the literal there. A quote followed by fewer hashes is
  // plain content.
  if (body.find(closing) != std::string_view::npos) return false;
  // A backslash has no meaning in a raw string, so the body is checked scalar by scalar without
  // read_escape.
  for (size_t pos = 0; pos < body.size();) {
    if (body[pos] == '\r' && body.substr(pos, 2) != "\r\n") return false;
    uint32_t scalar = next_scalar(body, pos);
    if (scalar == 0xFFFD || (rules.ascii_only && scalar >= 0x80)) return false;
    if (scalar == 0 && !rules.nul_allowed) return false;
  }
  return true;
}

bool is_valid_quoted(std::string_view spelling, char quote, const QuotedRules& rules) {
  // The size test is needed because a lone quote is both the front and the back of its text. A
  // suffix after the closing quote is refused, since the last character is then not the quote.
  if (spelling.size() < 2 || spelling.front() != quote || spelling.back() != quote) return false;
  return is_valid_quoted_body(spelling.substr(1, spelling.size() - 2), rules, quote == '"');
}

// Digits of `radix` with underscores, at least one digit; returns the position after them.
size_t skip_digits(std::string_view text, size_t pos, int radix, bool& any_digit) {
  while (pos < text.size() && (text[pos] == '_' || is_digit_in(text[pos], radix))) {
    // The flag is set here but not cleared, so callers start it at false. Underscores alone, as in
    // 0x_, leave it false.
    any_digit |= text[pos] != '_';
    ++pos;
  }
  return pos;
}

// Reads from left to right: sign, radix prefix, digits, fraction, exponent, suffix. Whatever
// remains must match a suffix in full, so 0b12 fails with 2 left over.
bool is_valid_number(std::string_view text) {
  // A literal token may carry its own minus sign, unlike source text, where the minus is
  // punctuation. One sign is removed, so a second one fails the digit test.
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  if (text.empty() || !is_digit(text.front())) return false;
  int radix = 10;
  size_t pos = 0;
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'o' || text[1] == 'b')) {
    radix = text[1] == 'x' ? 16 : text[1] == 'o' ? 8 : 2;
    pos = 2;
  }
  bool any_digit = false;
  pos = skip_digits(text, pos, radix, any_digit);
  if (!any_digit) return false;
  bool is_float = false;
  if (radix == 10 && pos < text.size() && text[pos] == '.') {
    // `1.` is a float; `1.a` and `1..` are not one literal.
    bool fraction_follows = pos + 1 < text.size() && is_digit(text[pos + 1]);
    if (pos + 1 < text.size() && !fraction_follows) return false;
    bool any_fraction = false;
    pos = skip_digits(text, pos + 1, 10, any_fraction);
    is_float = true;
  }
  // In hexadecimal, e is a digit and was taken above. Binary and octal have no exponent, so 0b1e5
  // goes on to the suffix test and fails there.
  if (radix == 10 && pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    bool any_exponent = false;
    pos = skip_digits(text, pos, 10, any_exponent);
    if (!any_exponent) return false;
    is_float = true;
  }
  std::string_view suffix = text.substr(pos);
  if (suffix.empty()) return true;
  // The number 0x1f32 has no suffix left here, because f32 was read as hexadecimal digits. 0b1f32
  // does have one and fails on its radix, while 1f32 passes.
  if (is_one_of(suffix, kFloatSuffixes)) return radix == 10;
  return !is_float && is_one_of(suffix, kIntegerSuffixes);
}

bool holds_direction_character(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    uint32_t scalar = next_scalar(text, pos);
    if (std::find(kDirectionCharacters.begin(), kDirectionCharacters.end(), scalar) !=
        kDirectionCharacters.end())
      return true;
  }
  return false;
}

std::string describe(const Token& token) {
  switch (token.kind) {
    case TokenKind::Ident:
      return "identifier `" + std::string(token.raw() ? "r#" : "") + std::string(token.text) + "`";
    case TokenKind::Punct:
      return "punctuation `" + std::string(token.text) + "`";
    case TokenKind::Literal:
      return "literal `" + std::string(token.text) + "`";
    case TokenKind::Group:
      return "group";
  }
  return "token";
}

std::string at(size_t index, const Token& token) {
  return " at record " + std::to_string(index) + " (" + describe(token) + ")";
}

// The origin is not compared. Comparing sizes makes nested groups close at matching records.
bool same_record(const Token& a, const Token& b) {
  if (a.kind != b.kind || a.text != b.text || a.size != b.size) return false;
  switch (a.kind) {
    case TokenKind::Ident:
      return a.raw() == b.raw();
    case TokenKind::Punct:
      return a.spacing() == b.spacing();
    case TokenKind::Group:
      return a.delimiter() == b.delimiter();
    case TokenKind::Literal:
      return true;
  }
  return false;
}

// Texts the compiler has already accepted as identifiers and literals in this input.
struct InputTexts {
  // Keeps the text without the raw flag, so an identifier in the input vouches for both its raw
  // and its plain form.
  explicit InputTexts(const TokenStream& input) {
    for (const Token& token : input.tokens()) {
      if (token.is_ident()) identifiers.insert(std::string(token.text));
      if (token.is_literal()) literals.insert(std::string(token.text));
    }
  }
  std::unordered_set<std::string> identifiers;
  std::unordered_set<std::string> literals;
};

std::optional<std::string> check_copy(const TokenStream& output, size_t index,
                                      const TokenStream& input) {
  const Token& token = output[index];
  if (token.origin.value >= input.size())
    return "copy of a token the input does not have" + at(index, token);
  // The promise covers a group's whole contents, so its records must match one for one.
  size_t end = token.is_group() ? output.tree_end(index) : index + 1;
  for (size_t k = index; k < end; ++k) {
    // Both positions advance together: for a group of three records at 10 with origin 3, records
    // 10, 11 and 12 are compared with 3, 4 and 5.
    size_t source = token.origin.value + (k - index);
    // The check above covers the first record alone. A longer group can still run past the input's
    // end, so the bound is tested before input[source] is read.
    if (source >= input.size() || !same_record(output[k], input[source]))
      return "copy differs from the input token it names" + at(k, output[k]);
  }
  return std::nullopt;
}

std::optional<std::string> check_made(const Token& token, const InputTexts& texts) {
  switch (token.kind) {
    case TokenKind::Ident: {
      bool ascii = std::all_of(token.text.begin(), token.text.end(), platform::is_ascii);
      // The derive names a field it cannot bind under its own name `__field_NAME`, which is an
      // identifier whenever NAME is one.
      std::string_view text = view(token.text);
      std::string_view named = text.starts_with("__field_") ? text.substr(8) : text;
      // An input identifier größe makes both größe and __field_größe known, the second through the
      // text after the prefix's eight characters.
      bool known = texts.identifiers.count(std::string(text)) != 0 ||
                   texts.identifiers.count(std::string(named)) != 0;
      bool raw_ok = !token.raw() || !is_one_of(text, kNeverRaw);
      // ASCII names can be judged by their spelling. There is no table of Unicode identifier
      // characters here, so any other name must come from the input. The ban on raw forms holds
      // even for a known name.
      if (!raw_ok || !(ascii ? is_valid_identifier(text, token.raw()) || known : known))
        return "invalid identifier";
      return std::nullopt;
    }
    case TokenKind::Punct:
      if (!is_valid_punctuation(view(token.text))) return "invalid punctuation";
      return std::nullopt;
    case TokenKind::Literal:
      // Comes before the look-up in the input's literals, so a literal that the user wrote with
      // such a character is still refused when the record is not marked as a copy.
      if (holds_direction_character(view(token.text))) {
        return "raw text-direction character in a literal";
      }
      if (!is_valid_literal(view(token.text)) && texts.literals.count(std::string(token.text)) == 0)
        return "invalid literal";
      return std::nullopt;
    case TokenKind::Group:
      // Compares by enumerator order, so a delimiter placed after None would be refused until this
      // line changes.
      if (token.delimiter() > Delimiter::None) return "unknown delimiter";
      return std::nullopt;
  }
  return "unknown token kind";
}

// Every tree lies inside its parent and every leaf has size 1.
std::optional<std::string> check_shape(const TokenStream& output) {
  // Ends of the groups around the current record, innermost last. The bottom entry is the stream's
  // end, which i does not reach inside the loop, so the stack cannot run empty.
  std::vector<size_t> open_ends = {output.size()};
  for (size_t i = 0; i < output.size(); ++i) {
    while (i >= open_ends.back()) open_ends.pop_back();
    const Token& token = output[i];
    // A size counts the record itself, so an empty group has size 1 and 0 is wrong for every kind.
    if (token.size == 0 || (!token.is_group() && token.size != 1))
      return "record size does not match its kind" + at(i, token);
    // In a stream of five records, a group at 1 that ends at 4 may not hold a tree at 2 that ends
    // at 5.
    if (output.tree_end(i) > open_ends.back()) return "tree overruns its parent" + at(i, token);
    if (token.is_group()) open_ends.push_back(output.tree_end(i));
  }
  return std::nullopt;
}

// `::core::compile_error! { "..." }` made by the engine, starting at record `i`. A user's own
// identifier `compile_error` (a format argument named so, say) is not a diagnostic.
bool is_compile_error_at(const TokenStream& output, size_t i) {
  static constexpr std::array<std::string_view, 7> kPath = {
      ":", ":", "core", ":", ":", "compile_error", "!"};
  // Seven path records, the brace group and its message make nine. The sum avoids a subtraction
  // that would wrap on a short stream.
  if (output.size() < i + kPath.size() + 2) return false;
  for (size_t k = 0; k < kPath.size(); ++k) {
    const Token& token = output[i + k];
    // The origin test tells the engine's own path from the same words copied out of the input.
    if (token.is_group() || token.text != kPath[k] || token.origin != kNotFromInput) return false;
  }
  // Records 0 and 3 are the first colons of the two pairs; without joint spacing they would not
  // form a path separator.
  if (!output[i].is_joint() || !output[i + 3].is_joint()) return false;
  const Token& body = output[i + kPath.size()];
  const Token& message = output[i + kPath.size() + 1];
  return body.is_group(Delimiter::Brace) && body.size == 2 && message.is_literal() &&
         platform::is_string_literal(message.text);
}

}  // namespace

bool is_valid_identifier(std::string_view text, bool raw) {
  // Keywords pass, since a macro may emit them as identifier tokens; whether they fit their place
  // is not judged here.
  if (text.empty() || !is_ascii_ident_start(text.front())) return false;
  if (!std::all_of(text.begin(), text.end(), is_ascii_ident_continue)) return false;
  return !raw || !is_one_of(text, kNeverRaw);
}

bool is_valid_punctuation(std::string_view text) {
  return text.size() == 1 && kPunctuation.find(text[0]) != std::string_view::npos;
}

bool is_valid_literal(std::string_view spelling) {
  if (spelling.empty()) return false;
  char first = spelling.front();
  if (is_digit(first) || first == '-') return is_valid_number(spelling);
  if (first == '"') return is_valid_quoted(spelling, '"', kTextRules);
  if (first == '\'') return is_valid_quoted(spelling, '\'', kTextRules);
  if (first == 'r') return is_valid_raw_string(spelling.substr(1), kTextRules);
  std::string_view rest = spelling.substr(1);
  const QuotedRules& rules = first == 'b' ? kByteRules : kCStringRules;
  if (first != 'b' && first != 'c') return false;
  if (!rest.empty() && rest.front() == 'r') return is_valid_raw_string(rest.substr(1), rules);
  if (first == 'b' && !rest.empty() && rest.front() == '\'')
    return is_valid_quoted(rest, '\'', rules);
  // A lone b or c leaves rest empty, which fails the size test. A c before a single quote also
  // ends here and fails, because C literals have no character form.
  return is_valid_quoted(rest, '"', rules);
}

std::optional<std::string> check_output(const TokenStream& output, const TokenStream& input) {
  // Must run first: tree_end serves below as a loop bound and as a jump, and a size of zero would
  // keep the walk from moving forward.
  if (auto problem = check_shape(output)) return problem;
  InputTexts texts(input);
  for (size_t i = 0; i < output.size(); ++i) {
    const Token& token = output[i];
    if (token.origin != kNotFromInput) {
      if (auto problem = check_copy(output, i, input)) return problem;
      // A copied group's contents were compared with it.
      if (token.is_group()) i = output.tree_end(i) - 1;
      // After a group, i rests on its last record, and the loop's own step moves past it.
      continue;
    }
    if (auto problem = check_made(token, texts)) return *problem + at(i, token);
  }
  return std::nullopt;
}

std::optional<std::string> check_diagnostics(const TokenStream& output) {
  // Starts at 1 because a diagnostic at record 0 is permitted. Records inside groups are visited
  // too, so a nested diagnostic is also reported.
  for (size_t i = 1; i < output.size(); ++i) {
    if (is_compile_error_at(output, i))
      return "diagnostic of the macro's own that is not the output's first item" + at(i, output[i]);
  }
  return std::nullopt;
}

std::optional<std::string> check_expansion(const TokenStream& output, const TokenStream& input) {
  if (auto problem = check_output(output, input)) return problem;
  return check_diagnostics(output);
}

namespace {

class WireReader {
 public:
  explicit WireReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool at_end() const { return pos_ == bytes_.size(); }
  bool skip(size_t n) {
    // Compares n with what is left instead of adding it to pos_, which could wrap where size_t has
    // 32 bits. On failure pos_ stays where it was.
    if (bytes_.size() - pos_ < n) return false;
    pos_ += n;
    return true;
  }
  std::optional<uint32_t> u8() {
    if (!skip(1)) return std::nullopt;
    return bytes_[pos_ - 1];
  }
  std::optional<uint32_t> u32() {
    if (!skip(4)) return std::nullopt;
    const uint8_t* p = bytes_.data() + pos_ - 4;
    // Little-endian whatever the host's order: the bytes 2C 01 00 00 give 300.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
  size_t position() const { return pos_; }
  // Makes no bounds check, so a successful skip must already have covered the range. The result
  // points into the reader's bytes.
  platform::Str text_at(size_t at, size_t length) const {
    return {reinterpret_cast<const char*>(bytes_.data() + at), length};
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// What the records read so far leave open or defined.
struct WireState {
  size_t depth = 0;
  size_t idents = 0;  // full identifier records, which an identifier-again record refers to
};

// One output record after its tag; an error names what is wrong with it.
std::optional<std::string> read_wire_record(WireReader& reader, uint32_t tag, size_t input_tokens,
                                            WireState& state) {
  // A missing value is a truncated record, so one test covers both that and a flag other than 0 or
  // 1.
  auto flag_ok = [](std::optional<uint32_t> v) { return v && *v <= 1; };
  switch (tag) {
    case 1: {  // identifier: raw, text
      if (!flag_ok(reader.u8())) return "truncated or bad identifier record";
      auto length = reader.u32();
      if (!length || *length == 0 || !reader.skip(*length)) return "truncated identifier text";
      // Counted once the whole record is read, so the first identifier has ordinal 0.
      ++state.idents;
      return std::nullopt;
    }
    case 2:  // punctuation: character, joint
      if (!reader.u8() || !flag_ok(reader.u8())) return "truncated or bad punctuation record";
      return std::nullopt;
    case 3: {  // string: its value, UTF-8, possibly empty
      auto length = reader.u32();
      // Taken after the length is read and before the skip, so it marks the value's first byte.
      size_t start = reader.position();
      if (!length || !reader.skip(*length)) return "truncated string record";
      if (!platform::is_utf8(reader.text_at(start, *length))) return "string value not UTF-8";
      return std::nullopt;
    }
    case 4: {  // group open: delimiter
      auto delimiter = reader.u8();
      if (!delimiter || *delimiter > 3) return "truncated or bad group record";
      ++state.depth;
      return std::nullopt;
    }
    case 5:
      // Tested before the decrement, which would otherwise wrap the unsigned depth and hide the
      // stray close.
      if (state.depth == 0) return "group close without an open group";
      --state.depth;
      return std::nullopt;
    case 6: {
      auto index = reader.u32();
      if (!index || *index >= input_tokens) return "copy of a token the input does not have";
      return std::nullopt;
    }
    case 7: {  // identifier again: ordinal of an earlier full identifier record
      auto ordinal = reader.u32();
      if (!ordinal) return "truncated identifier-again record";
      // With two full identifiers read, 0 and 1 are valid and 2 is not. Identifier-again records
      // do not raise the count.
      if (*ordinal >= state.idents) return "identifier again of one not yet written";
      return std::nullopt;
    }
    case 8:
      if (!reader.u32()) return "truncated span record";
      return std::nullopt;
    case 9:  // integer: its value
      if (!reader.u32()) return "truncated integer record";
      return std::nullopt;
    default:
      return "unknown record tag " + std::to_string(tag);
  }
}

}  // namespace

std::optional<std::string> check_wire_output(std::span<const uint8_t> bytes, size_t input_tokens) {
  static constexpr std::array<uint8_t, 4> kHeader = {'Q', 'V', 'X', '1'};
  if (bytes.size() < kHeader.size() || !std::equal(kHeader.begin(), kHeader.end(), bytes.begin()))
    return "wire output lacks its header";
  WireReader reader(bytes.subspan(kHeader.size()));
  WireState state;
  while (!reader.at_end()) {
    // The reader's positions start after the header, so its four bytes are added back: the first
    // record is reported at byte 4.
    size_t start = reader.position() + kHeader.size();
    auto tag = reader.u8();
    // The tag holds a value here, because at_end was false just before it was read.
    if (auto problem = read_wire_record(reader, *tag, input_tokens, state))
      return *problem + " at byte " + std::to_string(start);
  }
  if (state.depth != 0) return "wire output leaves a group open";
  return std::nullopt;
}

}  // namespace quorvex::testing
