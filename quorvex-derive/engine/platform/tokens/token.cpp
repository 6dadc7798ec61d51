// Token streams built: leaves pushed, groups opened and closed, ranges appended, input marked; and
// the delimiters' spellings.
#include "platform/tokens/token.h"

#include "platform/base/sort.h"
#include "platform/text/chars.h"

namespace quorvex::platform {
namespace {

constexpr DelimiterSpelling kDelimiterSpellings[] = {
    {Delimiter::Parenthesis, '(', ')'},
    {Delimiter::Bracket, '[', ']'},
    {Delimiter::Brace, '{', '}'},
};

}  // namespace

const DelimiterSpelling* delimiter_opened_by(char c) {
  return find_first(kDelimiterSpellings, [c](const DelimiterSpelling& s) { return s.open == c; });
}

const DelimiterSpelling* delimiter_closed_by(char c) {
  return find_first(kDelimiterSpellings, [c](const DelimiterSpelling& s) { return s.close == c; });
}

const DelimiterSpelling* spelling_of(Delimiter delimiter) {
  return find_first(kDelimiterSpellings,
                    [delimiter](const DelimiterSpelling& s) { return s.delimiter == delimiter; });
}

void TokenStream::push_ident(Str text, SpanId span, bool raw) {
  Token token;
  token.kind = TokenKind::Ident;
  token.text = text;
  token.span = span;
  token.raw_ = raw;
  tokens_.push_back(token);
}

void TokenStream::push_punct(char c, Spacing spacing, SpanId span) {
  Token token;
  token.kind = TokenKind::Punct;
  // A character that is no punctuation keeps an empty text, which the wire encoder writes as a
  // character the bridge refuses: the fault surfaces as an internal error, not as a wrong token.
  token.text = punct_text(c);
  token.spacing_ = spacing;
  token.span = span;
  tokens_.push_back(token);
}

void TokenStream::push_literal(Str spelling, SpanId span) {
  Token token;
  token.kind = TokenKind::Literal;
  token.text = spelling;
  token.span = span;
  tokens_.push_back(token);
}

void TokenStream::push_leaf(Token token) {
  token.size = 1;
  tokens_.push_back(token);
}

size_t TokenStream::open_group(Delimiter delimiter, SpanId span, SpanId open, SpanId close) {
  Token token;
  token.kind = TokenKind::Group;
  token.delimiter_ = delimiter;
  token.span = span;
  token.open_ = open;
  token.close_ = close;
  tokens_.push_back(token);
  return tokens_.size() - 1;
}

void TokenStream::close_group(size_t index) {
  tokens_[index].size = static_cast<uint32_t>(tokens_.size() - index);
}

void TokenStream::append(const TokenStream& other) {
  append_range(other, 0, other.size());
}

// Appending from this very stream reads records that growing it may move, but the arena keeps old
// storage valid, so the source range stays readable throughout.
void TokenStream::append_range(const TokenStream& other, size_t begin, size_t end) {
  if (begin >= end) return;
  const Token* first = other.tokens_.data() + begin;
  tokens_.append(first, first + (end - begin));
}

void TokenStream::mark_as_input() {
  for (size_t i = 0; i < tokens_.size(); ++i) tokens_[i].origin = TokenIndex::at(i);
}

}  // namespace quorvex::platform
