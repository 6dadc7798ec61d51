/*
 * Reads a flat array of token records as a tree, through a cursor bounded by a range: a group's
 * record is followed directly by its contents, and tree_end gives the index past them. The next_
 * methods move only on a match and return the index of the matched record, so a caller can try
 * alternatives in turn; the expect_ methods turn a miss into an error at the unread token.
 * Lookahead runs the same kind of tests without consuming anything and names the failed ones
 * together in one error.
 */
#include "platform/parse_stream.h"

namespace quorvex::platform {

ParseStream ParseStream::inside(const TokenStream& tokens, size_t group_index) {
  const Token& group = tokens[group_index];
  // The range covers the contents alone, so reading stops at the group's end. The closing
  // delimiter's span is the location for errors once the contents run out, which for `()` is at
  // once.
  return ParseStream(tokens, group_index + 1, tokens.tree_end(group_index), group.close);
}

// Steps into invisible groups one record at a time: with such a group at 0 and its content `x` at
// 1, the result is 1. Empty invisible groups are passed over too, and end_ comes back when nothing
// else is left.
size_t ParseStream::visible() const {
  size_t at = pos_;
  while (at < end_ && (*tokens_)[at].is_group(Delimiter::None)) ++at;
  return at;
}

const Token* ParseStream::peek_nth(size_t n) const {
  ParseStream probe = *this;
  for (size_t i = 0; i < n; ++i) {
    size_t at = probe.visible();
    if (at >= end_) return nullptr;
    // Jumps over a group with its contents, so `n` counts trees: in `(a b) c`, n = 1 reaches `c`.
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

std::optional<size_t> ParseStream::punct_end(std::string_view punct) const {
  size_t at = visible();
  for (size_t i = 0; i < punct.size(); ++i) {
    const Token* token = token_at(at + i);
    // An apostrophe never matches as punctuation, because it begins a lifetime.
    if (!token || !token->is_punct(punct[i]) || punct[i] == '\'') return std::nullopt;
    // The last character's spacing is not checked, so `:` also matches the first half of `::`.
    // With `=>` at records 4 and 5 the result is 6.
    if (i + 1 < punct.size() && !token->is_joint()) return std::nullopt;
  }
  return at + punct.size();
}

std::optional<size_t> ParseStream::next_tree() {
  if (pos_ >= end_) return std::nullopt;
  // Starts at pos_ rather than visible(), so an invisible group is taken whole.
  size_t at = pos_;
  pos_ = tokens_->tree_end(at);
  return at;
}

std::optional<size_t> ParseStream::next_ident() {
  if (!peek_ident()) return std::nullopt;
  size_t at = visible();
  // If the identifier was inside an invisible group, the rest of that group's contents are read
  // next, as ordinary tokens.
  pos_ = at + 1;
  return at;
}

std::optional<size_t> ParseStream::next_ident(std::string_view word) {
  if (!peek_ident(word)) return std::nullopt;
  return next_ident();
}

std::optional<size_t> ParseStream::next_punct(std::string_view punct) {
  auto after = punct_end(punct);
  if (!after) return std::nullopt;
  size_t at = visible();
  pos_ = *after;
  return at;
}

std::optional<size_t> ParseStream::next_literal() {
  if (!peek_literal()) return std::nullopt;
  size_t at = visible();
  pos_ = at + 1;
  return at;
}

std::optional<size_t> ParseStream::next_group(Delimiter delimiter) {
  // An invisible group is matched as itself, not looked through.
  if (delimiter == Delimiter::None) {
    const Token* raw = peek_raw();
    if (!raw || !raw->is_group(Delimiter::None)) return std::nullopt;
    return next_tree();
  }
  if (!peek_group(delimiter)) return std::nullopt;
  size_t at = visible();
  // The contents are skipped here; the returned index can be given to inside() to read them.
  pos_ = tokens_->tree_end(at);
  return at;
}

std::optional<size_t> ParseStream::next_lifetime() {
  if (!peek_lifetime()) return std::nullopt;
  size_t at = visible();
  // A lifetime is two records: the returned index is the apostrophe's, and the name follows it.
  pos_ = at + 2;
  return at;
}

Result<size_t> ParseStream::expect_ident(std::string_view what) {
  if (auto at = next_ident()) return *at;
  return error("expected " + std::string(what));
}

Result<size_t> ParseStream::expect_ident_word(std::string_view word) {
  if (auto at = next_ident(word)) return *at;
  return error("expected `" + std::string(word) + "`");
}

Result<size_t> ParseStream::expect_punct(std::string_view punct) {
  if (auto at = next_punct(punct)) return *at;
  return error("expected `" + std::string(punct) + "`");
}

Result<size_t> ParseStream::expect_group(Delimiter delimiter, std::string_view what) {
  if (auto at = next_group(delimiter)) return *at;
  return error("expected " + std::string(what));
}

SpanId ParseStream::span() const {
  const Token* token = peek();
  if (!token) return scope_;
  return token->is_group() ? token->open : token->span;
}

Error ParseStream::error(std::string_view message) const {
  if (is_empty()) return Error::at(scope_, "unexpected end of input, " + std::string(message));
  return Error::at(span(), std::string(message));
}

Status ParseStream::expect_end() const {
  if (is_empty()) return Ok{};
  return Error::at(span(), "unexpected token");
}

bool Lookahead::test(bool matches, std::string_view display) {
  // Misses are kept in the order tried, which is the order error() lists them.
  if (!matches) tried_.push_back(display);
  return matches;
}

bool Lookahead::peek_ident(std::string_view word, std::string_view display) {
  return test(stream_.peek_ident(word), display);
}

bool Lookahead::peek_any_ident(std::string_view display) {
  return test(stream_.peek_ident(), display);
}

bool Lookahead::peek_punct(std::string_view punct, std::string_view display) {
  return test(stream_.peek_punct(punct), display);
}

bool Lookahead::peek_string_literal(std::string_view display) {
  const Token* token = stream_.peek();
  return test(token && token->is_literal() && is_string_literal(token->text), display);
}

bool Lookahead::peek_literal(std::string_view display) {
  return test(stream_.peek_literal(), display);
}

bool Lookahead::peek_group(Delimiter delimiter, std::string_view display) {
  return test(stream_.peek_group(delimiter), display);
}

bool Lookahead::peek_lifetime(std::string_view display) {
  return test(stream_.peek_lifetime(), display);
}

Error Lookahead::error() const {
  std::string message;
  if (tried_.empty()) {
    message = "unexpected token";
  } else if (tried_.size() == 1) {
    message = "expected " + std::string(tried_[0]);
  } else if (tried_.size() == 2) {
    message = "expected " + std::string(tried_[0]) + " or " + std::string(tried_[1]);
  } else {
    message = "expected one of: ";
    for (size_t i = 0; i < tried_.size(); ++i) {
      if (i > 0) message += ", ";
      message += tried_[i];
    }
  }
  return stream_.error(message);
}

bool is_string_literal(std::string_view spelling) {
  if (spelling.empty()) return false;
  if (spelling[0] == '"') return true;
  if (spelling[0] != 'r' || spelling.size() < 2) return false;
  // In `r#"a"#` the scan stops at index 2 on the quote and accepts; in `r#type` it stops on `t`
  // and refuses.
  size_t at = 1;
  while (at < spelling.size() && spelling[at] == '#') ++at;
  return at < spelling.size() && spelling[at] == '"';
}

}  // namespace quorvex::platform
