// Templates: how they read, their placeholders and fragments, where their tokens point and resolve,
// generated names and strings, and the misuse that stops a test build.
#include "platform/quote/quote.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace quorvex::platform {
namespace {

using testing::print;
using testing::Source;

TEST(Quote, TemplatesPrintAsTheyRead) {
  struct Case {
    const char* tmpl;
    const char* canonical;
  };
  static constexpr Case kCases[] = {
      {"", ""},
      {"struct   A ;", "struct A ;"},
      {"::core::fmt::Display", ":: core :: fmt :: Display"},
      {"fn f(&self) -> ::core::fmt::Result {}", "fn f ( & self ) -> :: core :: fmt :: Result { }"},
      {"match x { A => 1, B { .. } => 2 }", "match x { A => 1 , B { .. } => 2 }"},
      {"for<'workaround> T: 'static + '_request", "for < 'workaround > T : 'static + '_request"},
      {"#[allow(unused_qualifications)] #[automatically_derived]",
       "# [ allow ( unused_qualifications ) ] # [ automatically_derived ]"},
      {"request.provide_ref::<std::backtrace::Backtrace>(x)",
       "request . provide_ref :: < std :: backtrace :: Backtrace > ( x )"},
      // Only the four pairs join; any other run of punctuation stands alone.
      {"a += b != c <= d && e ..= f", "a + = b ! = c < = d & & e .. = f"},
      {"::core::unreachable!()", ":: core :: unreachable ! ( )"},
      {"[_0, _1]", "[ _0 , _1 ]"},
      {"0", "0"},
  };
  for (const auto& c : kCases) EXPECT_EQ(print(quote(c.tmpl)), c.canonical) << c.tmpl;
}

TEST(Quote, JoinedPunctuationIsJointThenAlone) {
  TokenStream tokens = quote(":: -> => .. : .");
  ASSERT_EQ(tokens.size(), 10u);
  for (size_t i = 0; i < 8; i += 2) {
    EXPECT_EQ(tokens[i].spacing(), Spacing::Joint) << i;
    EXPECT_EQ(tokens[i + 1].spacing(), Spacing::Alone) << i;
  }
  EXPECT_EQ(tokens[8].spacing(), Spacing::Alone);
  EXPECT_EQ(tokens[9].spacing(), Spacing::Alone);

  TokenStream lifetime = quote("'a");
  ASSERT_EQ(lifetime.size(), 2u);
  EXPECT_TRUE(lifetime[0].is_joint());
  EXPECT_TRUE(lifetime[1].is_ident("a"));
}

TEST(Quote, PlaceholdersTakeTheFragmentsInOrder) {
  Source ty("Wrapper");
  Source generics("<T, 'a>");
  Source empty("");
  TokenStream out = quote("impl #impl_generics Display for #ty #ty_generics #where {}",
                          {generics.tokens, ty.tokens, generics.tokens, empty.tokens});
  EXPECT_EQ(print(out), "impl < T , 'a > Display for Wrapper < T , 'a > { }");

  // A fragment joins what a joint template punctuation precedes, and `#[` is no placeholder.
  Source path("core");
  EXPECT_EQ(print(quote("::#path::fmt #[doc] #x", {path.tokens, path.tokens})),
            ":: core :: fmt # [ doc ] core");
  // Placeholders inside groups.
  EXPECT_EQ(print(quote("f(#a, [#b])", {ty.tokens, generics.tokens})),
            "f ( Wrapper , [ < T , 'a > ] )");
}

// A writer runs where its placeholder stands, inside the groups the template has open there, and
// the groups around it close after what it wrote.
TEST(Quote, WrittenFragmentsWriteAtTheirPlaceholder) {
  Source ty("Wrapper");
  Source a("A");
  Source b("B");
  auto arms = [&](TokenStream& out) {
    for (const Source* name : {&a, &b}) quote(out, "#[cfg(x)] #name => {},", {name->tokens});
  };
  TokenStream out =
      quote("match #ty { #arms } #ty", {ty.tokens, Fragment::written_by(arms), ty.tokens});
  EXPECT_EQ(print(out),
            "match Wrapper { # [ cfg ( x ) ] A => { } , # [ cfg ( x ) ] B => { } , } Wrapper");
  ASSERT_TRUE(out[2].is_group(Delimiter::Brace));
  EXPECT_EQ(out.tree_end(2), out.size() - 1);
}

// Template tokens take the location of the span they are placed at and resolve at the call site;
// a fragment copied from the input keeps its span whole.
TEST(Quote, TemplateTokensAreLocatedAtTheGivenSpanAndFragmentsKeepTheirs) {
  Source field("inner");
  const SpanId field_span = field.tokens[0].span;
  constexpr SpanId kAttr{77};

  for (SpanId span : {kCallSite, kAttr}) {
    TokenStream out = quote_spanned(span, "{ #member: 'a (x) }", {field.tokens});
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[0].span, located_at(span));
    EXPECT_EQ(out[0].open(), located_at(span));
    EXPECT_EQ(out[0].close(), located_at(span));
    EXPECT_EQ(out[1].span, field_span);
    EXPECT_EQ(out[1].origin, TokenIndex{0}) << "a fragment copies its records, origins included";
    for (size_t i = 2; i < out.size(); ++i) EXPECT_EQ(out[i].span, located_at(span)) << i;
    for (size_t i = 2; i < out.size(); ++i) EXPECT_EQ(out[i].origin, kNotFromInput) << i;
  }

