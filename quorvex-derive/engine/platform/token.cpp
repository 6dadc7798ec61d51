/*
 * Builds flat token streams, in which a group is one token followed by its contents, and keeps
 * alive the texts the tokens view. Tokens hold views, so characters without a lasting home go
 * through `own` first, and the view it returns is pushed. The lists behind such views are counted:
 * copying a stream or appending from another takes holds on them, and the last release frees them.
 * A group is opened, filled by further pushes, then closed with the index that opening returned.
 */
#include "platform/token.h"

#include <forward_list>
#include <utility>

#include "platform/spelling.h"

namespace quorvex::platform {

// A forward list's nodes never move, so a view into a short string stored inside its node survives
// later additions. `holders` starts at 1 for the stream that creates the list.
struct TokenStream::TextList {
  size_t holders = 1;
  std::forward_list<std::string> texts;
};

TokenStream::TextList* TokenStream::hold(TextList* texts) {
  if (texts) ++texts->holders;
  return texts;
}

void TokenStream::release(TextList* texts) {
  if (texts && --texts->holders == 0) delete texts;
}

// Counts are taken only once every allocation has succeeded, so a failed copy holds nothing.
TokenStream::TokenStream(const TokenStream& other)
    : tokens_(other.tokens_), kept_texts_(other.kept_texts_) {
  own_texts_ = hold(other.own_texts_);
  for (TextList* texts : kept_texts_) hold(texts);
}

TokenStream::TokenStream(TokenStream&& other) noexcept
    : tokens_(std::move(other.tokens_)),
      own_texts_(std::exchange(other.own_texts_, nullptr)),
      kept_texts_(std::exchange(other.kept_texts_, {})) {}

TokenStream& TokenStream::operator=(const TokenStream& other) {
  if (this != &other) *this = TokenStream(other);
  return *this;
}

TokenStream& TokenStream::operator=(TokenStream&& other) noexcept {
  if (this == &other) return *this;
  release_texts();
  tokens_ = std::move(other.tokens_);
  own_texts_ = std::exchange(other.own_texts_, nullptr);
  kept_texts_ = std::exchange(other.kept_texts_, {});
  return *this;
}

TokenStream::~TokenStream() {
  release_texts();
}

// Leaves the pointers in place, so the caller must overwrite them or be ending the stream; a
// second call would release twice.
void TokenStream::release_texts() {
  release(own_texts_);
  for (TextList* texts : kept_texts_) release(texts);
}

std::string_view TokenStream::own(std::string text) {
  if (!own_texts_) own_texts_ = new TextList;
  own_texts_->texts.push_front(std::move(text));
  return own_texts_->texts.front();
}

void TokenStream::push_ident(std::string_view text, SpanId span, bool raw) {
  Token token;
  token.kind = TokenKind::Ident;
  token.text = text;
  token.span = span;
  token.raw = raw;
  tokens_.push_back(token);
}

void TokenStream::push_punct(char c, Spacing spacing, SpanId span) {
  Token token;
  token.kind = TokenKind::Punct;
  // A character that is no punctuation keeps an empty text, which the wire encoder writes as a
  // character the bridge refuses: the fault surfaces as an internal error, not as a wrong token.
  size_t at = c == '\0' ? std::string_view::npos : kPunctTokenChars.find(c);
  if (at != std::string_view::npos) token.text = kPunctTokenChars.substr(at, 1);
  token.spacing = spacing;
  token.span = span;
  tokens_.push_back(token);
}

void TokenStream::push_literal(std::string_view spelling, SpanId span) {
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
  token.delimiter = delimiter;
  token.span = span;
  token.open = open;
  token.close = close;
  tokens_.push_back(token);
  return tokens_.size() - 1;
}

void TokenStream::close_group(size_t index) {
  // The size counts the group token itself: opened at index 3 with two leaves after it, 6 - 3
  // gives 3. Being relative, it stays right when the whole group is copied elsewhere.
  tokens_[index].size = static_cast<uint32_t>(tokens_.size() - index);
}

void TokenStream::append(const TokenStream& other) {
  append_range(other, 0, other.size());
}

void TokenStream::append_range(const TokenStream& other, size_t begin, size_t end) {
  if (begin >= end) return;
  if (&other == this) {
    // A vector cannot insert a range of its own elements, since growth would invalidate the
    // source. The texts are already held.
    std::vector<Token> copy(other.tokens_.begin() + begin, other.tokens_.begin() + end);
    tokens_.insert(tokens_.end(), copy.begin(), copy.end());
    return;
  }
  tokens_.insert(tokens_.end(), other.tokens_.begin() + begin, other.tokens_.begin() + end);
  keep_texts_of(other);
}

void TokenStream::keep_texts_of(const TokenStream& other) {
  if (other.own_texts_) keep(other.own_texts_);
  for (const auto& texts : other.kept_texts_) keep(texts);
}

// Repeated appends from one stream are the common case, so a list just kept is not kept again.
void TokenStream::keep(TextList* texts) {
  // Only the last kept list is compared, so alternating sources can enter one list twice; each
  // entry takes its own hold, which `release_texts` gives back.
  if (texts == own_texts_ || (!kept_texts_.empty() && kept_texts_.back() == texts)) return;
  kept_texts_.push_back(texts);
  hold(texts);
}

void TokenStream::mark_as_input() {
  for (size_t i = 0; i < tokens_.size(); ++i) tokens_[i].origin = static_cast<uint32_t>(i);
}

}  // namespace quorvex::platform
