// The lexer: one pass over the text with an explicit stack of open groups, each malformed escape
// worded as the compiler words it, and doc comments turned into attributes.
#include "lexer/lexer.h"

#include "platform/base/move.h"
#include "platform/text/chars.h"
#include "platform/text/keywords.h"
#include "platform/text/literal.h"

namespace quorvex::platform {
namespace {

// Non-ASCII code points that separate tokens, as the compiler's Pattern_White_Space does.
constexpr CodePointRange kUnicodeWhitespace[] = {{0x85, 0x85}, {0x200E, 0x200F}, {0x2028, 0x2029}};

// Non-ASCII code points that are no part of an identifier: Latin-1 punctuation and symbols, general
// punctuation, symbol and arrow blocks, CJK punctuation, specials and emoji. Every other
// non-ASCII code point counts as a letter, which accepts every real identifier and leaves the
// finer Unicode rules to the compiler that reads the expansion.
constexpr CodePointRange kNotIdentifier[] = {
    {0x80, 0xA9},     {0xAB, 0xB4},     {0xB6, 0xB9},     {0xBB, 0xBF},       {0xD7, 0xD7},
    {0xF7, 0xF7},     {0x2000, 0x206F}, {0x20A0, 0x2BFF}, {0x3000, 0x3004},   {0xFE10, 0xFE1F},
    {0xFEFF, 0xFEFF}, {0xFF01, 0xFF0F}, {0xFFF0, 0xFFFF}, {0x1F000, 0x1FAFF},
};

// What the compiler says of each malformed escape, indexed by EscapeFault (Unknown is composed with
// the character it met).
constexpr Str kEscapeMessages[] = {
    "unterminated escape",                    // None: never reported.
    "unterminated escape",                    // Unterminated
    "unknown character escape",               // Unknown
    "numeric character escape is too short",  // ShortHex
    "out of range hex escape",                // HexOutOfRange
    "unicode escape in byte string",          // UnicodeInByteLiteral
    "incorrect unicode escape sequence",      // UnicodeWithoutBrace
    "invalid start of unicode escape: `_`",   // UnicodeBadStart
    "overlong unicode escape",                // UnicodeOverlong
    "unterminated unicode escape",            // UnicodeUnterminated
    "empty unicode escape",                   // UnicodeEmpty
    "invalid unicode character escape",       // UnicodeInvalid
};
static_assert(sizeof(kEscapeMessages) / sizeof(kEscapeMessages[0]) ==
              static_cast<size_t>(EscapeFault::UnicodeInvalid) + 1);

// Reads Rust text left to right into a flat token stream. Groups are tracked on an explicit
// stack, so nesting depth costs heap, not call stack.
class Lexer {
 public:
  explicit Lexer(Str source) : src_(source) { spans_.push_back({0, 0}); }

  Status run() {
    while (pos_ < src_.size()) QV_CHECK(lex_one());
    if (!open_.empty()) return Error::at(out_[open_.back()].open(), "unclosed delimiter");
    out_.mark_as_input();
    return Ok{};
  }

  LexedSource take() { return {move(out_), move(spans_)}; }
  Vec<ByteRange>& spans() { return spans_; }

 private:
  char at(size_t i) const { return i < src_.size() ? src_[i] : '\0'; }

  SpanId new_span(size_t begin, size_t end) {
    spans_.push_back({static_cast<uint32_t>(begin), static_cast<uint32_t>(end)});
    return SpanId{static_cast<uint32_t>(spans_.size() - 1)};
  }
  Error error(size_t begin, size_t end, Str message) {
    return Error::at(new_span(begin, end), message);
  }

  // The code point at `i` and its length; length 0 for bytes that are not UTF-8.
  size_t code_point_at(size_t i, char32_t& code_point) const {
    if (i >= src_.size()) return 0;
    return decode_utf8(src_.substr(i), code_point);
  }

