// The expression scanner: where one expression ends in each construct it reads, what it rejects,
// and chains long enough to show that it does not recurse.
#include "derive/scan_expr.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/parse/parse_stream.h"
#include "tests/test_support.h"

namespace quorvex::derive {

using platform::Delimiter;
using platform::ParseStream;
using platform::Spacing;
using platform::SpanId;
using platform::TokenStream;

namespace {

using testing::Source;

// "ok" and what the scan left unread, or the error described against the input.
std::string scan(const Source& source) {
  // The scan moves this stream forward, so afterwards its position marks the end of the expression
  // and the rest of the range is what a caller would still have to read.
  ParseStream input = ParseStream::over(source.tokens);
  platform::Status status = scan_expr(input);
  // On failure only the error is reported, not how far the scan had come.
  if (!status.ok()) return testing::describe(status.error(), source);
  // The remainder is printed in canonical form, so expected leftovers are spaced that way whatever
  // the input's spacing.
  std::string rest =
      testing::str(platform::to_string(source.tokens, input.position(), input.end()));
  return rest.empty() ? "ok" : "ok, left: " + rest;
}

// `expected` is the text `scan` returns: a plain `ok` means that the input was read to its last
// token, not merely that the scan succeeded.
struct Case {
  std::string input;
  std::string expected;
};

// Because a leftover would show in the result, these rows also prove that the scan does not stop
// early. In `x as u8 + 1` the type ends at `u8` and the expression goes on with `+ 1`; in `S { a:
// 1 }.a` it goes on after the braces.
TEST(ScanExprTest, ReadsOneExpressionUpToItsEnd) {
  const Case cases[] = {
      {"a + b", "ok"},
      {"a = b", "ok"},
      {"a += 1 << 2", "ok"},
      {"a >> b", "ok"},
      {"a >>= b >> c", "ok"},
      {"x.y.z()", "ok"},
      {"x?.len()", "ok"},
      {"x.await", "ok"},
      {"t.0", "ok"},
      {"t.0.1", "ok"},
      {"x.method::<u8>()", "ok"},
      {"Vec::<u8>::new()", "ok"},
      {"<T as Trait>::f(x)", "ok"},
      {"<[u8]>::len(&x)", "ok"},
      {"vec![1, 2]", "ok"},
      {"a != b", "ok"},
      {"S { a: 1 }", "ok"},
      {"S { a: 1 }.a", "ok"},
      {"x as u8 + 1", "ok"},
      {"x as u8 as i64", "ok"},
      {"&raw const x", "ok"},
      {"&raw mut x", "ok"},
      {"&mut x", "ok"},
      {"&&x", "ok"},
      {"-1", "ok"},
      {"-1.5e3", "ok"},
      {"*p", "ok"},
      {"!done", "ok"},
      {"..", "ok"},
      {"a..", "ok"},
      {"..=b", "ok"},
      {"a..b", "ok"},
      {"1..=2", "ok"},
      {"'c'", "ok"},
      {"b\"bytes\"", "ok"},
      {"true && false", "ok"},
      {"x[0] * (a, b).0", "ok"},
      {"[1; 3]", "ok"},
      {"_", "ok"},
      {"#[allow(unused_variables)] x", "ok"},
  };
  for (const Case& c : cases) {
    Source source(c.input);
    EXPECT_EQ(scan(source), c.expected) << c.input;
  }
}

// After a condition or a matched value a brace opens the body and not a struct literal: in `if S
// == T { 1 } else { 2 }` the block belongs to the `if`, not to `T`. In `if if a { b } else { c } {
// d }` the inner `if` takes the first two blocks and the outer one the last. A finished construct
// is still an operand, so `+ 1` or `.len()` may follow it.
TEST(ScanExprTest, TakesTheBlockOfIfMatchWhileAndForAsTheirBody) {
  const Case cases[] = {
      {"if a { b } else if c { d } else { e }", "ok"},
      {"if a { b } else { c } + 1", "ok"},
      {"if S == T { 1 } else { 2 }", "ok"},
      {"if let Some(x) = y { x } else { 0 }", "ok"},
      {"match x { _ => 1 }", "ok"},
      {"match x { _ => 1 }.len(), y", "ok, left: , y"},
      {"while n > 0 { n -= 1 }", "ok"},
      {"while let Some(x) = it.next() {}", "ok"},
      {"for i in 0..n { }", "ok"},
      {"for (a, b) in pairs.iter() {}", "ok"},
      {"if if a { b } else { c } { d }", "ok"},
      {"unsafe { f() }", "ok"},
      {"const { 1 }", "ok"},
      {"loop {}", "ok"},
  };
  for (const Case& c : cases) {
    Source source(c.input);
    EXPECT_EQ(scan(source), c.expected) << c.input;
  }
}

// A comma between closure parameters does not end the expression: `|a, b| a == b, c` is read up to
// the second comma. `return` and `break` may stand without a value, and a label after `break` or
// `continue` belongs to the keyword.
TEST(ScanExprTest, ReadsClosuresAndControlFlow) {
  const Case cases[] = {
      {"|x| x + 1", "ok"},
      {"|| 0", "ok"},
      {"move || 0", "ok"},
      {"async move { 1 }", "ok"},
      {"async { 1 }.await", "ok"},
      {"|a: u8| -> u8 { a }", "ok"},
      {"for<'a> |x: &'a u8| *x", "ok"},
      {"static move |x| x", "ok"},
      {"|a, b| a == b, c", "ok, left: , c"},
      {"'outer: loop { break 'outer 5 }", "ok"},
      {"return", "ok"},
      {"return, x", "ok, left: , x"},
      {"return x + 1", "ok"},
      {"yield x", "ok"},
      {"break", "ok"},
      {"break, x", "ok, left: , x"},
      {"break 'a", "ok"},
      {"continue", "ok"},
      {"continue 'a, x", "ok, left: , x"},
      // A value may begin with an operator; an operator that cannot begin one ends the `return`.
      {"return !x", "ok"},
      {"return -x, y", "ok, left: , y"},
      {"return *x", "ok"},
      {"return &x", "ok"},
      {"return |x| x", "ok"},
      {"return ..", "ok"},
      {"return ..x, y", "ok, left: , y"},
      {"return <T>::f()", "ok"},
      {"break ::a", "ok"},
      {"break ::a::b(), y", "ok, left: , y"},
      {"return != x", "ok"},
      {"return -= 1", "ok"},
      {"return *= 2", "ok"},
      {"return |= 2", "ok"},
      {"return &= 2", "ok"},
      {"return <= x", "ok"},
      {"return <<= 1", "ok"},
  };
  // For a row such as `return != x`, `ok` means that the bare `return` became the left operand of
  // `!=`. In `return !x` the same first character begins the returned value.
  for (const Case& c : cases) {
    Source source(c.input);
    EXPECT_EQ(scan(source), c.expected) << c.input;
  }
}

// Commas inside a delimited group are passed over with the group. Those in `f::<A, B>()` stand
// between plain `<` and `>` tokens, so they are passed only because the generic arguments are read
// as part of the path. `a.., b` shows that an open range needs no right operand before the comma.
TEST(ScanExprTest, StopsInFrontOfTheCommaThatEndsTheExpression) {
  const Case cases[] = {
      {"a, b", "ok, left: , b"},          {"f(a, b), c = 1", "ok, left: , c = 1"},
      {"S { a, b }, c", "ok, left: , c"}, {"x = if c { 1 } else { 2 }, y = 3", "ok, left: , y = 3"},
      {"a.., b", "ok, left: , b"},        {"f::<A, B>(), y", "ok, left: , y"},
  };
  for (const Case& c : cases) {
    Source source(c.input);
    EXPECT_EQ(scan(source), c.expected) << c.input;
  }
}

// An operand directly after a complete operand is an error, not an end with leftovers, so `a b`
// fails at `b`. The text after `@` is the token where the scan gave up, and it is empty when the
// input ran out. A comma ends nothing while a block is still owed: `match x, y` fails at it.
TEST(ScanExprTest, RejectsWhatNoRowReads) {
  const Case cases[] = {
      {"1 2", "unsupported expression @ 2"},
      {"a b", "unsupported expression @ b"},
      {"x. ,", "unsupported expression @ ,"},
      {"x.", "unexpected end of input, unsupported expression @ "},
      // A minus that ends the input is no negative literal.
      {"x.-", "unsupported expression @ -"},
      {"|x", "unexpected end of input, unsupported expression @ "},
      {"loop", "unexpected end of input, unsupported expression @ "},
      {"async x", "unsupported expression @ x"},
      // The construct's block never came, so the depth is still one at the end.
      {"if a", "unsupported expression @ "},
      {"match x, y", "unsupported expression @ ,"},
      {"for x in y", "unsupported expression @ "},
  };
  for (const Case& c : cases) {
    Source source(c.input);
    EXPECT_EQ(scan(source), c.expected) << c.input;
  }
}

TEST(ScanExprTest, PassesOnTheFailuresOfThePathAndTypeParsers) {
  // Their wording belongs to the syntax layer; what matters here is that the scan fails.
  for (std::string input : {"", ",", "x as", "x as ,", "x.f::<", "=", "a + ,"}) {
    Source source(input);
    ParseStream stream = ParseStream::over(source.tokens);
    // Empty input is a failure as well, since the scan needs at least one operand. A caller that
    // allows an absent expression has to check for it first.
    EXPECT_FALSE(scan_expr(stream).ok()) << input;
  }
}

// Builds `⟦1 2⟧ + x`, the first operand as an invisible group such as macro_rules makes of `$e`.
TokenStream invisible_operand_plus_x() {
  TokenStream tokens;
  // The group holds two literals on purpose: written openly, `1 2` is rejected, so the scan can
  // succeed only if it steps over the group without reading its contents.
  size_t group = tokens.open_group(Delimiter::None, SpanId{1}, SpanId{1}, SpanId{1});
  tokens.push_literal("1", SpanId{2});
  tokens.push_literal("2", SpanId{3});
  tokens.close_group(group);
  tokens.push_punct('+', Spacing::Alone, SpanId{4});
  tokens.push_ident("x", SpanId{5});
  return tokens;
}

TEST(ScanExprTest, TakesAnInvisibleGroupAsOneOperand) {
  TokenStream tokens = invisible_operand_plus_x();
  ParseStream input = ParseStream::over(tokens);
  EXPECT_TRUE(scan_expr(input).ok());
  // Success alone would not show that `+ x` was read, so the stream must be used up too.
  EXPECT_TRUE(input.is_empty());
}

TEST(ScanExprTest, LongChainsNeedNoRecursion) {
  // Each `!` is followed by another operand position, so a scanner that called itself for operands
  // would be 20,000 calls deep here.
  Source prefixes(std::string(20000, '!') + "x");
  EXPECT_EQ(scan(prefixes), "ok");
  std::string nested;
  // The 5,000 `if`s follow one another through `else` at one level of the token stream, so the
  // length of the chain is tested and not the nesting of groups. The final `{ c }` is the block of
  // the last `else`.
  for (int i = 0; i < 5000; ++i) nested += "if a { b } else ";
  Source chain(nested + "{ c }");
  EXPECT_EQ(scan(chain), "ok");
}

}  // namespace
}  // namespace quorvex::derive
