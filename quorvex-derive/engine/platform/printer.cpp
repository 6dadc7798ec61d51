#include "platform/printer.h"

#include <vector>

#include "platform/spelling.h"

namespace quorvex::platform {
namespace {

// Writes pieces one space apart, except after a joint punctuation character. Groups are closed
// from an explicit stack, since streams may nest far deeper than the call stack allows.
class Printer {
 public:
  explicit Printer(const TokenStream& tokens) : tokens_(tokens) {}

  std::string print(size_t begin, size_t end) {
    for (size_t index = begin; index < end; ++index) {
      close_groups_ending_at(index);
      print_token(tokens_[index], index);
    }
    close_groups_ending_at(SIZE_MAX);
    return std::move(out_);
  }

 private:
  struct OpenGroup {
    size_t end;
    char close;  // '\0' for an invisible group.
  };

  void print_token(const Token& token, size_t index) {
    switch (token.kind) {
      case TokenKind::Ident:
        write(token.raw ? "r#" : "", token.text);
        break;
      case TokenKind::Punct:
        write("", token.text);
        if (token.spacing == Spacing::Joint) separate_ = false;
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
    auto spelling = spelling_of(token.delimiter);
    if (spelling) write("", std::string_view(&spelling->open, 1));
    open_.push_back({tokens_.tree_end(index), spelling ? spelling->close : '\0'});
  }

  // Closes every group whose tree ends at or before `index`; a group that claims to run past the
  // printed range is closed at its end.
  void close_groups_ending_at(size_t index) {
    while (!open_.empty() && open_.back().end <= index) {
      char close = open_.back().close;
      if (close != '\0') write("", std::string_view(&close, 1));
      open_.pop_back();
    }
  }

  void write(std::string_view prefix, std::string_view text) {
    if (separate_) out_ += ' ';
    out_ += prefix;
    out_ += text;
    separate_ = true;
  }

  const TokenStream& tokens_;
  std::string out_;
  std::vector<OpenGroup> open_;
  bool separate_ = false;
};

}  // namespace

std::string to_string(const TokenStream& tokens) {
  return to_string(tokens, 0, tokens.size());
}

std::string to_string(const TokenStream& tokens, size_t begin, size_t end) {
  return Printer(tokens).print(begin, end);
}

}  // namespace quorvex::platform
