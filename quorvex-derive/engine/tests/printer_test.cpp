// The canonical text: invisible groups, joint punctuation, raw identifiers and literals, ranges of
// trees, and the same text whatever the spacing and spans.
#include "platform/quote/printer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/quote/quote.h"
#include "tests/test_support.h"

namespace quorvex::platform {
namespace {

using testing::print;

// Streams that the lexer cannot produce: invisible groups, and joint punctuation before tokens
// that are not punctuation (as the bridge may hand them over).
TEST(Printer, InvisibleGroupsPrintTheirContentsAlone) {
  TokenStream tokens;
  tokens.push_ident("Vec", SpanId{0});
  tokens.push_punct('<', Spacing::Alone, SpanId{0});
  // Two invisible groups are open at once here, and the printer must drop both pairs of delimiters
  // without dropping `T`.
  size_t outer = tokens.open_group(Delimiter::None, SpanId{0}, SpanId{0}, SpanId{0});
  size_t inner = tokens.open_group(Delimiter::None, SpanId{0}, SpanId{0}, SpanId{0});
  tokens.push_ident("T", SpanId{0});
  tokens.close_group(inner);
  // An empty invisible group must not leave a second space behind, so `T` and `>` stay one space
  // apart in the expected text.
  size_t empty = tokens.open_group(Delimiter::None, SpanId{0}, SpanId{0}, SpanId{0});
  tokens.close_group(empty);
  tokens.close_group(outer);
  tokens.push_punct('>', Spacing::Alone, SpanId{0});
  EXPECT_EQ(print(tokens), "Vec < T >");
}

// Joint spacing drops the space after a mark whatever comes next: a bracket in `#[`, an identifier
// in `'a`, a literal in `-1`. The last `.` is joint too, but nothing follows it, so it ends the
// text like any other token.
TEST(Printer, JointPunctuationIsFollowedDirectly) {
  TokenStream tokens;
  tokens.push_punct('#', Spacing::Joint, SpanId{0});
  size_t group = tokens.open_group(Delimiter::Bracket, SpanId{0}, SpanId{0}, SpanId{0});
  tokens.push_punct('\'', Spacing::Joint, SpanId{0});
  tokens.push_ident("a", SpanId{0});
  tokens.push_punct('-', Spacing::Joint, SpanId{0});
  tokens.push_literal("1", SpanId{0});
  tokens.close_group(group);
  tokens.push_punct('.', Spacing::Joint, SpanId{0});
  EXPECT_EQ(print(tokens), "#[ 'a -1 ] .");
}

// Rawness is a flag beside the text: both identifiers are pushed as `type`, and only the flagged
// one gains `r#`. Literals carry their whole spelling, with quotes, hashes, underscores and
// suffix, and are printed unchanged.
TEST(Printer, RawIdentifiersAndLiteralsAsSpelled) {
  TokenStream tokens;
  tokens.push_ident("type", SpanId{0}, /*raw=*/true);
  tokens.push_ident("type", SpanId{0});
  tokens.push_literal(R"(r#"a b"#)", SpanId{0});
  tokens.push_literal("1_000u64", SpanId{0});
  EXPECT_EQ(print(tokens), R"(r#type type r#"a b"# 1_000u64)");
}

// The canonical text is independent of the input's spacing, comments and spans.
TEST(Printer, SameTokensPrintTheSame) {
  static constexpr const char* kSpellings[][2] = {
      {"Vec<Box<dyn Error + Send>>", "Vec < Box < dyn   Error+Send >>"},
      {"fn f(&self)->Result{}", "fn f ( & self ) -> Result { }"},
      {"a::b::<c>", "a :: /* c */ b ::< c >"},
      {"&'a mut T", "& 'a\nmut\tT"},
  };
  // The two printings are compared with each other and not with a fixed text, so a change that
  // alters both alike passes here and has to be caught by the other tests.
  for (const auto& pair : kSpellings) {
    testing::Source first(pair[0]);
    testing::Source second(pair[1]);
    EXPECT_EQ(print(first.tokens), print(second.tokens)) << pair[0] << " vs " << pair[1];
  }
}

TEST(Printer, PrintsARangeOfWholeTrees) {
  // The bounds are half-open indices into the flat records, where a group is one record followed
  // by its contents and has none for its closing delimiter. Here `a` is 0, `(` 1, `b` 2, `[` 3,
  // `c` 4 and `d` 5, so 1 to 5 spans the whole parenthesised tree and both closers are printed at
  // its end.
  testing::Source source("a (b [c]) d");
  EXPECT_EQ(to_string(source.tokens, 1, 5), "( b [ c ] )");
  EXPECT_EQ(to_string(source.tokens, 3, 5), "[ c ]");
  EXPECT_EQ(to_string(source.tokens, 5, 6), "d");
  EXPECT_EQ(to_string(source.tokens, 2, 2), "");
}

TEST(Printer, NestsFarDeeperThanTheCallStack) {
  constexpr size_t kDepth = 100'000;
  TokenStream tokens;
  std::vector<size_t> groups;
  for (size_t i = 0; i < kDepth; ++i) {
    // Even levels are braces and odd ones invisible, so the 100,000 levels print as 50,000 pairs
    // of braces around `x`.
    groups.push_back(tokens.open_group(i % 2 ? Delimiter::None : Delimiter::Brace, SpanId{0},
                                       SpanId{0}, SpanId{0}));
  }
  tokens.push_ident("x", SpanId{0});
  // Groups are closed innermost first, by the handles their opening returned.
  for (; !groups.empty(); groups.pop_back()) tokens.close_group(groups.back());
  std::string expected;
  for (size_t i = 0; i < kDepth / 2; ++i) expected += "{ ";
  expected += "x";
  for (size_t i = 0; i < kDepth / 2; ++i) expected += " }";
  EXPECT_EQ(print(tokens), expected);
}

}  // namespace
}  // namespace quorvex::platform