  bool is_identifier_start(size_t i) const {
    return is_ident_start(at(i)) || is_unicode_identifier(i);
  }
  bool is_identifier_continue(size_t i) const {
    return is_identifier_start(i) || is_ascii_digit(at(i));
  }
  bool is_unicode_identifier(size_t i) const {
    char32_t code_point = 0;
    if (static_cast<unsigned char>(at(i)) < 0x80 || code_point_at(i, code_point) == 0) return false;
    return !in_ranges(code_point, kUnicodeWhitespace) && !in_ranges(code_point, kNotIdentifier);
  }
  // One past the identifier characters from `i`.
  size_t identifier_end(size_t i) const {
    while (is_identifier_continue(i)) i += next_length(i);
    return i;
  }
  size_t next_length(size_t i) const {
    char32_t code_point = 0;
    size_t length = code_point_at(i, code_point);
    return length == 0 ? 1 : length;
  }

  Status lex_one() {
    char c = src_[pos_];
    if (c == '/' && (at(pos_ + 1) == '/' || at(pos_ + 1) == '*')) return lex_comment();
    if (is_ascii_whitespace(c)) {
      ++pos_;
      return Ok{};
    }
    if (c == '\'') return lex_apostrophe();
    if (c == '"') return lex_quoted(pos_, pos_, kStringEscapes, "unterminated double quote string");
    if (is_ascii_digit(c)) return lex_number();
    if (is_punctuation(c)) return lex_punct();
    if (const DelimiterSpelling* opened = delimiter_opened_by(c)) {
      return open_group(opened->delimiter);
    }
    if (const DelimiterSpelling* closed = delimiter_closed_by(c)) {
      return close_group(closed->delimiter);
    }
    if (is_identifier_start(pos_)) return lex_word();
    return lex_other();
  }

  // Unicode whitespace, or no token at all.
  Status lex_other() {
    char32_t code_point = 0;
    size_t length = code_point_at(pos_, code_point);
    if (length == 0) return error(pos_, pos_ + 1, "invalid UTF-8 in source text");
    if (in_ranges(code_point, kUnicodeWhitespace)) {
      pos_ += length;
      return Ok{};
    }
    return error(pos_, pos_ + length,
                 concat("unknown start of token: ", src_.substr(pos_, length)));
  }

  // A punctuation character is joint when the next character is punctuation too, as the compiler
  // marks it; a comment in between does not count.
  Status lex_punct() {
    char next = at(pos_ + 1);
    bool comment_follows = next == '/' && (at(pos_ + 2) == '/' || at(pos_ + 2) == '*');
    Spacing spacing = is_punctuation(next) && !comment_follows ? Spacing::Joint : Spacing::Alone;
    out_.push_punct(src_[pos_], spacing, new_span(pos_, pos_ + 1));
    ++pos_;
    return Ok{};
  }

  Status open_group(Delimiter delimiter) {
    SpanId whole = new_span(pos_, pos_ + 1);
    SpanId open = new_span(pos_, pos_ + 1);
    SpanId close = new_span(pos_, pos_ + 1);
    open_.push_back(out_.open_group(delimiter, whole, open, close));
    ++pos_;
    return Ok{};
  }

  Status close_group(Delimiter delimiter) {
    Str spelling = src_.substr(pos_, 1);
    if (open_.empty()) {
      return error(pos_, pos_ + 1, concat("unexpected closing delimiter: `", spelling, "`"));
    }
    const Token& group = out_[open_.back()];
    if (group.delimiter() != delimiter) {
      return error(pos_, pos_ + 1, concat("mismatched closing delimiter: `", spelling, "`"));
    }
    spans_[group.span.value].end = static_cast<uint32_t>(pos_ + 1);
    spans_[group.close().value] = {static_cast<uint32_t>(pos_), static_cast<uint32_t>(pos_ + 1)};
    out_.close_group(open_.back());
    open_.pop_back();
    ++pos_;
    return Ok{};
  }

