#include "derive/fmt.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "derive/scan_expr.h"
#include "platform/quote.h"
#include "platform/spelling.h"

namespace quorvex::derive {
namespace {

using platform::ParseStream;
using platform::Token;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ident_start(char c) {
  return is_ascii_letter(c) || c == '_';
}
bool is_ident_continue(char c) {
  return is_ident_start(c) || is_digit(c);
}

// ---- String literal values ------------------------------------------------------------------

// Escapes that stand for one fixed character.
struct SimpleEscape {
  char written;
  char value;
};
constexpr SimpleEscape kSimpleEscapes[] = {
    {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'\\', '\\'}, {'0', '\0'}, {'\'', '\''}, {'"', '"'},
};

std::optional<uint32_t> hex_digit(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

void append_utf8(std::string& out, uint32_t scalar) {
  if (scalar < 0x80) {
    out += static_cast<char>(scalar);
  } else if (scalar < 0x800) {
    out += static_cast<char>(0xC0 | (scalar >> 6));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else if (scalar < 0x10000) {
    out += static_cast<char>(0xE0 | (scalar >> 12));
    out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (scalar >> 18));
    out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  }
}

// `\x` is followed by exactly two hex digits and names an ASCII character.
bool unescape_byte(std::string_view& rest, std::string& out) {
  if (rest.size() < 2) return false;
  auto high = hex_digit(rest[0]);
  auto low = hex_digit(rest[1]);
  if (!high || !low || *high > 7) return false;
  out += static_cast<char>(*high * 16 + *low);
  rest.remove_prefix(2);
  return true;
}

// `\u{...}`: one to six hex digits, `_` allowed after the first, naming a Unicode scalar value.
bool unescape_unicode(std::string_view& rest, std::string& out) {
  if (rest.empty() || rest[0] != '{') return false;
  size_t close = rest.find('}');
  if (close == std::string_view::npos || close == 1 || rest[1] == '_') return false;
  uint32_t scalar = 0;
  size_t digits = 0;
  for (char c : rest.substr(1, close - 1)) {
    if (c == '_') continue;
    auto digit = hex_digit(c);
    if (!digit || ++digits > 6) return false;
    scalar = scalar * 16 + *digit;
  }
  if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return false;
  append_utf8(out, scalar);
  rest.remove_prefix(close + 1);
  return true;
}

// A backslash at the end of a line continues the string after the next line's indentation.
void skip_continuation(std::string_view& rest) {
  size_t kept = rest.find_first_not_of(" \t\n\r");
  rest.remove_prefix(kept == std::string_view::npos ? rest.size() : kept);
}

// Resolves the escape after a backslash, which `rest` no longer holds.
bool unescape(std::string_view& rest, std::string& out) {
  if (rest.empty()) return false;
  char kind = rest[0];
  rest.remove_prefix(1);
  if (kind == 'x') return unescape_byte(rest, out);
  if (kind == 'u') return unescape_unicode(rest, out);
  if (kind == '\n') {
    skip_continuation(rest);
    return true;
  }
  auto simple = std::find_if(std::begin(kSimpleEscapes), std::end(kSimpleEscapes),
                             [&](const SimpleEscape& e) { return e.written == kind; });
  if (simple == std::end(kSimpleEscapes)) return false;
  out += simple->value;
  return true;
}

std::optional<std::string> plain_string_value(std::string_view spelling) {
  std::string_view rest = spelling.substr(1);
  std::string value;
  while (!rest.empty()) {
    char c = rest[0];
    rest.remove_prefix(1);
    // The closing quote must end the spelling: a suffixed string is no format string.
    if (c == '"') return rest.empty() ? std::optional(std::move(value)) : std::nullopt;
    if (c != '\\') {
      value += c;
    } else if (!unescape(rest, value)) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::string> raw_string_value(std::string_view spelling) {
  size_t quote = spelling.find_first_not_of('#', 1);
  if (quote == std::string_view::npos || spelling[quote] != '"') return std::nullopt;
  size_t hashes = quote - 1;
  size_t closing = spelling.size() - hashes - 1;
  if (closing <= quote || spelling[closing] != '"' ||
      spelling.find_first_not_of('#', closing + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(spelling.substr(quote + 1, closing - quote - 1));
}

// ---- Shorthand ------------------------------------------------------------------------------

// A member as the position map compares it: names by text and raw-ness, positions by number.
struct MemberKey {
  bool named = false;
  bool raw = false;
  std::string_view name;
  uint32_t index = 0;

  auto operator<=>(const MemberKey&) const = default;
};

MemberKey positional_key(uint32_t index) {
  return {false, false, {}, index};
}

MemberKey key_of(const Member& member) {
  if (!member.is_named()) return positional_key(member.index);
  return {true, member.raw(), member.name(), 0};
}

// The key of a name from take_ident, `r#` marking a raw one.
MemberKey key_of_name(std::string_view text) {
  bool raw = text.starts_with("r#");
  return {true, raw, raw ? text.substr(2) : text, 0};
}

// Whether `text` from take_ident can be emitted as an identifier naming an argument. Only the raw
// form can fail (`r#self` is no identifier): `_` and every keyword are identifiers as plain words.
bool is_usable_name(std::string_view text) {
  if (!text.starts_with("r#")) return true;
  std::string_view body = text.substr(2);
  return !body.empty() && !is_digit(body[0]) && platform::has_raw_form(body);
}

struct SpecifierTrait {
  char last;
  Trait trait;
};
constexpr SpecifierTrait kSpecifierTraits[] = {
    {'?', Trait::Debug},   {'o', Trait::Octal},  {'x', Trait::LowerHex}, {'X', Trait::UpperHex},
    {'p', Trait::Pointer}, {'b', Trait::Binary}, {'e', Trait::LowerExp}, {'E', Trait::UpperExp},
};

// The trait a format specifier (`:?`, `:08x`, empty) asks of its argument.
Trait trait_of_specifier(std::string_view specifier) {
  if (specifier.empty()) return Trait::Display;
  auto found = std::find_if(std::begin(kSpecifierTraits), std::end(kSpecifierTraits),
                            [&](const SpecifierTrait& s) { return s.last == specifier.back(); });
  return found == std::end(kSpecifierTraits) ? Trait::Display : found->trait;
}

std::optional<uint32_t> parse_u32(std::string_view digits) {
  uint64_t value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

bool ends_with_comma(const TokenStream& tokens) {
  size_t last = tokens.size();
  for (size_t at = 0; at < tokens.size(); at = tokens.tree_end(at)) last = at;
  return last < tokens.size() && tokens[last].is_punct(',');
}

// `r#name` becomes a raw identifier, anything else a plain one.
void push_identifier(TokenStream& out, std::string_view text, SpanId span) {
  bool raw = text.starts_with("r#");
  if (raw) text.remove_prefix(2);
  platform::push_generated_ident(out, out.own(std::string(text)), span, raw);
}

// The working state of one expansion.
struct Rewrite {
  std::map<MemberKey, uint32_t> positions;
  std::set<std::string> names;  // Explicit names, then every argument name added.
  SpanId span;
  std::string_view rest;
  std::string text;
  TokenStream arguments;
  bool trailing_comma;
  bool as_display = false;
  // In the order met, made into the set once at the end: references in any order (all of a
  // hundred thousand fields, last first) then cost n log n, not a shift per reference.
  std::vector<FieldTraits::value_type> traits;
  // The first `}` at or after some earlier front of `rest` (its end when there is none). The
  // front only moves forward, so it is searched again only once the front has passed it: a string
  // of many `{x` that no `}` follows until its end is read once, not once per reference.
  const char* next_close = nullptr;
  RewriteWork& work;

  std::optional<uint32_t> position_of(const MemberKey& key) const {
    auto found = positions.find(key);
    if (found == positions.end()) return std::nullopt;
    return found->second;
  }

  // Where the first `c` of `rest` stands (npos when there is none), counting the bytes read.
  size_t find_in_rest(char c) {
    size_t at = rest.find(c);
    work.bytes_searched += at == std::string_view::npos ? rest.size() : at + 1;
    return at;
  }

  // Where the first `}` of `rest` stands, if it has one.
  std::optional<size_t> close_in_rest() {
    if (next_close == nullptr || next_close < rest.data()) {
      next_close = rest.data() + std::min(find_in_rest('}'), rest.size());
    }
    if (next_close == rest.data() + rest.size()) return std::nullopt;
    return static_cast<size_t>(next_close - rest.data());
  }
};

enum class Step : uint8_t { Continue, Stop };

// Appends `, name = binding` (comma unless one ends the list), with `.as_display()` for a plain
// `{field}`.
void add_argument(Rewrite& w, std::string_view name, std::string_view binding, bool as_display) {
  if (!w.trailing_comma) platform::quote_spanned(w.arguments, w.span, ",");
  push_identifier(w.arguments, name, w.span);
  platform::quote_spanned(w.arguments, w.span, "=");
  push_identifier(w.arguments, binding, w.span);
  if (as_display) {
    platform::quote_spanned(w.arguments, w.span, ".as_display()");
    w.as_display = true;
  }
  w.trailing_comma = false;
}

// A reference whose binding name is known; `position` is the field it names, if any.
Step add_reference(Rewrite& w, const std::string& binding, std::optional<uint32_t> position) {
  if (position) {
    std::optional<size_t> close = w.close_in_rest();
    if (!close) return Step::Stop;
    w.traits.emplace_back(*position, trait_of_specifier(w.rest.substr(0, *close)));
  }
  // A raw name cannot be a format argument's name, so `r#type` is passed as `r_type`.
  std::string name = binding.starts_with("r#") ? "r_" + binding.substr(2) : binding;
  w.text += name;
  if (!w.names.insert(name).second) return Step::Continue;
  add_argument(w, name, binding, position && w.rest.starts_with('}'));
  return Step::Continue;
}

Step rewrite_positional(Rewrite& w) {
  std::string number = take_int(w.rest);
  std::optional<uint32_t> index = parse_u32(number);
  if (!index) return Step::Stop;
  std::optional<uint32_t> position = w.position_of(positional_key(*index));
  if (!position) {
    w.text += number;
    return Step::Continue;
  }
  return add_reference(w, "_" + std::to_string(*index), position);
}

Step rewrite_named(Rewrite& w) {
  std::string name = take_ident(w.rest);
  if (!is_usable_name(name)) return Step::Stop;
  return add_reference(w, name, w.position_of(key_of_name(name)));
}

// Reads what follows a `{` that opens a placeholder.
Step rewrite_placeholder(Rewrite& w) {
  if (w.rest.empty()) return Step::Stop;
  if (is_digit(w.rest[0])) return rewrite_positional(w);
  if (is_ident_start(w.rest[0])) return rewrite_named(w);
  return Step::Continue;
}

// Copies the text up to the next `{` into the rewritten text and handles what follows it; nothing
// when no `{` is left.
std::optional<Step> rewrite_next(Rewrite& w) {
  size_t brace = w.find_in_rest('{');
  if (brace == std::string_view::npos) return std::nullopt;
  w.text += w.rest.substr(0, brace + 1);
  w.rest.remove_prefix(brace + 1);
  if (w.rest.starts_with('{')) {
    w.text += '{';
    w.rest.remove_prefix(1);
    return Step::Continue;
  }
  return rewrite_placeholder(w);
}

std::map<MemberKey, uint32_t> position_map(std::span<const Field> fields) {
  std::map<MemberKey, uint32_t> positions;
  for (size_t i = 0; i < fields.size(); ++i) {
    positions.insert_or_assign(key_of(fields[i].member), static_cast<uint32_t>(i));
  }
  return positions;
}

// ---- Named arguments ------------------------------------------------------------------------

// Names are collected in source order, repeats included, and put in order once at the end.
void sort_names(FmtArguments& found) {
  std::vector<std::string>& names = found.explicit_names;
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

// `name =` at `offset` trees ahead, where `=` is not the start of `==`.
bool named_argument_at(const ParseStream& input, size_t offset) {
  const Token* name = input.peek_nth(offset);
  const Token* equals = input.peek_nth(offset + 1);
  if (!name || !name->is_ident() || !equals || !equals->is_punct('=')) return false;
  const Token* after = input.peek_nth(offset + 2);
  return !(equals->is_joint() && after && after->is_punct('='));
}

std::string text_as_written(const Token& ident) {
  return ident.raw ? "r#" + std::string(ident.text) : std::string(ident.text);
}

// Reads `name =`, which named_argument_at found, and returns the name as written.
std::string take_argument_name(ParseStream& input) {
  std::string name = text_as_written(*input.peek());
  input.next_ident();
  input.next_punct("=");
  return name;
}

// What the engine's expression reader makes of an expression. The engine has no full expression
// parser: its only reader is the scanner, which steps over an expression without building it.
enum class Reading : uint8_t { Opaque };

platform::Result<Reading> read_expression(ParseStream& input) {
  QV_CHECK(scan_expr(input));
  return Reading::Opaque;
}

}  // namespace

std::string take_int(std::string_view& rest) {
  size_t end = std::find_if_not(rest.begin(), rest.end(), is_digit) - rest.begin();
  std::string digits(rest.substr(0, end));
  rest.remove_prefix(end);
  return digits;
}

std::string take_ident(std::string_view& rest) {
  std::string text;
  if (rest.starts_with("r#")) {
    text = "r#";
    rest.remove_prefix(2);
  }
  size_t end = std::find_if_not(rest.begin(), rest.end(), is_ident_continue) - rest.begin();
  text += rest.substr(0, end);
  rest.remove_prefix(end);
  return text;
}

std::optional<std::string> string_literal_value(std::string_view spelling) {
  if (spelling.starts_with('"')) return plain_string_value(spelling);
  if (spelling.starts_with('r')) return raw_string_value(spelling);
  return std::nullopt;
}

void expand_shorthand(Display& display, std::span<const Field> fields, RewriteWork* work) {
  ParseStream arguments = ParseStream::over(display.arguments);
  FmtArguments explicit_args = explicit_named_args(arguments);
  const Token& literal = display.format_literal[0];
  std::optional<std::string> value = string_literal_value(literal.text);
  if (!value) return;
  if (value->find('}') != std::string::npos) display.needs_formatting = true;
  RewriteWork uncounted;

  Rewrite w{
      .positions = position_map(fields),
      .names = {explicit_args.explicit_names.begin(), explicit_args.explicit_names.end()},
      .span = literal.span,
      .rest = *value,
      .text = {},
      .arguments = display.arguments,
      .trailing_comma = ends_with_comma(display.arguments),
      .as_display = false,
      .traits = {},
      .next_close = nullptr,
      .work = work ? *work : uncounted,
  };
  while (std::optional<Step> step = rewrite_next(w)) {
    display.needs_formatting = true;
    // The record keeps its original form and the formatting macro reports the string.
    if (*step == Step::Stop) return;
  }
  w.text += w.rest;

  display.format_literal = TokenStream();
  platform::push_string(display.format_literal, w.text, w.span);
  display.arguments = std::move(w.arguments);
  display.uses_as_display = w.as_display;
  display.field_traits = FieldTraits(std::move(w.traits));
}

FmtArguments explicit_named_args(ParseStream& input) {
  ParseStream walk = input.fork();
  if (auto found = try_explicit_named_args(walk); found.ok()) {
    input.commit(walk);
    return std::move(found).value();
  }
  ParseStream fallback = input.fork();
  if (auto found = fallback_explicit_named_args(fallback); found.ok()) {
    input.commit(fallback);
    return std::move(found).value();
  }
  input.skip_to_end();
  return {};
}

platform::Result<FmtArguments> try_explicit_named_args(ParseStream& input) {
  FmtArguments found;
  std::optional<bool> full_parser;
  while (!input.is_empty()) {
    QV_CHECK(input.expect_punct(","));
    if (input.is_empty()) break;
    if (named_argument_at(input, 0)) found.explicit_names.push_back(take_argument_name(input));
    if (!full_parser) full_parser = is_full_expression_parser();
    if (*full_parser) {
      ParseStream expression = input.fork();
      if (read_expression(expression).ok()) {
        input.commit(expression);
        continue;
      }
    }
    QV_CHECK(scan_expr(input));
  }
  sort_names(found);
  return found;
}

platform::Result<FmtArguments> fallback_explicit_named_args(ParseStream& input) {
  FmtArguments found;
  while (!input.is_empty()) {
    if (input.peek_punct(",") && named_argument_at(input, 1)) {
      input.next_punct(",");
      found.explicit_names.push_back(take_argument_name(input));
    } else {
      input.next_tree();
    }
  }
  sort_names(found);
  return found;
}

bool is_full_expression_parser() {
  TokenStream probe = platform::quote("{ trait Trait {} }");
  ParseStream input = ParseStream::over(probe);
  platform::Result<Reading> reading = read_expression(input);
  // Only a reader with the whole grammar can make a block of a block that holds an item.
  return reading.ok() && input.is_empty() && reading.value() != Reading::Opaque;
}

}  // namespace quorvex::derive
