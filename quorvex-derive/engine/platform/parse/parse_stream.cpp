// The stream's matchers, which look through invisible groups, its `expect_` forms, which word their
// own error, and the lookahead, which gathers what was tried into one message.
#include "platform/parse/parse_stream.h"

#include "platform/text/literal.h"

namespace quorvex::platform {

ParseStream ParseStream::inside(const TokenStream& tokens, TokenIndex group) {
  // The contents start one past the group's header token and stop at the end of its tree. The
  // closing span is read from the header.
  return ParseStream(tokens, group.value + 1, tokens.tree_end(group.value), tokens[group].close());
}

// Steps into invisible groups by skipping only their headers, and leaves `pos_` alone. With a None
// header at 4 and an identifier at 5, a stream at 4 sees 5.
size_t ParseStream::visible() const {
  size_t at = pos_;
  while (at < end_ && (*tokens_)[at].is_group(Delimiter::None)) ++at;
  return at;
}

// Walks a copy over whole trees. In `a (b c) d`, n = 2 steps over `a` and then the entire
// parenthesised group, and lands on `d`.
const Token* ParseStream::peek_nth(size_t n) const {
  ParseStream probe = *this;
  for (size_t i = 0; i < n; ++i) {
    size_t at = probe.visible();
    if (at >= end_) return nullptr;
    probe.pos_ = tokens_->tree_end(at);
  }
  return probe.peek();
}

bool ParseStream::peek_lifetime() const {
  size_t at = visible();
  const Token* quote = token_at(at);
  if (!quote || !quote->is_punct('\'') || !quote->is_joint()) return false;
  const Token* name = token_at(at + 1);
  return name && name->is_ident();
}

// The last character's spacing is not checked, so ":" also matches the first half of "::". Callers
// that need a lone `:` must rule out the longer form themselves. A match of "..=" at 7 gives 10.
Opt<size_t> ParseStream::punct_end(Str punct) const {
  size_t at = visible();
  for (size_t i = 0; i < punct.size(); ++i) {
    const Token* token = token_at(at + i);
    // A quote never matches here, because it begins a lifetime, which peek_lifetime handles.
    if (!token || !token->is_punct(punct[i]) || punct[i] == '\'') return nothing;
    if (i + 1 < punct.size() && !token->is_joint()) return nothing;
  }
  return at + punct.size();
}

Opt<TokenIndex> ParseStream::next_tree() {
  if (pos_ >= end_) return nothing;
  // Starts from `pos_` rather than visible(), so an invisible group is consumed with all its
  // contents.
  size_t at = pos_;
  pos_ = tokens_->tree_end(at);
  return TokenIndex::at(at);
}

Opt<TokenIndex> ParseStream::next_ident() {
  if (!peek_ident()) return nothing;
  size_t at = visible();
  // Moves past any invisible headers as well, which leaves the cursor inside their group. After
  // the first identifier of a group holding `a::b`, the stream goes on with `::b`.
  pos_ = at + 1;
  return TokenIndex::at(at);
}

Opt<TokenIndex> ParseStream::next_ident(Str word) {
  if (!peek_ident(word)) return nothing;
  return next_ident();
}

Opt<TokenIndex> ParseStream::next_punct(Str punct) {
  auto after = punct_end(punct);
  if (!after) return nothing;
  size_t at = visible();
  pos_ = *after;
  return TokenIndex::at(at);
}

Opt<TokenIndex> ParseStream::next_literal() {
  if (!peek_literal()) return nothing;
  size_t at = visible();
  pos_ = at + 1;
  return TokenIndex::at(at);
}

Opt<TokenIndex> ParseStream::next_group(Delimiter delimiter) {
  // An invisible group is matched as itself, not looked through.
  if (delimiter == Delimiter::None) {
    const Token* raw = peek_raw();
    if (!raw || !raw->is_group(Delimiter::None)) return nothing;
    return next_tree();
  }
  if (!peek_group(delimiter)) return nothing;
  size_t at = visible();
  pos_ = tokens_->tree_end(at);
  return TokenIndex::at(at);
}

Opt<TokenIndex> ParseStream::next_lifetime() {
  if (!peek_lifetime()) return nothing;
  size_t at = visible();
  // A lifetime is two tokens, the quote and its identifier, and both are consumed.
  pos_ = at + 2;
  return TokenIndex::at(at);
}

Result<TokenIndex> ParseStream::expect_ident(Str word) {
  if (auto at = next_ident(word)) return *at;
  return error(concat("expected `", word, "`"));
}

Result<TokenIndex> ParseStream::expect_punct(Str punct) {
  if (auto at = next_punct(punct)) return *at;
  return error(concat("expected `", punct, "`"));
}

Result<TokenIndex> ParseStream::expect_group(Delimiter delimiter) {
  if (auto at = next_group(delimiter)) return *at;
  const DelimiterSpelling* spelling = spelling_of(delimiter);
  QV_ASSERT(spelling != nullptr);
  return error(concat("expected `", Str(&spelling->open, 1), "`"));
}

SpanId ParseStream::span() const {
  const Token* token = peek();
  if (!token) return scope_;
  return token->is_group() ? token->open() : token->span;
}

Error ParseStream::error(Str message) const {
  // At the end there is no token to point at, so a failed expect_punct(">") reads "unexpected end
  // of input, expected `>`" at the scope span.
  if (is_empty()) return Error::at(scope_, concat("unexpected end of input, ", message));
  return Error::at(span(), message);
}

Status ParseStream::expect_end() const {
  // Leftover empty invisible groups do not count as tokens, since is_empty looks through them.
  if (is_empty()) return Ok{};
  return Error::at(span(), "unexpected token");
}

// Only failures are kept, in the order the tests ran, and that is the order in which the message
// lists them.
bool Lookahead::record(bool matches, Tried tried) {
  if (!matches) tried_.push_back(tried);
  return matches;
}

bool Lookahead::test(bool matches, Str display) {
  return record(matches, {.text = display, .quoted = false});
}

bool Lookahead::peek_ident(Str word) {
  return record(stream_.peek_ident(word), {.text = word, .quoted = true});
}

bool Lookahead::peek_lifetime() {
  return record(stream_.peek_lifetime(), {.text = "lifetime", .quoted = false});
}

bool Lookahead::peek_string_literal() {
  const Token* token = stream_.peek();
  return record(token && token->is_literal() && is_string_literal(token->text),
                {.text = "string literal", .quoted = false});
}

void Lookahead::append_tried(TextBuffer& message, size_t index) const {
  const Tried& tried = tried_[index];
  if (tried.quoted) message += '`';
  message += tried.text;
  if (tried.quoted) message += '`';
}

// The stream is held by reference, so the error points to where it stands now. Call this before
// consuming anything after the failed tests.
Error Lookahead::error() const {
  if (tried_.empty()) {
    // Handled apart because stream_.error would add its own prefix and give "unexpected end of
    // input, unexpected token".
    if (stream_.is_empty()) return Error::at(stream_.scope(), "unexpected end of input");
    return stream_.error("unexpected token");
  }
  TextBuffer message;
  // Two failures read "expected a or b"; three read "expected one of: a, b, c".
  message += tried_.size() > 2 ? "expected one of: " : "expected ";
  for (size_t i = 0; i < tried_.size(); ++i) {
    if (i > 0) message += tried_.size() > 2 ? ", " : " or ";
    append_tried(message, i);
  }
  return stream_.error(message.text());
}

}  // namespace quorvex::platform