  // An identifier, a raw identifier, or a literal with a letter prefix (`b"`, `br#"`, `c"`, `b'`).
  Status lex_word() {
    if (at(pos_) == 'r' && at(pos_ + 1) == '#' && is_identifier_start(pos_ + 2)) {
      return lex_identifier();
    }
    size_t quote = pos_;
    bool byte = at(quote) == 'b';
    bool c_string = at(quote) == 'c';
    if (byte || c_string) ++quote;
    bool raw = at(quote) == 'r';
    if (raw) ++quote;
    if (raw && (at(quote) == '#' || at(quote) == '"')) return lex_raw_string(quote);
    if (byte && !raw && at(quote) == '"') {
      return lex_quoted(pos_, quote, kByteStringEscapes, "unterminated double quote byte string");
    }
    if (c_string && !raw && at(quote) == '"') {
      return lex_quoted(pos_, quote, kCStringEscapes, "unterminated double quote c string");
    }
    if (byte && !raw && at(quote) == '\'') return lex_char(pos_, quote, kByteCharEscapes);
    return lex_identifier();
  }

  Status lex_identifier() {
    size_t begin = pos_;
    bool raw = at(pos_) == 'r' && at(pos_ + 1) == '#' && is_identifier_start(pos_ + 2);
    size_t text_begin = raw ? pos_ + 2 : pos_;
    size_t end = identifier_end(text_begin);
    Str text = src_.substr(text_begin, end - text_begin);
    if (raw && !has_raw_form(text)) {
      return error(begin, end, concat("`", text, "` cannot be a raw identifier"));
    }
    out_.push_ident(text, new_span(begin, end), raw);
    pos_ = end;
    return Ok{};
  }

  // A character literal or a lifetime (label): `'a'` and `'\n'` against `'a` and `'r#a`.
  Status lex_apostrophe() {
    size_t begin = pos_;
    size_t first = begin + 1;
    if (at(first) == '\\' || at(first) == '\'') return lex_char(begin, begin, kCharEscapes);
    size_t after_first = first + next_length(first);
    if (first < src_.size() && at(after_first) == '\'') {
      return lex_char(begin, begin, kCharEscapes);
    }
    if (is_identifier_start(first)) return lex_lifetime();
    if (is_ascii_digit(at(first))) {
      return error(begin, identifier_end(first), "lifetimes cannot start with a number");
    }
    return error(begin, first, "unterminated character literal");
  }

  Status lex_lifetime() {
    size_t begin = pos_;
    out_.push_punct('\'', Spacing::Joint, new_span(begin, begin + 1));
    ++pos_;
    QV_CHECK(lex_identifier());
    if (at(pos_) == '\'') {
      return error(begin, pos_ + 1, "character literal may only contain one codepoint");
    }
    return Ok{};
  }

  // A character or byte literal from `begin` whose opening apostrophe is at `quote`.
  Status lex_char(size_t begin, size_t quote, const EscapeRules& rules) {
    size_t body = quote + 1;
    size_t end = body;
    char first = at(body);
    if (first == '\\') {
      QV_TRY(end, escape_end(body, rules));
    } else if (first == '\'') {
      if (at(body + 1) == '\'') {
        return error(begin, body + 2, "character constant must be escaped: `'`");
      }
      return error(begin, body + 1, "empty character literal");
    } else if (const char* escape = required_escape(first)) {
      return error(body, body + 1, concat("character constant must be escaped: `", escape, "`"));
    } else {
      end = body + next_length(body);
    }
    if (at(end) != '\'') {
      return error(
          begin, body,
          quote == begin ? "unterminated character literal" : "unterminated byte constant");
    }
    return push_literal_with_suffix(begin, end + 1);
  }

  // The escape that a character must be written as inside a character literal, or null.
  static const char* required_escape(char c) {
    switch (c) {
      case '\n':
        return "\\n";
      case '\r':
        return "\\r";
      case '\t':
        return "\\t";
      default:
        return nullptr;
    }
  }

  // A plain, byte or C string from `begin` whose opening quote is at `quote`.
  Status lex_quoted(size_t begin, size_t quote, const EscapeRules& rules, Str unterminated) {
    size_t i = quote + 1;
    while (i < src_.size() && src_[i] != '"') {
      if (src_[i] == '\\') {
        QV_TRY(i, escape_end(i, rules));
      } else {
        ++i;
      }
    }
    if (i >= src_.size()) return error(begin, quote + 1, unterminated);
    return push_literal_with_suffix(begin, i + 1);
  }

