// Tokens and token streams: the engine's stand-in for the compiler's token abstraction.
//
// A token stream is one flat array of token records in pre-order. A group record is followed
// directly by the records of its contents and stores the size of its whole tree, so a position in
// a stream is an index, skipping a tree is one addition, and an invisible group can be looked
// through by stepping over its header. Streams never point into each other: appending copies
// records. Token texts view string constants, the input's bytes or the arena, all of which last
// as long as the expansion.
#pragma once

#include <cstdint>

#include "platform/base/assert.h"
#include "platform/base/compiler.h"
#include "platform/base/vec.h"
#include "platform/text/str.h"

namespace quorvex::platform {

// A span is an opaque number that only its producer can interpret: the bridge numbers the
// compiler's spans, the lexer numbers byte ranges. The engine only carries spans. A type of its
// own, like TokenIndex below and FieldPosition (platform/parse/syntax.h), so that a span passed
// where a token index belongs is a compile error; each is one 32-bit number and costs what that
// number costs. Measured against plain integers (g++ 12, the shipped -O1, callgrind): a derive of
// the six benchmark inputs runs 0.4-0.9% fewer instructions, and the eight unity units compile
// in 1.2% more, the kind-checked accessors below included.
struct SpanId {
  uint32_t value = 0;

  friend constexpr bool operator==(const SpanId&, const SpanId&) = default;
};
static_assert(sizeof(SpanId) == 4 && QV_TRIVIALLY_COPYABLE(SpanId),
              "a span is carried as one 32-bit number, on the wire too");
inline constexpr SpanId kCallSite{0};

// Set on a span id that is located at the span in the low bits but that resolves, hygiene and
// edition, where the derive was called. Every token the derive writes itself carries it when it is
// placed at a user's token (platform/quote/quote.h says why); copies of the user's tokens never do.
inline constexpr uint32_t kResolvedAtCallSite = 0x8000'0000u;

inline constexpr SpanId located_at(SpanId span) {
  return span == kCallSite ? kCallSite : SpanId{span.value | kResolvedAtCallSite};
}
// The span whose location `span` has.
inline constexpr SpanId location_of(SpanId span) {
  return SpanId{span.value & ~kResolvedAtCallSite};
}

// The position of a record in the token stream it belongs to, as the syntax tree, the model and
// a copied record's origin keep it. A cursor moving through a stream is a plain size_t; it becomes
// a TokenIndex where it is kept (`at`), and a kept one is read back as a cursor with `value`.
struct TokenIndex {
  uint32_t value = 0;

  static constexpr TokenIndex at(size_t position) {
    return TokenIndex{static_cast<uint32_t>(position)};
  }
  friend constexpr bool operator==(const TokenIndex&, const TokenIndex&) = default;
};
static_assert(sizeof(TokenIndex) == 4 && QV_TRIVIALLY_COPYABLE(TokenIndex),
              "token indices are stored in every node of the model");

// A span range for diagnostics: the compiler underlines from the start of `first` to the end of
// `last`.
struct SpanRange {
  SpanId first = kCallSite;
  SpanId last = kCallSite;
};

enum class TokenKind : uint8_t { Ident, Punct, Literal, Group };
enum class Delimiter : uint8_t { Parenthesis, Bracket, Brace, None };
enum class Spacing : uint8_t { Alone, Joint };

struct DelimiterSpelling {
  Delimiter delimiter;
  char open;
  char close;
};

// The visible delimiter that `c` opens (or closes), or null.
const DelimiterSpelling* delimiter_opened_by(char c);
const DelimiterSpelling* delimiter_closed_by(char c);
// The spelling of a visible delimiter; null for None, which has none.
const DelimiterSpelling* spelling_of(Delimiter delimiter);

// `origin` of a token that the engine made itself rather than copied from the input.
inline constexpr TokenIndex kNotFromInput{UINT32_MAX};

// The fields that only one kind of token has are read through accessors that test builds check
// the kind in: a group's delimiter read off an identifier would be a default value, silently.
class Token {
 public:
  // Identifier: its text without `r#`. Punctuation: its one character. Literal: its spelling as in
  // source (`"a\n"`, `r#"x"#`, `1u8`, `'c'`). Group: empty.
  Str text;
  // Records in this tree, itself included: 1 for a leaf, 1 + contents for a group.
  uint32_t size = 1;
  // Index of the input token this record is an unchanged copy of, so that the bridge can hand the
  // compiler its own token back. For a group it also promises that the contents are unchanged.
  TokenIndex origin = kNotFromInput;
  // Leaf: its span. Group: the span of the whole group.
  SpanId span = kCallSite;
  TokenKind kind = TokenKind::Punct;

