// The helper attributes read from an item: what each yields, every malformed or repeated form's
// diagnostic, member shorthand in a display's arguments, and a display rendered.
#include "derive/attr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/sort.h"
#include "platform/parse/syntax.h"
#include "tests/test_support.h"

namespace quorvex::derive {

using platform::Attribute;
using platform::FieldPosition;
using platform::move;
using platform::Result;
using platform::TokenStream;

namespace {

using quorvex::testing::describe;
using quorvex::testing::print;
using quorvex::testing::Source;

// `ATTRS struct S;`, parsed, with the helper attributes of the item collected.
struct Collected : testing::ParsedItem {
  explicit Collected(const std::string& attrs) : ParsedItem(attrs + "\nstruct S;") {
    if (parsed) {
      result.emplace(testing::built<Attrs>(
          [&](Attrs& out) { return read_attributes(source.tokens, item.attrs, out); }));
    }
  }

  std::optional<Result<Attrs>> result;

  // `display LITERAL ARGUMENTS (formatting); source @ TEXT; ...; span @ TEXT`, or the error.
  std::string summary() const {
    if (!result) return "<no result>";
    if (!result->ok()) return describe(result->error(), source);
    const Attrs& attrs = result->value();
    std::string out;
    auto add = [&](std::string part) { out += (out.empty() ? "" : "; ") + part; };
    if (attrs.display) add(summary(*attrs.display));
    auto add_attribute = [&](std::string_view name, const Attribute* attribute) {
      if (attribute) add(std::string(name) + " @ " + text_of(*attribute));
    };
    add_attribute("source", attrs.source);
    add_attribute("backtrace", attrs.backtrace);
    add_attribute("from", attrs.from);
    if (attrs.transparent) add("transparent @ " + text_of(*attrs.transparent->attribute));
    if (auto span = attrs.span()) add("span @ " + source.text_of(*span));
    return out;
  }

  std::string summary(const Display& display) const {
    std::string out = "display " + print(display.format_literal);
    if (!display.arguments.empty()) out += " " + print(display.arguments);
    if (display.needs_formatting) out += " (formatting)";
    if (display.attribute != nullptr) out += " @ " + text_of(*display.attribute);
    return out;
  }

