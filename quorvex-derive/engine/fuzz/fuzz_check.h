// What every fuzz target checks about one expansion, beyond the absence of crashes. A violation
// aborts, so that libFuzzer keeps the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "derive/lib.h"
#include "platform/lexer.h"
#include "platform/printer.h"
#include "platform/token.h"
#include "platform/wire.h"
#include "tests/token_checker.h"

namespace quorvex::fuzz {

[[noreturn]] inline void fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "invariant violated: %s\n%s\n", what.c_str(), detail.c_str());
  std::abort();
}

inline void require(const std::optional<std::string>& problem, const std::string& detail) {
  if (problem) fail(*problem, detail);
}

// The canonical text of `tokens`, read back by the lexer, prints the same: what the engine emits
// is text the compiler would tokenize into the same trees. Streams with invisible groups print
// their contents without the grouping, so they are not compared.
inline void require_text_round_trip(const platform::TokenStream& tokens) {
  for (const platform::Token& token : tokens.tokens()) {
    if (token.is_group(platform::Delimiter::None)) return;
  }
  std::string text = platform::to_string(tokens);
  auto again = platform::lex(text);
  if (!again.ok()) fail("printed output does not lex: " + again.error().message, text);
  if (platform::to_string(again.value().tokens) != text)
    fail("printed output does not lex back to itself", text);
}

// Expands `input` twice and checks the answer; returns it for target-specific checks.
inline platform::TokenStream expand_and_check(const platform::TokenStream& input) {
  platform::TokenStream output = derive::derive_error(input);
  std::string text = platform::to_string(output);
  require(testing::check_expansion(output, input), text);
  platform::TokenStream again = derive::derive_error(input);
  if (platform::encode_output(again) != platform::encode_output(output))
    fail("expanding the same input twice gave different answers", text);
  return output;
}

}  // namespace quorvex::fuzz
