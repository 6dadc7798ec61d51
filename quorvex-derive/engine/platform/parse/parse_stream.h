// The parse stream: a cursor over whole trees of a token stream.
//
// A stream is a position and an end inside one TokenStream, so a trial copy is a plain copy and
// committing it is one assignment. Like the compiler's own parser, the matchers for identifiers,
// punctuation and literals look through invisible groups (the None-delimited groups that
// macro_rules wraps around `$t:ty` and similar fragments); `peek_raw` and `next_tree` do not.
#pragma once

#include "platform/base/assert.h"
#include "platform/base/opt.h"
#include "platform/tokens/result.h"
#include "platform/tokens/token.h"

namespace quorvex::platform {

class ParseStream {
 public:
  // The trees [begin, end) of `tokens`; `scope` is where "unexpected end of input" points (the
  // closing delimiter of the group being parsed, or the call site).
  ParseStream(const TokenStream& tokens, size_t begin, size_t end, SpanId scope)
      : tokens_(&tokens), pos_(begin), end_(end), scope_(scope) {}
  static ParseStream over(const TokenStream& tokens, SpanId scope = kCallSite) {
    return ParseStream(tokens, 0, tokens.size(), scope);
  }
  // The contents of the group at `group`, scoped at its closing delimiter.
  static ParseStream inside(const TokenStream& tokens, TokenIndex group);

  const TokenStream& tokens() const { return *tokens_; }
  size_t position() const { return pos_; }
  size_t end() const { return end_; }
  SpanId scope() const { return scope_; }

  // True when no token is left, invisible groups looked through.
  bool is_empty() const { return visible() == end_; }

  // The next tree as it stands (an invisible group is returned as itself), or null at the end.
  const Token* peek_raw() const { return pos_ < end_ ? &(*tokens_)[pos_] : nullptr; }
  // The next token, looking through invisible groups, or null at the end.
  const Token* peek() const { return token_at(visible()); }
  // The token `n` trees after the next one, looking through invisible groups at each step.
  const Token* peek_nth(size_t n) const;

  bool peek_ident() const { return peek() && peek()->is_ident(); }
  // An identifier with exactly this text, not raw.
  bool peek_ident(Str word) const { return peek() && peek()->is_ident(word); }
  // Punctuation spelling `punct` ("::", "->", "..="): every character but the last joined.
  bool peek_punct(Str punct) const { return punct_end(punct).has_value(); }
  bool peek_literal() const { return peek() && peek()->is_literal(); }
  bool peek_group(Delimiter delimiter) const { return peek() && peek()->is_group(delimiter); }
  // A lifetime or label: `'` joined to an identifier.
  bool peek_lifetime() const;

  // Consumes the next tree as it stands and returns its index; nothing at the end.
  Opt<TokenIndex> next_tree();
  // Consume what the matching peek_* saw; each returns the index of the (first) token consumed.
  Opt<TokenIndex> next_ident();
  Opt<TokenIndex> next_ident(Str word);
  Opt<TokenIndex> next_punct(Str punct);
  Opt<TokenIndex> next_literal();
  Opt<TokenIndex> next_group(Delimiter delimiter);
  // Index of the `'` of a lifetime; the identifier follows it.
  Opt<TokenIndex> next_lifetime();

  // Same, or an error at the next token worded from what was asked for: "expected `word`",
  // "expected `punct`", "expected `{`". The delimiter is a visible one: an invisible group has no
  // spelling that a message could show.
  Result<TokenIndex> expect_ident(Str word);
  Result<TokenIndex> expect_punct(Str punct);
  Result<TokenIndex> expect_group(Delimiter delimiter);

  // A trial copy; `commit` moves this stream to where the copy stands. Only a fork of this very
  // stream may be committed: any other holds positions of another range or stream.
  ParseStream fork() const { return *this; }
  void commit(const ParseStream& fork) {
    QV_ASSERT(fork.tokens_ == tokens_ && fork.end_ == end_ && fork.pos_ <= end_);
    pos_ = fork.pos_;
  }
  void skip_to_end() { pos_ = end_; }

  // Span of the next token (a group's opening delimiter), or the scope span at the end.
  SpanId span() const;
  // An error at the next token; at the end it reads "unexpected end of input, MESSAGE" at the
  // scope span.
  Error error(Str message) const;
  // Fails with "unexpected token" at the first token left, when any is left.
  Status expect_end() const;

 private:
  // Position of the next token once invisible-group headers are stepped over.
  size_t visible() const;
  const Token* token_at(size_t index) const { return index < end_ ? &(*tokens_)[index] : nullptr; }
  // One past the punctuation spelling `punct` at the next token, if it is there.
  Opt<size_t> punct_end(Str punct) const;

  const TokenStream* tokens_;
  size_t pos_;
  size_t end_;
  SpanId scope_;
};

// Peeks at the next token with a list of alternatives and words the error itself from what it
// tried: "expected X", "expected X or Y", "expected one of: X, Y, Z", prefixed with "unexpected
// end of input, " at the end of the stream. With nothing tried, the error is "unexpected token",
// or at the end only "unexpected end of input".
class Lookahead {
 public:
  explicit Lookahead(const ParseStream& stream) : stream_(stream) {}

  // Each test records what it looked for when it fails: a word as itself in backquotes
  // (`transparent`), a kind of token by its name (string literal, lifetime), and any other test
  // as its `display`.
  bool peek_ident(Str word);
  bool peek_string_literal();
  bool peek_lifetime();
  bool test(bool matches, Str display);

  Error error() const;

 private:
  // What one failed test looked for, worded only if the error is made.
  struct Tried {
    Str text;
    bool quoted;  // A word or punctuation, shown as itself in backquotes.
  };

  // Returns `matches`, and records what was looked for when it is false.
  bool record(bool matches, Tried tried);
  void append_tried(TextBuffer& message, size_t index) const;

  const ParseStream& stream_;
  Vec<Tried> tried_;
};

}  // namespace quorvex::platform