  TokenStream out = quote("x");
  EXPECT_EQ(out[0].span, kCallSite);
}

// `self` must resolve to the generated method's receiver wherever the template is placed, and so
// must every other name of the generated code (`::core` included, which edition 2015 would read as
// a path in the user's crate).
TEST(Quote, TemplateWordsKeepTheLocationButResolveAtTheCallSite) {
  TokenStream out = quote_spanned(SpanId{9}, "self.inner ::core");
  for (const Token& token : out.tokens()) {
    EXPECT_EQ(token.span, located_at(SpanId{9})) << token.text;
    EXPECT_EQ(location_of(token.span), SpanId{9}) << token.text;
  }
  EXPECT_EQ(quote("self")[0].span, kCallSite);
}

TEST(Quote, AppendsToAStream) {
  TokenStream out = quote("a");
  quote(out, "(b)");
  quote_spanned(out, SpanId{5}, "c");
  EXPECT_EQ(print(out), "a ( b ) c");
  EXPECT_EQ(out[0].size, 1u);
  EXPECT_EQ(out[1].size, 2u);
  EXPECT_EQ(out[3].span, located_at(SpanId{5}));
}

TEST(Quote, FragmentTextsOutliveTheirStream) {
  TokenStream out;
  {
    TokenStream generated;
    generated.push_ident(concat("_", std::to_string(12)), SpanId{3});
    push_string(generated, "msg", SpanId{3});
    quote(out, "let #name = #value;", {generated, generated});
  }
  EXPECT_EQ(print(out), R"(let _12 "msg" = _12 "msg" ;)");
}

TEST(Quote, GeneratedLeaves) {
  TokenStream out;
  push_generated_ident(out, "_0", SpanId{4});
  push_integer(out, 0, SpanId{5});
  push_integer(out, 4294967295u, SpanId{5});
  push_integer(out, UINT64_MAX, SpanId{5});
  EXPECT_EQ(print(out), "_0 0 4294967295 18446744073709551615");
  EXPECT_TRUE(out[0].is_ident("_0"));
  EXPECT_EQ(out[0].span, located_at(SpanId{4}));
  EXPECT_TRUE(out[1].is_literal());
  EXPECT_EQ(out[1].span, located_at(SpanId{5}));
}

