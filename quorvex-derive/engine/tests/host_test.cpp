// What could differ between the hosts the engine is built on, pinned by tests that every host
// runs: the wire's numbers are little-endian whatever the host's byte order, and an integer the
// engine hands the bridge holds 32 bits whatever the width of `long` or `size_t`.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/tokens/token.h"
#include "tests/wire_input.h"

namespace quorvex::platform {
namespace {

// The answer's records, without its header.
std::vector<uint8_t> answer_records(const TokenStream& tokens) {
  std::vector<uint8_t> answer = testing::encode_answer(tokens);
  return std::vector<uint8_t>(answer.begin() + 4, answer.end());
}

TEST(Host, TheAnswersNumbersAreLittleEndian) {
  TokenStream tokens;
  tokens.push_literal("16909060", SpanId{0x0A0B0C0D});  // 0x01020304
  // A span record, then an integer record, each with its lowest byte first.
  EXPECT_EQ(answer_records(tokens),
            (std::vector<uint8_t>{8, 0x0D, 0x0C, 0x0B, 0x0A, 9, 0x04, 0x03, 0x02, 0x01}));
}

TEST(Host, AnIntegerRecordHoldsThirtyTwoBits) {
  struct Case {
    const char* spelling;
    std::vector<uint8_t> records;
  };
  const Case kCases[] = {
      {"4294967295", {9, 0xFF, 0xFF, 0xFF, 0xFF}},
      // Beyond 32 bits: a record the bridge refuses, never the value wrapped around.
      {"4294967296", {0}},
      {"9999999999", {0}},
  };
  for (const Case& c : kCases) {
    TokenStream tokens;
    tokens.push_literal(c.spelling, SpanId{0});
    EXPECT_EQ(answer_records(tokens), c.records) << c.spelling;
  }
}

}  // namespace
}  // namespace quorvex::platform
