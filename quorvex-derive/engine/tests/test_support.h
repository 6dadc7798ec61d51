// Helpers shared by the engine's tests: Rust text in, tokens, spans and canonical text out.
#pragma once

#include <string>

#include "platform/lexer.h"
#include "platform/printer.h"
#include "platform/result.h"
#include "platform/token.h"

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

// The canonical text of a stream.
inline std::string print(const platform::TokenStream& tokens) {
  return platform::to_string(tokens);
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

}  // namespace quorvex::testing