  // Group only: its delimiter, and the spans of the opening and closing delimiters.
  Delimiter delimiter() const {
    QV_ASSERT(is_group());
    return delimiter_;
  }
  SpanId open() const {
    QV_ASSERT(is_group());
    return open_;
  }
  SpanId close() const {
    QV_ASSERT(is_group());
    return close_;
  }
  // Punctuation only: joined to the next punctuation.
  Spacing spacing() const {
    QV_ASSERT(is_punct());
    return spacing_;
  }
  // Identifier only: written `r#text`.
  bool raw() const {
    QV_ASSERT(is_ident());
    return raw_;
  }

  bool is_ident() const { return kind == TokenKind::Ident; }
  bool is_ident(Str word) const { return is_ident() && !raw_ && text == word; }
  bool is_punct() const { return kind == TokenKind::Punct; }
  bool is_punct(char c) const { return is_punct() && text.size() == 1 && text[0] == c; }
  bool is_literal() const { return kind == TokenKind::Literal; }
  bool is_group() const { return kind == TokenKind::Group; }
  bool is_group(Delimiter d) const { return is_group() && delimiter_ == d; }
  bool is_joint() const { return is_punct() && spacing_ == Spacing::Joint; }

 private:
  // Set only by the stream's push and open functions, which make each kind with its own fields.
  // The one-byte fields come first, beside `kind`, so that the record keeps its 40 bytes.
  friend class TokenStream;

  Delimiter delimiter_ = Delimiter::None;
  Spacing spacing_ = Spacing::Alone;
  bool raw_ = false;
  SpanId open_ = kCallSite;
  SpanId close_ = kCallSite;
};
static_assert(sizeof(Token) <= 40, "token records are kept small: streams hold many of them");
static_assert(QV_TRIVIALLY_COPYABLE(Token), "streams copy records as bytes");

class TokenStream {
 public:
  size_t size() const { return tokens_.size(); }
  bool empty() const { return tokens_.empty(); }
  const Token& operator[](size_t index) const { return tokens_[index]; }
  const Token& operator[](TokenIndex index) const { return tokens_[index.value]; }
  Slice<Token> tokens() const { return tokens_; }
  // Makes room for `records` more records, so that a stream built in one go allocates once.
  void reserve_more(size_t records) { tokens_.reserve(tokens_.size() + records); }
  // Index one past the tree that starts at `index`.
  size_t tree_end(size_t index) const { return index + tokens_[index].size; }

  // `text` must last as long as the expansion: a string constant, input text, or a text in the
  // arena.
  void push_ident(Str text, SpanId span, bool raw = false);
  void push_punct(char c, Spacing spacing, SpanId span);
  void push_literal(Str spelling, SpanId span);
  // Pushes any prepared record as a leaf (its size is forced to 1).
  void push_leaf(Token token);

  // Opens a group whose contents are the records pushed until the matching `close_group`.
  // Returns the index to pass to `close_group`. Groups must be closed innermost first.
  size_t open_group(Delimiter delimiter, SpanId span, SpanId open, SpanId close);
  void close_group(size_t index);

  // Copies every record of `other` (origins kept) to the end of this stream.
  void append(const TokenStream& other);
  // Copies the records [begin, end) of `other`; the range must hold whole trees.
  void append_range(const TokenStream& other, size_t begin, size_t end);
  // Copies the one tree that starts at `index` in `other`.
  void append_tree(const TokenStream& other, TokenIndex index) {
    append_range(other, index.value, other.tree_end(index.value));
  }

  // Marks every record as an unchanged copy of the input token at its own index: the decoder and
  // the lexer call it once the whole input is read.
  void mark_as_input();

 private:
  Vec<Token> tokens_;
};

}  // namespace quorvex::platform