  // A raw string (`r`, `br` or `cr`) from `pos_`; `hashes` is where its `#`s or quote begin.
  Status lex_raw_string(size_t hashes) {
    size_t begin = pos_;
    size_t quote = hashes;
    while (at(quote) == '#') ++quote;
    size_t count = quote - hashes;
    if (count > 255) {
      return error(begin, quote,
                   "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols");
    }
    if (at(quote) != '"') {
      return error(quote, quote + next_length(quote),
                   "found invalid character; only `#` is allowed in raw string delimitation");
    }
    size_t close = find_closing_quote(quote + 1, count);
    if (close == Str::npos) return error(begin, quote + 1, "unterminated raw string");
    return push_literal_with_suffix(begin, close + 1 + count);
  }

  // A raw string's closing quote, followed by `hashes` `#`s, from `from`; npos when there is none.
  size_t find_closing_quote(size_t from, size_t hashes) const {
    for (size_t at = src_.find('"', from); at != Str::npos; at = src_.find('"', at + 1)) {
      size_t end = at + 1;
      while (end - at - 1 < hashes && this->at(end) == '#') ++end;
      if (end - at - 1 == hashes) return at;
    }
    return Str::npos;
  }

  // One past the escape whose backslash is at `backslash`.
  Result<size_t> escape_end(size_t backslash, const EscapeRules& rules) {
    Escape escape = read_escape(src_, backslash, rules);
    if (escape.fault == EscapeFault::None) return escape.end;
    return error(backslash, escape.end, escape_message(escape.fault, backslash));
  }

  // An unknown escape names its character; every other fault has a fixed sentence.
  Str escape_message(EscapeFault fault, size_t backslash) const {
    if (fault != EscapeFault::Unknown) return kEscapeMessages[static_cast<size_t>(fault)];
    return concat("unknown character escape: `",
                  src_.substr(backslash + 1, next_length(backslash + 1)), "`");
  }

  // Numbers: integers in four bases, and decimal floats (`1.`, `1.5`, `1e10`, `1.5E-3`), each with
  // an optional suffix. `1.foo` and `1..2` are an integer and punctuation, as for the compiler.
  Status lex_number() {
    size_t begin = pos_;
    QV_TRY(size_t end, number_body_end(begin));
    if (is_identifier_start(end)) end = identifier_end(end);
    out_.push_literal(src_.substr(begin, end - begin), new_span(begin, end));
    pos_ = end;
    return Ok{};
  }

  Result<size_t> number_body_end(size_t begin) {
    char base = at(begin + 1);
    if (at(begin) == '0' && (base == 'x' || base == 'o' || base == 'b')) {
      return prefixed_integer_end(begin, base);
    }
    size_t i = digits_end(begin);
    if (at(i) == '.' && at(i + 1) != '.' && !is_identifier_start(i + 1)) {
      ++i;
      if (is_ascii_digit(at(i))) i = digits_end(i);
    }
    if (at(i) == 'e' || at(i) == 'E') return exponent_end(i);
    return i;
  }

  size_t digits_end(size_t i) const {
    while (is_ascii_digit(at(i)) || at(i) == '_') ++i;
    return i;
  }

  Result<size_t> exponent_end(size_t e) {
    size_t i = e + 1;
    if (at(i) == '+' || at(i) == '-') ++i;
    size_t digits = i;
    i = digits_end(i);
    for (size_t j = digits; j < i; ++j) {
      if (is_ascii_digit(at(j))) return i;
    }
    return error(e, i, "expected at least one digit in exponent");
  }

