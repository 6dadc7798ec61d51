#include "tests/wire_input.h"

#include <string_view>

namespace quorvex::testing {
namespace {

using platform::Token;
using platform::TokenKind;

class InputWriter {
 public:
  std::vector<uint8_t> encode(const platform::TokenStream& tokens) {
    bytes_ = {'Q', 'V', 'X', '1'};
    std::vector<size_t> ends;
    for (size_t i = 0; i < tokens.size(); ++i) {
      for (; !ends.empty() && ends.back() == i; ends.pop_back()) bytes_.push_back(5);
      record(tokens[i]);
      if (tokens[i].is_group()) ends.push_back(tokens.tree_end(i));
    }
    bytes_.insert(bytes_.end(), ends.size(), 5);
    return std::move(bytes_);
  }

 private:
  void record(const Token& token) {
    switch (token.kind) {
      case TokenKind::Ident:
        bytes_.push_back(1);
        u32(token.span);
        bytes_.push_back(token.raw ? 1 : 0);
        text(view(token.text));
        break;
      case TokenKind::Punct:
        bytes_.push_back(2);
        u32(token.span);
        bytes_.push_back(static_cast<uint8_t>(token.text[0]));
        bytes_.push_back(token.is_joint() ? 1 : 0);
        break;
      case TokenKind::Literal:
        bytes_.push_back(3);
        u32(token.span);
        text(view(token.text));
        break;
      case TokenKind::Group:
        bytes_.push_back(4);
        bytes_.push_back(static_cast<uint8_t>(token.delimiter));
        u32(token.span);
        u32(token.open);
        u32(token.close);
        break;
    }
  }

  void u32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(uint8_t(value >> shift));
  }

  void text(std::string_view text) {
    u32(static_cast<uint32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
  }

  std::vector<uint8_t> bytes_;
};

}  // namespace

std::vector<uint8_t> encode_input(const platform::TokenStream& tokens) {
  return InputWriter().encode(tokens);
}

}  // namespace quorvex::testing
