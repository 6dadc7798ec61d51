// The C door as the bridge uses it: one call per derive, each with an arena of its own that ends
// with the call.
#include "capi/capi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/wire_input.h"

namespace quorvex::testing {
namespace {

std::vector<uint8_t> answer_to(const std::vector<uint8_t>& input) {
  QuorvexBuffer answer;
  EXPECT_EQ(QUORVEX_OK, quorvex_derive_error(input.data(), input.size(), &answer));
  std::vector<uint8_t> bytes(answer.data, answer.data + answer.len);
  quorvex_buffer_free(answer);
  return bytes;
}

// A value kept from one expansion to the next (a static built on first use, say) would point into
// an arena that the first call released: the later answers would then differ, or, under the
// sanitizers, the read of freed memory fails the test.
TEST(CApi, EachExpansionStandsAlone) {
  const char* const kItems[] = {
      "enum E { #[error(transparent)] A(std::io::Error), #[error(\"b {0}\")] B(u8) }",
      "#[error(\"{code:?} at {path}\")] struct S { code: u16, path: String }",
      "enum F<T> { #[error(transparent)] Other(T), #[error(\"{0}\")] Code(#[from] u8) }",
      "#[error(\"nested {}\", ((.0)))] struct T(u8);",
  };
  std::vector<std::vector<uint8_t>> inputs, first;
  for (const char* item : kItems) {
    Source source(item);
    inputs.push_back(encode_input(source.tokens));
  }
  for (const auto& input : inputs) first.push_back(answer_to(input));
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < inputs.size(); ++i) {
      EXPECT_EQ(first[i], answer_to(inputs[i])) << kItems[i];
    }
  }
}

}  // namespace
}  // namespace quorvex::testing
