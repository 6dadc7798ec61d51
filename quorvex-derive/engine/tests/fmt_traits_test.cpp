// The formatting traits' paths, and the set of field traits: ordered by position, then trait,
// and built in n log n whatever order its entries come in.
#include "derive/fmt_traits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/move.h"
#include "platform/base/sort.h"
#include "tests/test_support.h"

namespace quorvex::derive {

using platform::FieldPosition;
using platform::move;
using platform::TokenStream;

namespace {

using quorvex::testing::print;

TEST(TraitRender, EveryTraitRendersItsPath) {
  const std::pair<Trait, std::string> cases[] = {
      {Trait::Debug, ":: core :: fmt :: Debug"},
      {Trait::Display, ":: core :: fmt :: Display"},
      {Trait::Octal, ":: core :: fmt :: Octal"},
      {Trait::LowerHex, ":: core :: fmt :: LowerHex"},
      {Trait::UpperHex, ":: core :: fmt :: UpperHex"},
      {Trait::Pointer, ":: core :: fmt :: Pointer"},
      {Trait::Binary, ":: core :: fmt :: Binary"},
      {Trait::LowerExp, ":: core :: fmt :: LowerExp"},
      {Trait::UpperExp, ":: core :: fmt :: UpperExp"},
  };
  for (const auto& [trait, expected] : cases) {
    TokenStream rendered = trait_tokens(trait);
    EXPECT_EQ(expected, print(rendered));
    for (const platform::Token& token : rendered.tokens()) {
      EXPECT_EQ(platform::kCallSite, token.span) << expected;
    }
  }
}

TEST(TraitRender, FieldTraitsOrderByPositionThenTrait) {
  FieldTraits set;
  set.insert({{1}, Trait::Debug});
  set.insert({{0}, Trait::UpperExp});
  set.insert({{2}, Trait::Display});
  set.insert({{2}, Trait::Display});
  set.insert({{0}, Trait::Debug});
  const FieldTrait expected[] = {
      {{0}, Trait::Debug}, {{0}, Trait::UpperExp}, {{1}, Trait::Debug}, {{2}, Trait::Display}};
  EXPECT_TRUE(std::equal(set.begin(), set.end(), std::begin(expected), std::end(expected)));
}

// The comparisons that sorting `n` keys met last first, each twice, takes: the references of a
// message that names many fields in reverse order of declaration, which a display's set of field
// traits is built from in one sort.
size_t comparisons_to_sort_reversed(uint32_t n) {
  std::vector<uint32_t> keys;
  for (uint32_t key = n; key-- > 0;) {
    keys.push_back(key);
    keys.push_back(key);
  }
  size_t comparisons = 0;
  platform::sort(keys.data(), keys.data() + keys.size(), [&](uint32_t a, uint32_t b) {
    ++comparisons;
    return a < b;
  });
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  return comparisons;
}

TEST(TraitRender, FieldTraitsAreBuiltInNLogNWhateverTheOrder) {
  constexpr uint32_t kKeys = 1 << 12;
  size_t once = comparisons_to_sort_reversed(kKeys);
  size_t twice = comparisons_to_sort_reversed(2 * kKeys);
  // Twice the keys take a little over twice the work in n log n; a quadratic sort, or inserting
  // one at a time into the sorted array, would take four times as much.
  EXPECT_LT(twice, 3 * once) << once << " then " << twice;

  platform::Vec<FieldTrait> reversed;
  for (uint32_t position = 3; position-- > 0;) {
    reversed.push_back({FieldPosition{position}, Trait::Debug});
    reversed.push_back({FieldPosition{position}, Trait::Display});
    reversed.push_back({FieldPosition{position}, Trait::Debug});
  }
  FieldTraits traits(move(reversed));
  const FieldTrait expected[] = {{{0}, Trait::Debug}, {{0}, Trait::Display},
                                 {{1}, Trait::Debug}, {{1}, Trait::Display},
                                 {{2}, Trait::Debug}, {{2}, Trait::Display}};
  EXPECT_TRUE(std::equal(traits.begin(), traits.end(), std::begin(expected), std::end(expected)));
}

}  // namespace
}  // namespace quorvex::derive
