// What every fuzz target checks about one expansion, beyond the absence of crashes. A violation
// aborts, so that libFuzzer keeps the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "derive/lib.h"
#include "lexer/lexer.h"
#include "platform/quote/printer.h"
#include "platform/tokens/token.h"
#include "tests/token_checker.h"
#include "tests/wire_input.h"

namespace quorvex::fuzz {

[[noreturn]] inline void fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "invariant violated: %s\n%s\n", what.c_str(), detail.c_str());
  std::abort();
}

inline void require(const std::optional<std::string>& problem, const std::string& detail) {
  if (problem) fail(*problem, detail);
}

// Whether two streams hold the same trees. Spacing counts only where it can be seen: a joint
// punctuation character followed by anything but punctuation prints like a lone one (the
// compiler's own tokens carry such spacing when a rewrite put an identifier after them).
inline bool same_trees(const platform::TokenStream& a, const platform::TokenStream& b) {
  if (a.size() != b.size()) return false;
  std::vector<size_t> group_ends = {a.size()};
  for (size_t i = 0; i < a.size(); ++i) {
    while (i >= group_ends.back()) group_ends.pop_back();
    const platform::Token& x = a[i];
    const platform::Token& y = b[i];
    if (x.kind != y.kind || x.text != y.text || x.size != y.size) return false;
    if (x.is_ident() && x.raw() != y.raw()) return false;
    if (x.is_group() && x.delimiter() != y.delimiter()) return false;
    if (x.is_group()) group_ends.push_back(a.tree_end(i));
    bool punct_follows = i + 1 < group_ends.back() && a[i + 1].is_punct();
    if (x.is_punct() && punct_follows && x.spacing() != y.spacing()) return false;
  }
  return true;
}

// The canonical text of `tokens`, read back by the lexer, gives the same trees: what the engine
// emits is text the compiler would tokenize the same way. Streams with invisible groups print
// their contents without the grouping, so they are not compared.
inline void require_text_round_trip(const platform::TokenStream& tokens) {
  for (const platform::Token& token : tokens.tokens()) {
    if (token.is_group(platform::Delimiter::None)) return;
  }
  std::string text = testing::str(platform::to_string(tokens));
  auto again = platform::lex(text);
  if (!again.ok())
    fail("printed output does not lex: " + testing::str(again.error().message), text);
  if (!same_trees(tokens, again.value().tokens))
    fail("printed output does not lex back to the same tokens", text);
}

// Expands `input` twice and checks the answer; returns it for target-specific checks.
inline platform::TokenStream expand_and_check(const platform::TokenStream& input) {
  platform::TokenStream output = derive::derive_error(input).tokens;
  std::string text = testing::str(platform::to_string(output));
  require(testing::check_expansion(output, input), text);
  platform::TokenStream again = derive::derive_error(input).tokens;
  if (testing::encode_answer(again) != testing::encode_answer(output))
    fail("expanding the same input twice gave different answers", text);
  return output;
}

}  // namespace quorvex::fuzz