// A generated name is read in the derive's own edition, where the words that edition 2015 still
// takes as names are keywords: a field `async` of a 2015 crate is bound as `r#async`.
TEST(Quote, GeneratedNamesAreRawWhereTheDerivesEditionReservesThem) {
  struct Case {
    std::string_view text;
    bool raw;
    const char* printed;
  };
  const Case kCases[] = {
      {"code", false, "code"}, {"async", false, "r#async"}, {"await", false, "r#await"},
      {"dyn", false, "r#dyn"}, {"try", false, "r#try"},     {"gen", false, "gen"},
      {"type", false, "type"}, {"type", true, "r#type"},    {"union", false, "union"},
  };
  for (const Case& c : kCases) {
    TokenStream out;
    push_generated_ident(out, c.text, SpanId{3}, c.raw);
    EXPECT_EQ(print(out), c.printed);
    EXPECT_EQ(out[0].span, located_at(SpanId{3})) << c.text;
  }
}

TEST(Quote, StringsAreEscapedAsTheCompilerEscapesThem) {
  struct Case {
    std::string value;
    const char* literal;
  };
  const Case kCases[] = {
      {"", R"("")"},
      {"plain text {x} {{}}", R"("plain text {x} {{}}")"},
      {R"(say "hi" \ it's)", R"("say \"hi\" \\ it's")"},
      {"tab\tnew\nline\rnul", R"("tab\tnew\nline\rnul")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"é 名 😀", R"("é 名 😀")"},
      {"\u00ad\u200b\u2028\ufeff", R"("\u{ad}\u{200b}\u{2028}\u{feff}")"},
      // Direction controls reorder the text around them as it is displayed, so a raw one would
      // make the literal read otherwise than it is (the compiler denies them in literals).
      {"\u2066isolated\u2069 \u2067\u2068", R"("\u{2066}isolated\u{2069} \u{2067}\u{2068}")"},
      {"\u202a\u202b\u202c\u202d\u202e", R"("\u{202a}\u{202b}\u{202c}\u{202d}\u{202e}")"},
      {"\u200e\u200f\u061c", R"("\u{200e}\u{200f}\u{61c}")"},
      // Other format characters print as nothing, as `char::escape_debug` knows.
      {"\u0600\u06dd\u180e\u2060\u2064\ufff9\U000110bd\U000e0001",
       R"("\u{600}\u{6dd}\u{180e}\u{2060}\u{2064}\u{fff9}\u{110bd}\u{e0001}")"},
      // Not UTF-8: a string literal cannot hold these bytes.
      {"a\xff\xc3", R"("a\u{fffd}\u{fffd}")"},
      {"\xed\xa0\x80", R"("\u{fffd}\u{fffd}\u{fffd}")"},
  };
  for (const auto& c : kCases) {
    TokenStream out;
    push_string(out, c.value, SpanId{9});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].text, c.literal) << c.value;
    EXPECT_EQ(out[0].span, located_at(SpanId{9}));
    // What is written must read back as exactly one literal.
    Source reread(std::string(out[0].text));
    ASSERT_EQ(reread.tokens.size(), 1u) << c.literal;
    EXPECT_TRUE(reread.tokens[0].is_literal());
  }
}

TEST(QuoteDeathTest, MisusedTemplatesFailLoudly) {
#ifdef NDEBUG
  GTEST_SKIP() << "template faults stop the engine only in builds with assertions";
#else
  Source fragment("x");
  EXPECT_DEATH(quote("#a #b", {fragment.tokens}), "more placeholders than fragments");
  EXPECT_DEATH(quote("a", {fragment.tokens}), "more fragments than placeholders");
  EXPECT_DEATH(quote("f(a"), "unclosed group");
  EXPECT_DEATH(quote("f(a]"), "unbalanced delimiter");
  EXPECT_DEATH(quote("a)"), "unbalanced delimiter");
  EXPECT_DEATH(quote("\"text\""), "character that is no token");
#endif
}

}  // namespace
}  // namespace quorvex::platform
