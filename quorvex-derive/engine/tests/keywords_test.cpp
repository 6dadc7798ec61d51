// The keyword table: every keyword of every edition is found with its flags, and the words
// around them are not.
#include "platform/text/keywords.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace quorvex::platform {
namespace {

// Every keyword of every edition, strict and reserved, with `_`: each is found, with the flags of
// its uses; words around them are not.
TEST(Keywords, FindsEveryKeywordWithItsFlags) {
  struct Case {
    const char* word;
    uint8_t flags;
  };
  // `_` can't be raw either but is no path keyword, so its row spells out its own flags instead of
  // using `kPath`.
  constexpr uint8_t kPath = kKeyword | kPathKeyword | kNeverRaw;
  constexpr uint8_t kExpr = kKeyword | kBeginsExpression;
  // These words are ordinary identifiers in the 2015 edition; the lookup still finds them and
  // leaves the edition to the caller through the extra bit.
  constexpr uint8_t k2018 = kKeyword | kSince2018;
  const Case cases[] = {
      {"_", kKeyword | kNeverRaw},
      {"Self", kPath},
      {"self", kPath},
      {"super", kPath},
      {"crate", kPath},
      {"async", k2018},
      {"await", k2018},
      {"dyn", k2018},
      {"try", k2018},
      {"break", kExpr},
      {"continue", kExpr},
      {"if", kExpr},
      {"in", kExpr},
      {"match", kExpr},
      {"mut", kExpr},
      {"return", kExpr},
      {"while", kExpr},
      {"abstract", kKeyword},
      {"as", kKeyword},
      {"become", kKeyword},
      {"box", kKeyword},
      {"const", kKeyword},
      {"do", kKeyword},
      {"else", kKeyword},
      {"enum", kKeyword},
      {"extern", kKeyword},
      {"false", kKeyword},
      {"final", kKeyword},
      {"fn", kKeyword},
      {"for", kKeyword},
      {"impl", kKeyword},
      {"let", kKeyword},
      {"loop", kKeyword},
      {"macro", kKeyword},
      {"mod", kKeyword},
      {"move", kKeyword},
      {"override", kKeyword},
      {"priv", kKeyword},
      {"pub", kKeyword},
      {"ref", kKeyword},
      {"static", kKeyword},
      {"struct", kKeyword},
      {"trait", kKeyword},
      {"true", kKeyword},
      {"type", kKeyword},
      {"typeof", kKeyword},
      {"unsafe", kKeyword},
      {"unsized", kKeyword},
      {"use", kKeyword},
      {"virtual", kKeyword},
      {"where", kKeyword},
      {"yield", kKeyword},
      {"", 0},
      {"union", 0},
      {"auto", 0},
      {"Self_", 0},
      {"selff", 0},
      {"overrides", 0},
      {"a", 0},
      {"zzz", 0},
      {"$crate", 0},
      {"Abstract", 0},
      {"r#type", 0},
  };
  // EXPECT rather than ASSERT lets the loop go on, so one run names every wrong word.
  for (const Case& c : cases) EXPECT_EQ(keyword_flags(c.word), c.flags) << c.word;
}

}  // namespace
}  // namespace quorvex::platform
