// The C door as the bridge uses it: one call per derive, each with an arena of its own that ends
// with the call.
#include "capi/capi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/wire_input.h"

namespace quorvex::testing {
namespace {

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
  std::vector<std::unique_ptr<Source>> sources;
  std::vector<std::vector<uint8_t>> first;
  for (const char* item : kItems) sources.push_back(std::make_unique<Source>(item));
  for (const auto& source : sources) first.push_back(answer_through_c_door(source->tokens));
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < sources.size(); ++i) {
      EXPECT_EQ(first[i], answer_through_c_door(sources[i]->tokens)) << kItems[i];
    }
  }
}

}  // namespace
}  // namespace quorvex::testing
