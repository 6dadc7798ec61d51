// Helpers shared by the engine's tests: Rust text in, tokens, spans and canonical text out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "derive/ast.h"
#include "lexer/lexer.h"
#include "platform/parse/syntax.h"
#include "platform/quote/printer.h"
#include "platform/tokens/result.h"
#include "platform/tokens/token.h"
#include "tests/text.h"

namespace quorvex::testing {

// Rust text lexed into tokens whose spans are byte ranges of `text`. Lexing failures fail the
// current test (and leave `tokens` empty), because a fixture that does not lex is a broken test,
// not a case under test; use platform::lex directly to test lexer errors.
//
// The token texts point into `text`, so a Source is neither copied nor moved.
struct Source {
  explicit Source(std::string source_text);
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  std::string text;
  platform::LexedSource lexed;
  const platform::TokenStream& tokens;

  // The source text from the start of `range.first` to the end of `range.last`; empty when either
  // is the call site.
  std::string text_of(platform::SpanRange range) const;
  std::string text_of(platform::SpanId span) const { return text_of({span, span}); }
};

// Rust text lexed and parsed as a derive input. A fixture that does not parse fails the current
// test and leaves `item` empty (`parsed` false); use platform::parse_derive_input directly to test
// parse errors. Like its Source, it stays where it was built.
struct ParsedItem {
  explicit ParsedItem(std::string text);

  Source source;
  platform::DeriveInput item;
  bool parsed = false;
};

// An item lexed, parsed, modelled and, when asked, validated. A fixture that fails a stage fails
// the current test and is not ok(). It stays where it was built: the model points into it.
class Model {
 public:
  enum class Stage { Modelled, Validated };

  explicit Model(std::string text, Stage last = Stage::Modelled);

  bool ok() const { return input_.has_value(); }
  const Source& source() const { return parsed_.source; }
  const platform::TokenStream& tokens() const { return parsed_.source.tokens; }
  const derive::Input& input() const { return *input_; }
  const derive::Struct& as_struct() const { return input_->as_struct(); }
  const derive::Enum& as_enum() const { return input_->as_enum(); }
  const derive::Field& field(size_t index) const { return as_struct().fields[index]; }

 private:
  ParsedItem parsed_;
  std::optional<derive::Input> input_;
};

// The canonical text of a stream.
inline std::string print(const platform::TokenStream& tokens) {
  return str(platform::to_string(tokens));
}

// The answer the engine gives to `tokens` through its C door, as the bridge receives it; a call
// that fails fails the current test and answers nothing.
std::vector<uint8_t> answer_through_c_door(const platform::TokenStream& tokens);

// The message of the error for nesting past the parser's limit.
inline std::string nesting_too_deep() {
  return str(platform::nesting_too_deep(platform::kCallSite).message);
}

// An error as `message @ covered text`, the form in which diagnostic tables state their cases.
std::string describe(const platform::Error& error, const Source& source);

// The canonical text of `result`'s value, or its error described against `source`: one string
// that a table row can state either way.
template <class T>
std::string print_or_describe(const platform::Result<T>& result, const Source& source) {
  if (!result.ok()) return describe(result.error(), source);
  return print(result.value());
}

// The node that `build` fills in, or its error, as one value for a test to hold: the engine's
// builders write into a place their caller gives them.
template <class T, class Build>
platform::Result<T> built(Build build) {
  T node;
  if (platform::Status status = build(node); !status.ok()) return status.failure();
  return node;
}

// The model of a parsed item, or its error.
inline platform::Result<derive::Input> model_of(const platform::DeriveInput& item) {
  return built<derive::Input>(
      [&](derive::Input& out) { return derive::input_from_parsed(item, out); });
}

}  // namespace quorvex::testing
