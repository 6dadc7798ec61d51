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

#include "platform/str.h"
#include "platform/vec.h"

namespace quorvex::platform {

// A span is an opaque number that only its producer can interpret: the bridge numbers the
// compiler's spans, the lexer numbers byte ranges. The engine only carries spans.
using SpanId = uint32_t;
inline constexpr SpanId kCallSite = 0;

// Set on a span id that is located at the span in the low bits but that resolves, hygiene and
// edition, where the derive was called. Every token the derive writes itself carries it when it is
// placed at a user's token (platform/quote.h says why); copies of the user's tokens never do.
inline constexpr SpanId kResolvedAtCallSite = 0x8000'0000u;

inline constexpr SpanId located_at(SpanId span) {
  return span == kCallSite ? kCallSite : span | kResolvedAtCallSite;
}
// The span whose location `span` has.
inline constexpr SpanId location_of(SpanId span) {
  return span & ~kResolvedAtCallSite;
}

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
inline constexpr uint32_t kNotFromInput = UINT32_MAX;

struct Token {
  // Identifier: its text without `r#`. Punctuation: its one character. Literal: its spelling as in
  // source (`"a\n"`, `r#"x"#`, `1u8`, `'c'`). Group: empty.
  Str text;
  // Records in this tree, itself included: 1 for a leaf, 1 + contents for a group.
  uint32_t size = 1;
  // Index of the input token this record is an unchanged copy of, so that the bridge can hand the
  // compiler its own token back. For a group it also promises that the contents are unchanged.
  uint32_t origin = kNotFromInput;
  // Leaf: its span. Group: the span of the whole group.
  SpanId span = kCallSite;
  // Group only: the spans of the opening and closing delimiters.
  SpanId open = kCallSite;
  SpanId close = kCallSite;
  TokenKind kind = TokenKind::Punct;
  Delimiter delimiter = Delimiter::None;  // Group only.
  Spacing spacing = Spacing::Alone;       // Punct only: joined to the next punctuation.
  bool raw = false;                       // Ident only: written `r#text`.

  bool is_ident() const { return kind == TokenKind::Ident; }
  bool is_ident(Str word) const { return is_ident() && !raw && text == word; }
  bool is_punct() const { return kind == TokenKind::Punct; }
  bool is_punct(char c) const { return is_punct() && text.size() == 1 && text[0] == c; }
  bool is_literal() const { return kind == TokenKind::Literal; }
  bool is_group() const { return kind == TokenKind::Group; }
  bool is_group(Delimiter d) const { return is_group() && delimiter == d; }
  bool is_joint() const { return kind == TokenKind::Punct && spacing == Spacing::Joint; }
};
static_assert(sizeof(Token) <= 40, "token records are kept small: streams hold many of them");

class TokenStream {
 public:
  size_t size() const { return tokens_.size(); }
  bool empty() const { return tokens_.empty(); }
  const Token& operator[](size_t index) const { return tokens_[index]; }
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
  void append_tree(const TokenStream& other, size_t index) {
    append_range(other, index, other.tree_end(index));
  }

  // Marks every record as an unchanged copy of the input token at its own index: the decoder and
  // the lexer call it once the whole input is read.
  void mark_as_input();

 private:
  Vec<Token> tokens_;
};

}  // namespace quorvex::platform