  Result<size_t> prefixed_integer_end(size_t begin, char base) {
    size_t digits = begin + 2;
    size_t i = digits;
    bool hex = base == 'x';
    while (at(i) == '_' || (hex ? is_hex_digit(at(i)) : is_ascii_digit(at(i)))) ++i;
    int radix = hex ? 16 : base == 'o' ? 8 : 2;
    bool any_digit = false;
    for (size_t j = digits; j < i; ++j) {
      if (at(j) == '_') continue;
      any_digit = true;
      if (hex_value(at(j)) >= radix) {
        TextBuffer message;
        message += "invalid digit for a base ";
        message.append_decimal(static_cast<uint64_t>(radix));
        message += " literal";
        return error(j, j + 1, message.text());
      }
    }
    if (!any_digit) return error(begin, i, "no valid digits found for number");
    return i;
  }

  Status push_literal_with_suffix(size_t begin, size_t end) {
    if (is_identifier_start(end)) end = identifier_end(end);
    out_.push_literal(src_.substr(begin, end - begin), new_span(begin, end));
    pos_ = end;
    return Ok{};
  }

  // Line and block comments; doc comments become attributes.
  Status lex_comment() { return at(pos_ + 1) == '/' ? lex_line_comment() : lex_block_comment(); }

  // `///` (not `////`) is an outer doc comment and `//!` an inner one; the text follows the marker.
  Status lex_line_comment() {
    size_t begin = pos_;
    size_t end = src_.find('\n', begin);
    if (end == src_.npos) end = src_.size();
    pos_ = end;
    Str comment = src_.substr(begin, end - begin);
    if (comment.ends_with('\r')) comment.remove_suffix(1);
    bool outer = comment.starts_with("///") && !comment.starts_with("////");
    bool inner = comment.starts_with("//!");
    if (outer || inner) push_doc(inner, comment.substr(3), begin, end);
    return Ok{};
  }

  // Block comments nest. `/**` is an outer doc comment unless it is `/***` or the empty `/**/`;
  // `/*!` is an inner one.
  Status lex_block_comment() {
    size_t begin = pos_;
    size_t i = begin + 2;
    size_t depth = 1;
    while (depth > 0 && i < src_.size()) {
      if (src_[i] == '/' && at(i + 1) == '*') {
        ++depth;
        i += 2;
      } else if (src_[i] == '*' && at(i + 1) == '/') {
        --depth;
        i += 2;
      } else {
        ++i;
      }
    }
    if (depth > 0) return error(begin, begin + 2, "unterminated block comment");
    pos_ = i;
    Str comment = src_.substr(begin, i - begin);
    bool outer = comment.starts_with("/**") && !comment.starts_with("/***") && comment.size() > 4;
    bool inner = comment.starts_with("/*!");
    if (outer || inner) push_doc(inner, comment.substr(3, comment.size() - 5), begin, i);
    return Ok{};
  }

  // `#[doc = "text"]` (`#![..]` when inner), every token spanning the comment.
  void push_doc(bool inner, Str text, size_t begin, size_t end) {
    out_.push_punct('#', Spacing::Alone, new_span(begin, end));
    if (inner) out_.push_punct('!', Spacing::Alone, new_span(begin, end));
    SpanId whole = new_span(begin, end);
    SpanId open = new_span(begin, end);
    SpanId close = new_span(begin, end);
    size_t group = out_.open_group(Delimiter::Bracket, whole, open, close);
    out_.push_ident("doc", new_span(begin, end));
    out_.push_punct('=', Spacing::Alone, new_span(begin, end));
    out_.push_literal(string_literal(text, QuoteEscape::EveryChar), new_span(begin, end));
    out_.close_group(group);
  }

  Str src_;
  size_t pos_ = 0;
  TokenStream out_;
  Vec<ByteRange> spans_;
  // The groups whose closing delimiter has not been read, as indices of their tokens in `out_`.
  Vec<size_t> open_;
};

}  // namespace

Result<LexedSource> lex(Str source, Vec<ByteRange>* spans_out) {
  Lexer lexer(source);
  Status status = lexer.run();
  if (!status.ok()) {
    if (spans_out) *spans_out = move(lexer.spans());
    return status.failure();
  }
  LexedSource lexed = lexer.take();
  if (spans_out) *spans_out = lexed.spans;
  return lexed;
}

}  // namespace quorvex::platform
