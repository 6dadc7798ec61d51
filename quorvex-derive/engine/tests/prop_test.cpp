// Field roles: which field is the source, the backtrace, the `From` field or the location, by
// attribute, name and type, and where a source is reported.
#include "derive/prop.h"

#include <gtest/gtest.h>

#include <string>

#include "derive/span.h"
#include "tests/test_support.h"

namespace quorvex::derive {
namespace {

using testing::Model;
using testing::Source;

// A field by its member as written (`cause`, `0`), or `-` for none.
std::string name_of(const Field* field) {
  if (!field) return "-";
  if (field->member.is_named()) return std::string(field->member.name());
  return std::to_string(field->member.position.value);
}

// The last four strings are the expected results of `name_of`, one for each query.
// `distinct_backtrace` is `-` when there is no backtrace field, and also when that field is the
// source itself.
struct RolesCase {
  std::string item;
  std::string from;
  std::string source;
  std::string backtrace;
  std::string distinct_backtrace;
};

// All four queries run on each item because the roles depend on each other. `#[from]` also makes
// its field the source, unless another field carries `#[source]`: in the first row `b` is the
// `From` field while `a` is the source.
TEST(FieldRoles, PickedByAttributeThenByNameOrType) {
  const RolesCase cases[] = {
      // An attribute anywhere beats a field merely named `source`.
      {"struct E { #[source] a: A, #[from] b: B }", "b", "a", "-", "-"},
      {"struct E { source: A, #[source] cause: B }", "-", "cause", "-", "-"},
      {"struct E { source: A, #[from] cause: B }", "cause", "cause", "-", "-"},
      {"struct E { other: A, source: B }", "-", "source", "-", "-"},
      // Positional fields are never a source by name.
      {"struct E(A, B);", "-", "-", "-", "-"},
      {"struct E(A, #[source] B, Backtrace);", "-", "1", "2", "2"},
      {"struct E { #[from] source: A, backtrace: Backtrace }", "source", "source", "backtrace",
       "backtrace"},
      {"struct E { #[from] #[backtrace] source: A }", "source", "source", "source", "-"},
      {"struct E { #[from] source: A, #[backtrace] bt: Option<Backtrace> }", "source", "source",
       "bt", "bt"},
      // An `Option` of a backtrace counts only when marked.
      {"struct E { bt: Option<Backtrace> }", "-", "-", "-", "-"},
      {"struct E { #[backtrace] bt: Option<Backtrace> }", "-", "-", "bt", "bt"},
      // The marked field beats one recognised by its type, even a later one.
      {"struct E { a: Backtrace, #[backtrace] b: Option<Backtrace> }", "-", "-", "b", "b"},
      {"struct E { a: u8, b: std::backtrace::Backtrace, c: Backtrace }", "-", "-", "b", "b"},
      {"struct E;", "-", "-", "-", "-"},
  };
  for (const RolesCase& c : cases) {
    Model model(c.item);
    // A failed assertion leaves the whole test, so the rows after an item that does not build are
    // not checked. The expectations below let the loop go on.
    ASSERT_TRUE(model.ok()) << c.item;
    const Struct& input = model.as_struct();
    EXPECT_EQ(c.from, name_of(from_field(input))) << c.item;
    EXPECT_EQ(c.source, name_of(source_field(input))) << c.item;
    EXPECT_EQ(c.backtrace, name_of(backtrace_field(input))) << c.item;
    EXPECT_EQ(c.distinct_backtrace, name_of(distinct_backtrace_field(input))) << c.item;
  }
}

// On a variant, the backtrace and location queries are also handed the model's tokens, as
// `is_backtrace` and `type_is_location` are. The source and `From` queries get the variant alone.
TEST(FieldRoles, VariantQueriesReadTheVariantsOwnFields) {
  Model model(
      "enum E { A { source: X }, B(#[from] X, Backtrace), C { #[from] #[backtrace] inner: X } }");
  ASSERT_TRUE(model.ok());
  const auto& variants = model.as_enum().variants;
  EXPECT_EQ("source", name_of(source_field(variants[0])));
  EXPECT_EQ("-", name_of(from_field(variants[0])));
  // The fields of `B` are positional, so the names are their indices: 0 is the `From` field and 1
  // the backtrace.
  EXPECT_EQ("0", name_of(from_field(variants[1])));
  EXPECT_EQ("1", name_of(distinct_backtrace_field(model.tokens(), variants[1])));
  EXPECT_EQ("inner", name_of(backtrace_field(model.tokens(), variants[2])));
  // `inner` is both source and backtrace, so the variant has a backtrace field but no distinct
  // one.
  EXPECT_EQ("-", name_of(distinct_backtrace_field(model.tokens(), variants[2])));
}

// The test is on spelling, not on what the path resolves to: `my::Backtrace` counts, while
// `r#Backtrace` does not. Empty angle brackets are the same as none, but a single argument rules
// the type out, and so does any wrapper, even plain parentheses.
TEST(FieldRoles, BacktraceTypeIsTheLastSegmentWithoutArguments) {
  const std::pair<std::string, bool> cases[] = {
      {"Backtrace", true},
      {"std::backtrace::Backtrace", true},
      {"::std::backtrace::Backtrace", true},
      {"my::Backtrace", true},
      {"Backtrace<>", true},
      {"<X as Trait>::Backtrace", true},
      {"Option<Backtrace>", false},
      {"Box<Backtrace>", false},
      {"Backtrace<u8>", false},
      {"Backtrace::Inner", false},
      {"&Backtrace", false},
      {"(Backtrace)", false},
      {"[Backtrace; 1]", false},
      {"r#Backtrace", false},
  };
  for (const auto& [type, expected] : cases) {
    // The type is spliced in as the only field of a struct, so each row must be a type the parser
    // accepts, including those expected to be false.
    Model model("struct E { f: " + type + " }");
    ASSERT_TRUE(model.ok()) << type;
    EXPECT_EQ(expected, is_backtrace(model.tokens(), model.as_struct().fields[0])) << type;
  }
}

// Every part must match: a shared reference with the lifetime `'static`, to a path whose last
// segment is `Location` with `'static` as its one argument. Leading segments are ignored, so
// `my::Location<'static>` passes, while a second argument, a missing one or parentheses fail.
TEST(FieldRoles, LocationTypeIsAStaticReferenceToLocationOfStatic) {
  const std::pair<std::string, bool> cases[] = {
      {"&'static Location<'static>", true},
      {"&'static core::panic::Location<'static>", true},
      {"&'static ::std::panic::Location<'static>", true},
      {"&'static my::Location<'static>", true},
      {"&'static mut Location<'static>", false},
      {"&'a Location<'static>", false},
      {"&Location<'static>", false},
      {"&'static Location<'a>", false},
      {"&'static Location", false},
      {"&'static Location<'static, u8>", false},
      {"&'static Location<u8>", false},
      {"Location<'static>", false},
      {"&'static Place<'static>", false},
      {"&'static (Location<'static>)", false},
      {"Option<&'static Location<'static>>", false},
  };
  for (const auto& [type, expected] : cases) {
    Model model("struct E { f: " + type + " }");
    ASSERT_TRUE(model.ok()) << type;
    EXPECT_EQ(expected, type_is_location(model.tokens(), *model.as_struct().fields[0].field_type))
        << type;
  }
}

// Order among the unmarked fields decides, not their place relative to the source: in the tuple
// row the location at 0 wins over the one at 2, although the `#[from]` field stands between them.
// A marked location field is passed over, so the result is the next unmarked one, or none.
TEST(FieldRoles, LocationFieldIsTheFirstUnmarkedLocation) {
  const std::pair<std::string, std::string> cases[] = {
      {"struct E { #[from] source: A, at: &'static Location<'static> }", "at"},
      {"struct E(&'static Location<'static>, #[from] A, &'static Location<'static>);", "0"},
      // A field the attributes give another value to is not filled with the caller's place.
      {"struct E { #[backtrace] a: &'static Location<'static>, b: &'static Location<'static> }",
       "b"},
      {"struct E(#[from] &'static Location<'static>);", "-"},
      {"struct E { at: Option<&'static Location<'static>> }", "-"},
  };
  for (const auto& [item, expected] : cases) {
    Model model(item);
    ASSERT_TRUE(model.ok()) << item;
    EXPECT_EQ(expected, name_of(location_field(model.as_struct()))) << item;
  }
  Model model("enum E { A(#[from] X), B { #[from] source: Y, at: &'static Location<'static> } }");
  ASSERT_TRUE(model.ok());
  // Each variant is searched by itself, so the location field of `B` gives nothing to `A`.
  EXPECT_EQ("-", name_of(location_field(model.tokens(), model.as_enum().variants[0])));
  EXPECT_EQ("at", name_of(location_field(model.tokens(), model.as_enum().variants[1])));
}

// `#[source]` wins over `#[from]` even when written after it, and `#[backtrace]` has no say. With
// neither of the first two the span is the member's own: the name of a named field, or the
// fallback described below for a positional one.
TEST(FieldRoles, SourceSpanPrefersTheAttributeName) {
  const std::pair<std::string, std::string> cases[] = {
      {"struct E { #[source] cause: A }", "source"},
      {"struct E { #[from] cause: A }", "from"},
      {"struct E { #[from] #[source] cause: A }", "source"},
      {"struct E { #[backtrace] cause: A }", "cause"},
      // Positional members share the span of the display literal, else the transparent keyword.
      {"#[error(transparent)] struct E(A);", "transparent"},
      {"#[error(\"boom\")] struct E(A, B);", "\"boom\""},
      {"struct E(A);", ""},
  };
  for (const auto& [item, covered] : cases) {
    Model model(item);
    ASSERT_TRUE(model.ok()) << item;
    // Only the first field is looked at, so the row with `A` and `B` speaks for `A` alone.
    const Field& field = model.as_struct().fields[0];
    // The span is compared through the input text it covers, which is why the display literal
    // appears with its quotes. A positional field without any display attribute covers no text at
    // all.
    EXPECT_EQ(covered, model.source().text_of(source_span(model.tokens(), field))) << item;
  }
}

// The variant's own attribute comes first, be it a literal or `transparent`. `B` has none, so its
// field takes the span of the enum's literal.
TEST(FieldRoles, PositionalMembersOfAVariantFallBackToTheEnumsSpan) {
  Model model(
      "#[error(\"outer\")] enum E { #[error(\"inner\")] A(u8), B(u8), "
      "#[error(transparent)] C(X) }");
  ASSERT_TRUE(model.ok());
  const auto& variants = model.as_enum().variants;
  const Source& source = model.source();
  // `member_span` is given nothing but the member, so the variant or enum it belongs to is not
  // passed along for the fallback.
  EXPECT_EQ("\"inner\"", source.text_of(member_span(variants[0].fields[0].member)));
  EXPECT_EQ("\"outer\"", source.text_of(member_span(variants[1].fields[0].member)));
  EXPECT_EQ("transparent", source.text_of(member_span(variants[2].fields[0].member)));
}

// The three flags are the expected answers of `has_source`, `has_display` and `has_backtrace` for
// the whole enum.
struct EnumCase {
  std::string item;
  bool source;
  bool display;
  bool backtrace;
};

// One variant with a source or a backtrace is enough for the enum to have one, and a transparent
// variant counts as having a source. Display differs: one message on a variant or on the enum is
// enough, but transparency counts only when no variant lacks it. So `A` transparent beside a plain
// `B` gives false, and the empty enum, which has no variant to lack it, gives true.
TEST(FieldRoles, EnumWideQueries) {
  const EnumCase cases[] = {
      {"enum E {}", false, true, false},
      {"enum E { A, B }", false, false, false},
      {"enum E { #[error(\"a\")] A, B }", false, true, false},
      {"#[error(\"x\")] enum E { A }", false, true, false},
      {"enum E { #[error(transparent)] A(X) }", true, true, false},
      {"enum E { #[error(transparent)] A(X), B }", true, false, false},
      // Inherited transparency makes every variant transparent.
      {"#[error(transparent)] enum E { A(X), B(Y) }", true, true, false},
      {"enum E { A { source: X }, B }", true, false, false},
      {"enum E { A(#[from] X) }", true, false, false},
      {"enum E { A(u8, Backtrace), B }", false, false, true},
      {"enum E { A { #[backtrace] bt: Option<Backtrace> } }", false, false, true},
  };
  for (const EnumCase& c : cases) {
    Model model(c.item);
    ASSERT_TRUE(model.ok()) << c.item;
    EXPECT_EQ(c.source, has_source(model.as_enum())) << c.item;
    EXPECT_EQ(c.display, has_display(model.as_enum())) << c.item;
    EXPECT_EQ(c.backtrace, has_backtrace(model.as_enum())) << c.item;
  }
}

}  // namespace
}  // namespace quorvex::derive