  std::string text_of(const Attribute& attribute) const {
    return source.text_of(whole_attribute(source.tokens, attribute));
  }
};

struct Case {
  std::string attrs;
  std::string expected;
};

TEST(ReadAttributes, CollectsHelperAttributes) {
  const Case cases[] = {
      {"", ""},
      {"/// docs\n#[doc = \"x\"] #[a::error(y)] #[serde(from = \"x\")] #[derive(Debug)]", ""},
      {"#[error(\"x\")]", "display \"x\" @ #[error(\"x\")]; span @ \"x\""},
      {"#[error(\"x\",)]", "display \"x\" @ #[error(\"x\",)]; span @ \"x\""},
      {"#[error(\"x\", a)]", "display \"x\" , a (formatting) @ #[error(\"x\", a)]; span @ \"x\""},
      {"#[error(r#\"x\"#)]", "display r#\"x\"# @ #[error(r#\"x\"#)]; span @ r#\"x\"#"},
      {"#[error[\"x\"]]", "display \"x\" @ #[error[\"x\"]]; span @ \"x\""},
      {"#[error{\"x\"}]", "display \"x\" @ #[error{\"x\"}]; span @ \"x\""},
      {"#[error(transparent)]", "transparent @ #[error(transparent)]; span @ transparent"},
      // Both kinds on one node are accepted here; validation reports the conflict. The literal
      // wins the span.
      {"#[error(transparent)] #[error(\"x\")]",
       "display \"x\" @ #[error(\"x\")]; transparent @ #[error(transparent)]; span @ \"x\""},
      {"#[source] #[backtrace] #[from]",
       "source @ #[source]; backtrace @ #[backtrace]; from @ #[from]"},
      // Arguments or a value make `from` another derive's attribute: skipped, never a duplicate.
      {"#[from(forward)] #[from = \"x\"] #[from(y)]", ""},
      {"#[from(forward)] #[from ] #[from = \"x\"]", "from @ #[from ]"},
  };
  for (const Case& c : cases) {
    Collected collected(c.attrs);
    EXPECT_EQ(c.expected, collected.summary()) << c.attrs;
  }
}

TEST(ReadAttributes, ReportsMalformedAndRepeatedAttributes) {
  const Case cases[] = {
      {"#[source(x)]", "unexpected token in attribute @ ("},
      {"#[source = x]", "unexpected token in attribute @ ="},
      {"#[backtrace[x]]", "unexpected token in attribute @ ["},
      {"#[backtrace = 1]", "unexpected token in attribute @ ="},
      {"#[source] #[source ]", "duplicate #[source] attribute @ #[source ]"},
      {"#[backtrace] #[backtrace ]", "duplicate #[backtrace] attribute @ #[backtrace ]"},
      {"#[from] #[from ]", "duplicate #[from] attribute @ #[from ]"},
      {"#[error]", "expected attribute arguments in parentheses: #[error(...)] @ error"},
      {"#[error = \"x\"]", "expected parentheses: #[error(...)] @ ="},
      {"#[error()]", "unexpected end of input, expected string literal or `transparent` @ )"},
      {"#[error{}]", "unexpected end of input, expected string literal or `transparent` @ }"},
      {"#[error(x)]", "expected string literal or `transparent` @ x"},
      {"#[error((\"x\"))]", "expected string literal or `transparent` @ ("},
      {"#[error(r#transparent)]", "expected string literal or `transparent` @ r#transparent"},
      {"#[error(b\"x\")]", "expected string literal or `transparent` @ b\"x\""},
      {"#[error(1)]", "expected string literal or `transparent` @ 1"},
      {"#[error(transparent, \"x\")]", "unexpected token @ ,"},
      {"#[error(transparent x)]", "unexpected token @ x"},
      {"#[error(transparent)] #[error(transparent )]",
       "duplicate #[error(transparent)] attribute @ #[error(transparent )]"},
      // The duplicate is found before the left-over tokens are looked at.
      {"#[error(transparent)] #[error(transparent, x)]",
       "duplicate #[error(transparent)] attribute @ #[error(transparent, x)]"},
      {"#[error(\"a\")] #[error(\"b\")]",
       "only one #[error(...)] attribute is allowed @ #[error(\"b\")]"},
      // Malformed arguments of a second display are reported instead of the duplicate.
      {"#[error(\"a\")] #[error(\"b\", .0u8)]", "expected unsuffixed integer @ 0u8"},
      {"#[error(\"{}\", .0u8)]", "expected unsuffixed integer @ 0u8"},
      {"#[error(\"{}\", (x, [.1i64]))]", "expected unsuffixed integer @ 1i64"},
      {"#[error(\"{}\", .4294967296)]", "number too large to fit in target type @ 4294967296"},
      // The first malformed attribute of the node ends the collection.
      {"#[source(x)] #[error]", "unexpected token in attribute @ ("},
      {"#[error] #[source(x)]",
       "expected attribute arguments in parentheses: #[error(...)] @ error"},
  };
  for (const Case& c : cases) {
    Collected collected(c.attrs);
    EXPECT_EQ(c.expected, collected.summary()) << c.attrs;
  }
}

// The arguments after the format literal, as `rewrite_member_shorthand` rewrites them.
TEST(ReadAttributes, RewritesMemberShorthandInArguments) {
  const Case cases[] = {
      {".name", ", name"},
      {".r#type", ", r#type"},
      {".0", ", _0"},
      {".4294967295", ", _4294967295"},
      {".0.1", ", _0 . 1"},
      {"(.0 + .1)", ", ( _0 + _1 )"},
      // An index in any base names the field of its value.
      {".0x1, .0b1, .0o1, .0xF, .0x1_0", ", _1 , _1 , _1 , _15 , _16"},
      {"[.a, .b] {.c}", ", [ a , b ] { c }"},
      {"a.b", ", a . b"},
      {"a.0", ", a . 0"},
      // The operator stays joined as the user wrote it, now to the name.
      {"x == .a, !.b, -.c", ", x == a , !b , -c"},
      {"if .a { .b } else { .c }", ", if a { b } else { c }"},
      {"f(.a).b", ", f ( a ) . b"},
      {"return .a, break .b, match .c {}", ", return a , break b , match c { }"},
      // Not shorthand: keywords are not field names, and a float that is not two plain indices
      // leaves its dot alone.
      {".self", ", . self"},
      {".Self", ", . Self"},
      {".0.1f32", ", . 0.1f32"},
      {".1e3", ", . 1e3"},
      {".0f32", ", . 0f32"},
      {".0f64", ", . 0f64"},
      {".1_f64", ", . 1_f64"},
      {".0_f32", ", . 0_f32"},
      {".b'a'", ", . b'a'"},
      {"x..y", ", x .. y"},
      {"a = .b", ", a = b"},
      // A dot that nothing follows is left for the compiler to report.
      {"x + .", ", x + ."},
      {"(.)", ", ( . )"},
  };
  for (const Case& c : cases) {
    Collected collected("#[error(\"{}\", " + c.attrs + ")]");
    ASSERT_TRUE(collected.result && collected.result->ok())
        << c.attrs << ": " << collected.summary();
    const Display& display = *collected.result->value().display;
    EXPECT_EQ(c.expected, print(display.arguments)) << c.attrs;
    EXPECT_TRUE(display.needs_formatting) << c.attrs;
  }
}

// Rewritten tokens point where the user wrote the member, so that the compiler's complaints about
// a field land on the shorthand.
TEST(ReadAttributes, RewrittenMembersKeepTheirSpans) {
  Collected collected("#[error(\"{}\", .0.1, .7, (.a))]");
  ASSERT_TRUE(collected.result && collected.result->ok()) << collected.summary();
  const TokenStream& arguments = collected.result->value().display->arguments;
  ASSERT_EQ(", _0 . 1 , _7 , ( a )", print(arguments));
  const char* spans[] = {",", "0.1", "0.1", "0.1", ",", "7", ",", "(.a)", "a"};
  ASSERT_EQ(std::size(spans), arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    EXPECT_EQ(spans[i], collected.source.text_of(arguments[i].span)) << i;
  }
  EXPECT_FALSE(arguments[2].is_joint());
}

TEST(ReadAttributes, RefusesNestingTooDeep) {
  size_t depth = platform::kMaxNesting + 1;
  std::string deep = std::string(depth, '(') + ".0" + std::string(depth, ')');
  Collected collected("#[error(\"{}\", " + deep + ")]");
  EXPECT_EQ(testing::nesting_too_deep() + " @ (", collected.summary());
}

// The display attribute rendered with its flag as given.
std::string render(const std::string& attrs, bool needs_formatting) {
  Collected collected(attrs);
  if (!collected.result || !collected.result->ok()) return collected.summary();
  Display display = *collected.result->value().display;
  display.needs_formatting = needs_formatting;
  TokenStream out;
  display.render(out);
  return print(out);
}

TEST(DisplayRender, ChoosesTheTemplateByTheFlag) {
  EXPECT_EQ(":: core :: write ! ( __formatter , \"{}\" , x )", render("#[error(\"{}\", x)]", true));
  EXPECT_EQ("__formatter . write_str ( \"{}\" )", render("#[error(\"{}\", x)]", false));
  EXPECT_EQ(":: core :: write ! ( __formatter , \"...\" )", render("#[error(\"...\")]", true));
  EXPECT_EQ("__formatter . write_str ( \"...\" )", render("#[error(\"...\")]", false));
}

TEST(DisplayRender, CopiesAreIndependent) {
  Collected collected("#[error(\"{}\", x)]");
  ASSERT_TRUE(collected.result && collected.result->ok());
  const Display& original = *collected.result->value().display;
  Display copy = original;
  copy.arguments = TokenStream{};
  copy.field_traits.insert({{0}, Trait::Debug});
  EXPECT_EQ(", x", print(original.arguments));
  EXPECT_TRUE(original.field_traits.empty());
}

}  // namespace
}  // namespace quorvex::derive
