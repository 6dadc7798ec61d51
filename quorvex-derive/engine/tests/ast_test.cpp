// The input model built from parsed items: which types name a type parameter, the members and
// their spans, each variant's share of the enum's attributes, and the first error in reading order.
#include "derive/ast.h"

#include <gtest/gtest.h>

#include <string>

#include "derive/generics.h"
#include "platform/parse/syntax.h"
#include "tests/test_support.h"

namespace quorvex::derive {

using platform::Attribute;
using platform::FieldPosition;
using platform::Result;
using platform::SpanId;
using platform::TokenIndex;
using platform::TokenStream;

namespace {

using quorvex::testing::describe;
using quorvex::testing::print;
using quorvex::testing::Source;

// A derive input parsed and turned into the model.
struct Modeled : testing::ParsedItem {
  explicit Modeled(std::string text) : ParsedItem(std::move(text)) {
    // `result` is filled only when the item parsed, so it stays empty after a syntax error; `ok`
    // and `error` test for that before they look inside.
    if (parsed) result.emplace(testing::model_of(item));
  }

  bool ok() const { return result && result->ok(); }
  // Never fails itself: no model gives `<no result>`, success gives `<ok>`, so a test can compare
  // the text directly and a case that unexpectedly succeeds shows as a mismatch.
  std::string error() const {
    if (!result) return "<no result>";
    return result->ok() ? "<ok>" : describe(result->error(), source);
  }
  // Call only after `ok()` has been asserted, since `result` is dereferenced unchecked. A wrong
  // kind of input is recorded as a failure, but the call goes on to `as_struct()` regardless.
  const Struct& as_struct() const {
    EXPECT_FALSE(result->value().is_enum());
    return result->value().as_struct();
  }
  const Enum& as_enum() const {
    EXPECT_TRUE(result->value().is_enum());
    return result->value().as_enum();
  }

  // Each member as `name @ span text` or `N @ span text`.
  std::string members(platform::Slice<Field> fields) const {
    std::string out;
    for (const Field& field : fields) {
      const Member& member = field.member;
      std::string name =
          member.is_named() ? std::string(member.name()) : std::to_string(member.position.value);
      // A named member takes its span from its name token, a positional one carries its own. For
      // `r#type` the name prints as `type` while the span still covers `r#type`. The call site has
      // no source text, so it shows as nothing after the `@`.
      SpanId span = member.is_named() ? (*member.tokens)[*member.name_token].span : member.span;
      out += (out.empty() ? "" : ", ") + name + " @ " + source.text_of(span);
    }
    return out;
  }

