// The input written record for record as the bridge writes it, and an answer described record by
// record for a test to compare.
#include "tests/wire_input.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/wire/wire.h"

namespace quorvex::testing {
namespace {

using platform::Token;
using platform::TokenKind;

// Turns a token stream into the bytes of the bridge's input, and turns an answer's bytes into one
// line of text that a test can compare. Both directions start with the same four-byte header and
// use tags 1 to 5 for tokens and group ends, but the answer side keeps locations in records of
// their own and can refer back to earlier identifiers. Neither direction keeps state between
// calls.
class InputWriter {
 public:
  std::vector<uint8_t> encode(const platform::TokenStream& tokens) {
    bytes_ = {'Q', 'V', 'X', '1'};
    // End index of each group still open, innermost last. A group's contents follow it directly in
    // the stream, so its close record is due just before the token at that index. Several groups
    // may end at one index, hence the loop; an empty group closes on the next step.
    std::vector<size_t> ends;
    for (size_t i = 0; i < tokens.size(); ++i) {
      for (; !ends.empty() && ends.back() == i; ends.pop_back()) bytes_.push_back(5);
      record(tokens[i]);
      if (tokens[i].is_group()) ends.push_back(tokens.tree_end(i));
    }
    // Groups that reach the end of the stream have no later token to trigger their close.
    bytes_.insert(bytes_.end(), ends.size(), 5);
    return std::move(bytes_);
  }

 private:
  void record(const Token& token) {
    switch (token.kind) {
      case TokenKind::Ident:
        bytes_.push_back(1);
        u32(token.span.value);
        bytes_.push_back(token.raw() ? 1 : 0);
        text(view(token.text));
        break;
      case TokenKind::Punct:
        bytes_.push_back(2);
        u32(token.span.value);
        bytes_.push_back(static_cast<uint8_t>(token.text[0]));
        bytes_.push_back(token.is_joint() ? 1 : 0);
        break;
      case TokenKind::Literal:
        bytes_.push_back(3);
        u32(token.span.value);
        text(view(token.text));
        break;
      case TokenKind::Group:
        // The close record is a bare tag, so the closing delimiter's span has to travel here with
        // the opening one.
        bytes_.push_back(4);
        bytes_.push_back(static_cast<uint8_t>(token.delimiter()));
        u32(token.span.value);
        u32(token.open().value);
        u32(token.close().value);
        break;
    }
  }

  void u32(uint32_t value) {
    // Low byte first: 0x0102 goes out as 02 01 00 00.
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

std::string describe_answer(std::span<const uint8_t> bytes) {
  static constexpr const char* kOpen[] = {"(", "[", "{", "<"};
  static constexpr const char* kClose[] = {")", "]", "}", ">"};
  if (bytes.size() < 4 || std::string(bytes.begin(), bytes.begin() + 4) != "QVX1") return "header?";
  size_t pos = 4;
  // Past the end reads as zeros: the caller sees a garbled description, never a fault.
  auto u8 = [&]() -> uint8_t { return pos < bytes.size() ? bytes[pos++] : 0; };
  auto u32 = [&] {
    uint32_t v = 0;
    for (int shift = 0; shift < 32; shift += 8) v |= uint32_t(u8()) << shift;
    return v;
  };
  auto text = [&] {
    size_t n = std::min<size_t>(u32(), bytes.size() - pos);
    std::string s(bytes.begin() + pos, bytes.begin() + pos + n);
    pos += n;
    return s;
  };
  std::string out;
  std::vector<uint8_t> open;
  std::vector<std::string> idents;
  // Location given to the records that follow, until a tag 8 record replaces it: 8 with 7, then
  // identifiers `a` and `b`, reads `a@7 b@7`.
  std::string at = "@0";
  while (pos < bytes.size()) {
    uint8_t tag = u8();
    if (tag == 8) {
      at = "@" + std::to_string(u32());
      continue;
    }
    if (!out.empty()) out += ' ';
    switch (tag) {
      case 1: {
        std::string raw = u8() ? "r#" : "";
        idents.push_back(raw + text());
        out += idents.back() + at;
        break;
      }
      case 2: {
        char c = char(u8());
        out += std::string(1, c) + (u8() ? "~" : "") + at;
        break;
      }
      case 3:
        out += '"' + text() + '"' + at;
        break;
      case 9:
        out += std::to_string(u32()) + at;
        break;
      case 4: {
        // The mask keeps a garbled delimiter byte within the four-entry tables.
        uint8_t d = u8() & 3;
        open.push_back(d);
        out += kOpen[d] + at;
        break;
      }
      case 5:
        if (open.empty()) return out + "close?";
        out += kClose[open.back()];
        open.pop_back();
        break;
      case 6:
        out += "@" + std::to_string(u32());
        break;
      case 7: {
        // Ordinals count the tag 1 identifiers from zero; a repeat adds none itself.
        uint32_t ordinal = u32();
        out += "*" + (ordinal < idents.size() ? idents[ordinal] : "?") + at;
        break;
      }
      default:
        // An unknown record has no known length, so nothing after it can be read.
        return out + " tag?";
    }
  }
  return out;
}

std::vector<uint8_t> encode_answer(const platform::TokenStream& tokens) {
  // Allocated at the upper bound, then cut to the length the encoder reports.
  std::vector<uint8_t> bytes(platform::output_size_bound(tokens));
  bytes.resize(platform::encode_output(tokens, bytes.data()));
  return bytes;
}

}  // namespace quorvex::testing
