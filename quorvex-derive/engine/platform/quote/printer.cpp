// The printer: pieces written one space apart, groups closed from an explicit stack.
#include "platform/quote/printer.h"

#include "platform/text/chars.h"

namespace quorvex::platform {
namespace {

// Writes pieces one space apart, except after a joint punctuation character. Groups are closed
// from an explicit stack, since streams may nest far deeper than the call stack allows.
class Printer {
 public:
  explicit Printer(const TokenStream& tokens) : tokens_(tokens) {}

  Str print(size_t begin, size_t end) {
    for (size_t index = begin; index < end; ++index) {
      close_groups_ending_at(index);
      print_token(tokens_[index], index);
    }
    close_groups_ending_at(SIZE_MAX);
    return out_.text();
  }

 private:
  struct OpenGroup {
    size_t end;
    char close;  // '\0' for an invisible group.
  };

  void print_token(const Token& token, size_t index) {
    switch (token.kind) {
      case TokenKind::Ident:
        write(token.raw() ? "r#" : "", token.text);
        break;
      case TokenKind::Punct:
        write("", token.text);
        if (token.spacing() == Spacing::Joint) separate_ = false;
        break;
      case TokenKind::Literal:
        write("", token.text);
        break;
      case TokenKind::Group:
        open_group(token, index);
        break;
    }
  }

  void open_group(const Token& token, size_t index) {
    const DelimiterSpelling* spelling = spelling_of(token.delimiter());
    if (spelling) write("", Str(&spelling->open, 1));
    open_.push_back({tokens_.tree_end(index), spelling ? spelling->close : '\0'});
  }

  // Closes every group whose tree ends at or before `index`; a group that claims to run past the
  // printed range is closed at its end.
  void close_groups_ending_at(size_t index) {
    while (!open_.empty() && open_.back().end <= index) {
      char close = open_.back().close;
      if (close != '\0') write("", Str(&close, 1));
      open_.pop_back();
    }
  }

  void write(Str prefix, Str text) {
    if (separate_) out_ += ' ';
    out_ += prefix;
    out_ += text;
    separate_ = true;
  }

  const TokenStream& tokens_;
  TextBuffer out_;
  Vec<OpenGroup> open_;
  bool separate_ = false;
};

}  // namespace

Str to_string(const TokenStream& tokens) {
  return to_string(tokens, 0, tokens.size());
}

Str to_string(const TokenStream& tokens, size_t begin, size_t end) {
  return Printer(tokens).print(begin, end);
}

}  // namespace quorvex::platform
