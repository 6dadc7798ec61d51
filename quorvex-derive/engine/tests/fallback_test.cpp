// A rejected item's answer: its compile error over the whole span range, then the stand-by error
// and `Display` implementations; input that is no item gets the error alone.
#include <gtest/gtest.h>

#include <string>

#include "derive/expand.h"
#include "derive/lib.h"
#include "platform/parse/syntax.h"
#include "tests/test_support.h"
#include "tests/token_checker.h"

namespace quorvex::derive {

using platform::Error;
using platform::SpanId;
using platform::TokenStream;

namespace {

using quorvex::testing::describe;
using quorvex::testing::print;
using quorvex::testing::Source;

constexpr std::string_view kAttrs =
    "# [ allow ( unused_qualifications ) ] # [ automatically_derived ] ";
// The body can stay unreachable because `compile_error!` beside it already stops the build. No
// trailing space here: this is the last piece of the expected text, and the comparison is exact.
constexpr std::string_view kFmt =
    "{ fn fmt ( & self , __formatter : & mut :: core :: fmt :: Formatter ) -> :: core :: fmt :: "
    "Result { :: core :: unreachable ! ( ) } }";

// The pieces are joined without separators, so a non-empty `impl_generics` must end in a space (`<
// T : Copy > `), while `ty` must not. `error_where` holds bare predicates, each closed by a comma,
// because the `where` is written here; `display_where` brings its own `where` or is empty.
std::string expected_fallback(std::string_view message, std::string_view impl_generics,
                              std::string_view ty, std::string_view error_where,
                              std::string_view display_where) {
  std::string out = ":: core :: compile_error ! { \"" + std::string(message) + "\" } ";
  // The `Debug` predicate is present even for an item without a where clause, so `Oops` alone
  // still gives `where for < 'workaround > Oops : ...`.
  out += std::string(kAttrs) + "impl " + std::string(impl_generics) +
         ":: quorvex :: __private :: Error for " + std::string(ty) + " where " +
         std::string(error_where) + "for < 'workaround > " + std::string(ty) +
         " : :: core :: fmt :: Debug , { } ";
  out += std::string(kAttrs) + "impl " + std::string(impl_generics) +
         ":: core :: fmt :: Display for " + std::string(ty) + " " + std::string(display_where) +
         std::string(kFmt);
  return out;
}

std::string fallback_of(const std::string& text) {
  Source source(text);
  auto parsed = platform::parse_derive_input(source.tokens);
  // A broken fixture comes back as text, so the caller's comparison fails and shows the parse
  // error.
  if (!parsed.ok()) return "fixture does not parse: " + describe(parsed.error(), source);
  return print(fallback(parsed.value(), Error::at(platform::kCallSite, "oops")));
}

TEST(Fallback, WithoutGenerics) {
  EXPECT_EQ(expected_fallback("oops", "", "Oops", "", ""), fallback_of("struct Oops;"));
}

TEST(Fallback, WithGenericsAndWhereClause) {
  // The default `= u8` must go, as Rust allows no defaults on impl parameters, and the bound
  // `Clone` stays out of the type's arguments. The user's predicate gains a comma only in the
  // `Error` impl, where another predicate follows it.
  EXPECT_EQ(expected_fallback("oops", "< 'a , T : Clone > ", "Oops < 'a , T >", "T : Send , ",
                              "where T : Send "),
            fallback_of("struct Oops<'a, T: Clone = u8> where T: Send { a: &'a T }"));
  // A trailing comma in the source is kept for `Display` and not doubled for `Error`. The const
  // parameter is passed as plain `N`.
  EXPECT_EQ(expected_fallback("oops", "< T , const N : usize > ", "Oops < T , N >",
                              "T : Send , T : Sync , ", "where T : Send , T : Sync , "),
            fallback_of("enum Oops<T, const N: usize> where T: Send, T: Sync, { A }"));
}

// The path carries the start of the range and the literal with its braces the end, so that the
// compiler underlines the whole range.
TEST(CompileError, SpansThePathAtTheStartAndTheMessageAtTheEnd) {
  TokenStream out;
  append_compile_error(out, Error::over({SpanId{3}, SpanId{7}}, "a \"quoted\" message"));
  EXPECT_EQ(":: core :: compile_error ! { \"a \\\"quoted\\\" message\" }", print(out));
  // Each `::` is two tokens, so the path and `!` fill 0 to 6 (2 + 1 + 2 + 1 + 1), the brace group
  // is 7 and the literal 8; the closing brace adds no token.
  ASSERT_EQ(9u, out.size());
  // Located there, but resolving at the call site: `::core` is the core crate in every edition.
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(platform::located_at(SpanId{3}), out[i].span) << i;
  EXPECT_EQ(platform::located_at(SpanId{7}), out[7].span);
  EXPECT_EQ(platform::located_at(SpanId{7}), out[7].open());
  EXPECT_EQ(platform::located_at(SpanId{7}), out[7].close());
  EXPECT_EQ(platform::located_at(SpanId{7}), out[8].span);
}

TEST(DeriveError, ReportsAUnionThenTheStandByImplementations) {
  Source source("union U<T: Copy> { a: T }");
  TokenStream out = derive_error(source.tokens).tokens;
  EXPECT_EQ(
      expected_fallback("union as errors are not supported", "< T : Copy > ", "U < T >", "", ""),
      print(out));
  EXPECT_EQ(std::nullopt, quorvex::testing::check_output(out, source.tokens));
  // The error covers the whole item, from its first token to its last.
  EXPECT_EQ("union", source.text_of(out[0].span));
  EXPECT_EQ("}", source.text_of(out[7].span));
}

TEST(DeriveError, ReportsAnInvalidModelThenTheStandByImplementations) {
  // This parses as an item and fails only as an error model, so its name is known and the stand-by
  // implementations can be written.
  Source source("#[source] struct Oops;");
  EXPECT_EQ(
      expected_fallback("not expected here; the #[source] attribute belongs on a specific field",
                        "", "Oops", "", ""),
      print(derive_error(source.tokens).tokens));
}

TEST(DeriveError, AValidItemYieldsItsImplementationsOnly) {
  Source source("#[error(\"x\")] struct Oops;");
  std::string out = print(derive_error(source.tokens).tokens);
  EXPECT_EQ(std::string::npos, out.find("compile_error")) << out;
  EXPECT_EQ(std::string::npos, out.find("unreachable")) << out;
  // Without this check, empty output would pass the two searches above.
  EXPECT_NE(std::string::npos, out.find(":: quorvex :: __private :: Error for Oops")) << out;
}

TEST(DeriveError, InputThatIsNoItemYieldsOnlyTheParsersError) {
  Source source("fn main() {}");
  std::string out = print(derive_error(source.tokens).tokens);
  // Position 0 means the output begins with the error; the parser's wording is left open.
  EXPECT_EQ(0u, out.find(":: core :: compile_error ! {")) << out;
  EXPECT_EQ(std::string::npos, out.find("impl")) << out;
}

}  // namespace
}  // namespace quorvex::derive