  std::optional<Result<Input>> result;
};

TEST(Crawl, FindsTypeParametersOnlyWhereTheyCanBeBounded) {
  // The parameter counts when it stands alone or is reached through the generic arguments of plain
  // paths, at any depth. References, tuples, arrays, slices, pointers, function types, `dyn`,
  // projections and associated type bindings end the search, even inside a path that would count,
  // as in `Option<[T; 2]>`.
  const std::pair<std::string, bool> cases[] = {
      {"T", true},
      {"Vec<T>", true},
      {"Option<Box<T>>", true},
      {"Result<u8, T>", true},
      {"HashMap<K, Vec<T>>", true},
      {"a::b::C<'a, N, T>", true},
      {"&T", false},
      {"&'a T", false},
      {"(T, u8)", false},
      {"[T; 4]", false},
      {"[T]", false},
      {"*const T", false},
      {"fn(T) -> T", false},
      {"T::Assoc", false},
      {"<T as Trait>::Assoc", false},
      {"Vec<<T as Trait>::Assoc>", false},
      {"Box<dyn Trait<T>>", false},
      {"Box<dyn Fn(T)>", false},
      {"Iter<Item = T>", false},
      {"::T", false},
      {"T<>", false},
      {"String", false},
      {"Cow<'a, str>", false},
      {"N", false},
      {"Option<[T; 2]>", false},
  };
  for (const auto& [type, expected] : cases) {
    // Only `T` is a type parameter here. `HashMap<K, Vec<T>>` is therefore true through `T` alone,
    // as `K` is not declared, and `N` is false because it is a const parameter.
    Modeled model("struct S<'a, T, const N: usize> { field: " + type + " }");
    ASSERT_TRUE(model.ok()) << type << ": " << model.error();
    EXPECT_EQ(expected, model.as_struct().fields[0].mentions_type_param) << type;
  }
}

TEST(Crawl, ScopeHoldsTypeParametersOnly) {
  // A bound on `T` and a default on `U` must not hide them. The last field's type `a` shares its
  // name with the lifetime `'a`, which must not make it a parameter.
  Modeled model("struct S<'a, T: 'a, U = u8, const N: usize> { a: T, b: U, c: N, d: a }");
  ASSERT_TRUE(model.ok()) << model.error();
  platform::Slice<Field> fields = model.as_struct().fields;
  EXPECT_TRUE(fields[0].mentions_type_param);
  EXPECT_TRUE(fields[1].mentions_type_param);
  EXPECT_FALSE(fields[2].mentions_type_param);
  EXPECT_FALSE(fields[3].mentions_type_param);
}

// Positional members share one span: the node's display literal, else its transparent keyword,
// else (for a variant) the enum's choice, else the call site. Named members keep their names'.
TEST(Members, PositionalMembersShareTheNodesSpan) {
  // The third case puts `transparent` first and still expects the literal, so the order of the
  // attributes does not decide.
  const std::pair<std::string, std::string> structs[] = {
      {"#[error(\"lit\")] struct E(A, B);", "0 @ \"lit\", 1 @ \"lit\""},
      {"#[error(transparent)] struct E(A);", "0 @ transparent"},
      {"#[error(transparent)] #[error(\"lit\")] struct E(A);", "0 @ \"lit\""},
      {"struct E(A, B);", "0 @ , 1 @ "},
      {"#[error(\"lit\")] struct E { a: A, r#type: B }", "a @ a, type @ r#type"},
      {"struct E;", ""},
      {"struct E {}", ""},
  };
  for (const auto& [text, expected] : structs) {
    Modeled model(text);
    ASSERT_TRUE(model.ok()) << text << ": " << model.error();
    EXPECT_EQ(expected, model.members(model.as_struct().fields)) << text;
  }
}

TEST(Members, VariantsFallBackToTheEnumsSpan) {
  Modeled model(
      "#[error(\"outer\")] enum E {"
      "  A(u8),"
      "  #[error(\"own\")] B(u8, u8),"
      "  #[error(transparent)] C(u8),"
      "  D { d: u8 },"
      "  F,"
      "}");
  ASSERT_TRUE(model.ok()) << model.error();
  platform::Slice<Variant> variants = model.as_enum().variants;
  ASSERT_EQ(5u, variants.size());
  EXPECT_EQ("0 @ \"outer\"", model.members(variants[0].fields));
  EXPECT_EQ("0 @ \"own\", 1 @ \"own\"", model.members(variants[1].fields));
  // The variant's own choice comes before anything inherited. Such a variant also receives the
  // enum's display, and within one node a literal beats `transparent`, so picking the span after
  // inheritance would give `"outer"` here.
  EXPECT_EQ("0 @ transparent", model.members(variants[2].fields));
  EXPECT_EQ("d @ d", model.members(variants[3].fields));
  EXPECT_TRUE(variants[4].fields.empty());

  Modeled transparent("#[error(transparent)] enum E { A(u8) }");
  ASSERT_TRUE(transparent.ok()) << transparent.error();
  EXPECT_EQ("0 @ transparent", transparent.members(transparent.as_enum().variants[0].fields));

  Modeled bare("enum E { A(u8) }");
  ASSERT_TRUE(bare.ok()) << bare.error();
  EXPECT_EQ("0 @ ", bare.members(bare.as_enum().variants[0].fields));

  Modeled empty("enum E {}");
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_TRUE(empty.as_enum().variants.empty());
}

TEST(Members, EqualityIgnoresSpansAndNeverMixesForms) {
  // Tokens 0 and 1 are the same name at different places, token 2 is another name, and token 3 is
  // the raw spelling of the first, which must compare unequal.
  Source source("a a b r#a");
  auto named = [&](uint32_t token) {
    Member member;
    member.tokens = &source.tokens;
    member.name_token = TokenIndex{token};
    return member;
  };
  // Leaves `name_token` unset, which is what makes the member positional.
  auto positional = [&](uint32_t position, uint32_t span) {
    Member member;
    member.tokens = &source.tokens;
    member.position = FieldPosition{position};
    member.span = SpanId{span};
    return member;
  };
  EXPECT_EQ(named(0), named(1));
  EXPECT_NE(named(0), named(2));
  EXPECT_NE(named(0), named(3));
  EXPECT_EQ(positional(0, 1), positional(0, 2));
  EXPECT_NE(positional(0, 1), positional(1, 1));
  EXPECT_NE(named(0), positional(0, 1));

  TokenStream out;
  named(3).append_to(out);
  // The index 7 borrows the span of `b`, so the checks below can tell the text written (`7`) from
  // the place it points to (`b`).
  positional(7, source.tokens[2].span.value).append_to(out);
  EXPECT_EQ("r#a 7", print(out));
  EXPECT_EQ("r#a", source.text_of(out[0].span));
  EXPECT_EQ("b", source.text_of(out[1].span));
}

// The enum's own display stays as written; each variant without one rewrites a copy of its own.
TEST(Inheritance, VariantsGetTheirOwnCopyOfTheEnumsDisplay) {
  Modeled model(
      "#[error(\"failed: {0}\")] enum E {"
      "  A(u8),"
      "  #[error(\"own\")] B(u8),"
      "  C { x: u8 },"
      "  #[error(transparent)] D(u8),"
      "}");
  ASSERT_TRUE(model.ok()) << model.error();
  const Enum& input = model.as_enum();
  const Display& outer = *input.attrs.display;
  // Building the variants must not write through to the enum: its literal is intact, and no traits
  // or arguments have been recorded on it.
  EXPECT_EQ("\"failed: {0}\"", print(outer.format_literal));
  EXPECT_TRUE(outer.field_traits.empty());
  EXPECT_TRUE(outer.arguments.empty());

  const Variant& a = input.variants[0];
  ASSERT_TRUE(a.attrs.display);
  // Compares pointers: the copied display still refers to the enum's own attribute.
  EXPECT_EQ(outer.attribute, a.attrs.display->attribute);
  // `A` has one positional field, so `{0}` resolves to field 0 and asks for `Display` on it.
  EXPECT_EQ((FieldTraits{{{0}, Trait::Display}}), a.attrs.display->field_traits);

  const Variant& b = input.variants[1];
  ASSERT_TRUE(b.attrs.display);
  EXPECT_EQ("\"own\"", print(b.attrs.display->format_literal));
  EXPECT_NE(outer.attribute, b.attrs.display->attribute);

  // `{0}` means nothing to a variant with named fields: its copy records no trait.
  const Variant& c = input.variants[2];
  ASSERT_TRUE(c.attrs.display);
  EXPECT_EQ(outer.attribute, c.attrs.display->attribute);
  EXPECT_TRUE(c.attrs.display->field_traits.empty());

  // Its own transparent attribute plus the inherited display: validation rejects the pair.
  const Variant& d = input.variants[3];
  EXPECT_TRUE(d.attrs.display);
  EXPECT_TRUE(d.attrs.transparent);
}

TEST(Inheritance, VariantsWithoutDisplayInheritTransparent) {
  Modeled model(
      "#[error(transparent)] enum E {"
      "  A(u8),"
      "  #[error(\"own\")] B(u8),"
      "  #[error(transparent)] C(u8),"
      "}");
  ASSERT_TRUE(model.ok()) << model.error();
  const Enum& input = model.as_enum();
  // Identity is compared because `C` repeats the enum's attribute word for word, and its text
  // could not show which of the two was kept.
  const Attribute* outer = input.attrs.transparent->attribute;
  platform::Slice<Variant> variants = input.variants;
  ASSERT_TRUE(variants[0].attrs.transparent);
  EXPECT_EQ(outer, variants[0].attrs.transparent->attribute);
  EXPECT_FALSE(variants[0].attrs.display);
  // A variant's own display keeps the enum's `transparent` out. The reverse does not hold: a
  // variant's own `transparent` does not stop it from inheriting a display.
  EXPECT_FALSE(variants[1].attrs.transparent);
  ASSERT_TRUE(variants[2].attrs.transparent);
  EXPECT_NE(outer, variants[2].attrs.transparent->attribute);
}

TEST(InputModel, StructDisplayIsRewrittenAgainstItsFields) {
  Modeled model("#[error(\"{0:?} {1}\")] struct E(u8, u16);");
  ASSERT_TRUE(model.ok()) << model.error();
  const Display& display = *model.as_struct().attrs.display;
  // `{0:?}` asks for `Debug` on field 0 and `{1}` for `Display` on field 1.
  EXPECT_EQ((FieldTraits{{{0}, Trait::Debug}, {{1}, Trait::Display}}), display.field_traits);
  // Placeholders alone turn formatting on; this attribute has no arguments after its literal.
  EXPECT_TRUE(display.needs_formatting);
}

TEST(InputModel, RejectsUnionsOverTheWholeItem) {
  Modeled model("#[error(\"x\")]\npub union U<T> { a: T, b: u8 }");
  // The span runs from the attribute's `#` to the closing brace, line break included.
  EXPECT_EQ("union as errors are not supported @ #[error(\"x\")]\npub union U<T> { a: T, b: u8 }",
            model.error());
}

// The first error in reading order wins: item, then each field; for an enum each variant's own
// attributes and then its fields, variant by variant.
TEST(InputModel, ReportsTheFirstErrorInReadingOrder) {
  // Most cases hold two errors, and the expected one comes first in the text. In the sixth, a
  // field of `A` is reported before the attribute on `B`, so a variant is finished, fields
  // included, before the next begins. The space in `#[from ]` shows that the second of two
  // duplicates is the one reported.
  const std::pair<std::string, std::string> cases[] = {
      {"#[source(x)] struct S { #[error] a: u8 }", "unexpected token in attribute @ ("},
      {"struct S { #[from] #[from ] a: u8, #[error] b: u8 }",
       "duplicate #[from] attribute @ #[from ]"},
      {"struct S(u8, #[backtrace = 1] u8, #[error] u8);", "unexpected token in attribute @ ="},
      {"#[error] enum E { #[source(x)] A }",
       "expected attribute arguments in parentheses: #[error(...)] @ error"},
      {"enum E { #[source(x)] A { #[error] a: u8 } }", "unexpected token in attribute @ ("},
      {"enum E { A { #[error = 1] a: u8 }, #[source(x)] B }",
       "expected parentheses: #[error(...)] @ ="},
      {"enum E { A(u8), B(u8), C(#[error()] u8) }",
       "unexpected end of input, expected string literal or `transparent` @ )"},
  };
  for (const auto& [text, expected] : cases) {
    Modeled model(text);
    EXPECT_EQ(expected, model.error()) << text;
  }
}

}  // namespace
}  // namespace quorvex::derive
