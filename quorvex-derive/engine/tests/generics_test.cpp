// Inferred bounds: the where clause they extend, their rendering and order, and one key for a type
// whether the model or a generator wrote it.
#include "derive/generics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/parse/syntax.h"
#include "platform/quote/quote.h"
#include "tests/test_support.h"

namespace quorvex::derive {

using platform::TokenStream;

namespace {

using quorvex::testing::print;
using Parsed = quorvex::testing::ParsedItem;

struct Case {
  std::string item;
  // (type, bound) pairs, each written as a template.
  std::vector<std::pair<std::string_view, std::string_view>> inserted;
  std::string expected;
};

TEST(InferredBounds, AugmentsTheItemsWhereClause) {
  const Case cases[] = {
      {"struct S<T>(T);", {}, ""},
      {"struct S<T>(T) where T: Clone;", {}, "where T : Clone"},
      {"struct S<T>(T) where T: Clone,;", {}, "where T : Clone ,"},
      {"struct S<T>(T) where;", {}, ""},
      {"struct S<T>(T);", {{"T", "A"}}, "where T : A"},
      {"struct S<T>(T);", {{"T", "A"}, {"T", "B"}}, "where T : A + B"},
      {"struct S<T>(T);", {{"T", "A"}, {"T", "A"}}, "where T : A"},
      {"struct S<T, U>(T, U);",
       {{"U", "A"}, {"T", "B"}, {"U", "C"}, {"T", "B"}},
       "where U : A + C , T : B"},
      {"struct S<T, U>(T, U) where T: Clone;", {{"U", "A"}}, "where T : Clone , U : A"},
      {"struct S<T, U>(T, U) where T: Clone,;", {{"U", "A"}}, "where T : Clone , U : A"},
      {"struct S<T, U>(T, U) where T: Clone, U: Copy;",
       {{"U", "A"}},
       "where T : Clone , U : Copy , U : A"},
      {"struct S<T>(T) where;", {{"T", "A"}}, "where T : A"},
      // Compared by printed text: spacing and spans never make two keys.
      {"struct S<T>(T);", {{"Vec<T>", "A"}, {"Vec < T >", "B"}}, "where Vec < T > : A + B"},
      {"struct S<T>(T);",
       {{"Self", "std::error::Error + 'static"}},
       "where Self : std :: error :: Error + 'static"},
  };
  for (const Case& c : cases) {
    Parsed parsed(c.item);
    InferredBounds bounds;
    for (const auto& [type, bound] : c.inserted) {
      bounds.insert(platform::quote(type), platform::quote(bound));
    }
    EXPECT_EQ(c.expected, print(bounds.augment_where_clause(parsed.item))) << c.item;
    // Asking twice gives the same clause: neither the collector nor the item changes.
    EXPECT_EQ(c.expected, print(bounds.augment_where_clause(parsed.item))) << c.item;
  }
}

TEST(InferredBounds, RendersTraitsAndKeepsTheirOrder) {
  Parsed parsed("struct S<T>(T);");
  InferredBounds bounds;
  bounds.insert(platform::quote("T"), Trait::Debug);
  bounds.insert(platform::quote("T"), Trait::Display);
  bounds.insert(platform::quote("T"), Trait::Debug);
  EXPECT_EQ("where T : :: core :: fmt :: Debug + :: core :: fmt :: Display",
            print(bounds.augment_where_clause(parsed.item)));
}

// A field's type from the model and the same tokens written by a generator are one bounded type.
TEST(InferredBounds, ModelTypesAndTemplatesShareKeys) {
  Parsed parsed("struct S<T> where T: Clone { field: Vec< T > }");
  const platform::Type& field_type = parsed.item.fields.fields[0].type;
  InferredBounds bounds;
  bounds.insert(platform::tokens_of(parsed.source.tokens, field_type.range), Trait::Debug);
  bounds.insert(platform::quote("Vec<T>"), Trait::Display);
  TokenStream clause = bounds.augment_where_clause(parsed.item);
  EXPECT_EQ("where T : Clone , Vec < T > : :: core :: fmt :: Debug + :: core :: fmt :: Display",
            print(clause));
  // The item's own tokens keep their spans; the first insertion's type tokens are the ones kept.
  EXPECT_EQ("where", parsed.source.text_of(clause[0].span));
  EXPECT_EQ("Vec", parsed.source.text_of(clause[5].span));
}

}  // namespace
}  // namespace quorvex::derive
