// The rules of the model, each with the diagnostic it reports and where, and the order in which
// they are met: the first rule broken is the one reported.
#include "derive/valid.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/parse/syntax.h"
#include "tests/test_support.h"

namespace quorvex::derive {

using platform::Status;

namespace {

// "ok", or the first diagnostic as `message @ covered text`.
std::string validate_text(const std::string& text) {
  testing::Source source(text);
  auto item = platform::parse_derive_input(source.tokens);
  if (!item.ok()) return "parse: " + testing::describe(item.error(), source);
  auto input = testing::model_of(item.value());
  if (!input.ok()) return "model: " + testing::describe(input.error(), source);
  Status status = validate(input.value());
  return status.ok() ? "ok" : testing::describe(status.error(), source);
}

struct Case {
  std::string item;
  std::string expected;
};

// The item is added to the failure message because the cases of a test share this one assertion.
void expect_all(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(c.expected, validate_text(c.item)) << c.item;
}

// A field attribute is refused on a struct, an enum and a variant alike. When a display and a
// transparent attribute clash, the diagnostic covers the display one, even if it sits on the enum
// and the transparent one on a variant.
TEST(Validate, FieldAttributesOnTheItemOrAVariant) {
  expect_all({
      {"#[from] struct E;",
       "not expected here; the #[from] attribute belongs on a specific field @ #[from]"},
      {"#[source] struct E;",
       "not expected here; the #[source] attribute belongs on a specific field @ #[source]"},
      {"#[backtrace] enum E {}",
       "not expected here; the #[backtrace] attribute belongs on a specific field @ "
       "#[backtrace]"},
      {"enum E { #[source] A }",
       "not expected here; the #[source] attribute belongs on a specific field @ #[source]"},
      // `from` is tested before `source`, whatever the order written.
      {"#[source] #[from] struct E;",
       "not expected here; the #[from] attribute belongs on a specific field @ #[from]"},
      {"#[error(\"x\")] #[error(transparent)] struct E(A);",
       "cannot have both #[error(transparent)] and a display attribute @ #[error(\"x\")]"},
      // The variant inherits the enum's display and keeps its own transparent attribute.
      {"#[error(\"x\")] enum E { #[error(transparent)] A(X) }",
       "cannot have both #[error(transparent)] and a display attribute @ #[error(\"x\")]"},
  });
}

// The covered text shows where the attribute was written: a struct is reported at its attribute, a
// variant with its own attribute together with that attribute, and a variant that inherits it from
// the enum by itself, as with `V`. `#[from]` is accepted on the single field while `#[source]` is
// refused.
TEST(Validate, TransparentShape) {
  expect_all({
      {"#[error(transparent)] struct E { a: A, b: B }",
       "#[error(transparent)] requires exactly one field @ #[error(transparent)]"},
      {"#[error(transparent)] struct E;",
       "#[error(transparent)] requires exactly one field @ #[error(transparent)]"},
      {"#[error(transparent)] struct E(#[source] A);",
       "transparent error struct can't contain #[source] @ #[source]"},
      {"#[error(transparent)] struct E(#[from] A);", "ok"},
      {"enum E { #[error(transparent)] V(A, B) }",
       "#[error(transparent)] requires exactly one field @ #[error(transparent)] V(A, B)"},
      {"#[error(transparent)] enum E { V }",
       "#[error(transparent)] requires exactly one field @ V"},
      {"enum E { #[error(transparent)] V(#[source] A) }",
       "transparent variant can't contain #[source] @ #[source]"},
      {"struct E { #[error(transparent)] a: A }",
       "#[error(transparent)] needs to go outside the enum or struct, not on an individual field "
       "@ #[error(transparent)]"},
  });
}

// Display is optional until one variant has it: `enum E { A, B }` passes, but giving `A` a message
// makes `B` an error. A transparent attribute satisfies the rule for its variant, and a display on
// the enum covers its variants.
TEST(Validate, DisplayAttributes) {
  expect_all({
      {"struct E { a: u8 }", "ok"},
      {"enum E { A, B }", "ok"},
      {"enum E { #[error(\"a\")] A, B(u8) }",
       "missing #[error(\"...\")] display attribute @ B(u8)"},
      {"enum E { #[error(\"a\")] A, #[error(transparent)] B(X) }", "ok"},
      {"#[error(\"x\")] enum E { A, B { b: u8 } }", "ok"},
      {"struct E { #[error(\"x\")] a: A }",
       "not expected here; the #[error(...)] attribute belongs on top of a struct or an enum "
       "variant @ #[error(\"x\")]"},
  });
}

TEST(Validate, FieldsOfASharedMessage) {
  const std::string names = ", which the enum's #[error(\"...\")] names @ ";
  expect_all({
      {"#[error(\"code {code}\")] enum E { A { code: u8 }, B }",
       "variant `B` has no field `code`" + names + "B"},
      {"#[error(\"{0}\")] enum E { A(u8), #[doc = \"b\"] B { x: u8 } }",
       "variant `B` has no field `0`" + names + "#[doc = \"b\"] B { x: u8 }"},
      {"#[error(\"{r#type}\")] enum E { A { r#type: u8 }, r#B }",
       "variant `r#B` has no field `r#type`" + names + "r#B"},
      // Counts name fields as placeholders do.
      {"#[error(\"{0:>1$}\")] enum E { A(u8, usize), B(u8) }",
       "variant `B` has no field `1`" + names + "B(u8)"},
      {"#[error(\"{x:w$}\")] enum E { A { x: u8, w: usize }, B { x: u8 } }",
       "variant `B` has no field `w`" + names + "B { x: u8 }"},
      // The first variant that lacks a field, and the first field it lacks.
      {"#[error(\"{a} {b} {c}\")] enum E { A { a: u8, b: u8, c: u8 }, B { a: u8 }, C }",
       "variant `B` has no field `b`" + names + "B { a: u8 }"},
      // What no variant has is some other name in scope; what the attribute passes, an argument.
      {"#[error(\"{VERSION} {0}\")] enum E { A, B }", "ok"},
      {"#[error(\"{code}\", code = 1)] enum E { A { code: u8 }, B }", "ok"},
      {"#[error(\"{0} {}\", 1)] enum E { A(u8), B }", "ok"},
      {"#[error(\"{0}\", a = 1 2)] enum E { A(u8), B }", "ok"},
      {"#[error(\"{type}\")] enum E { A { r#type: u8 }, B }", "ok"},
      // A variant with a message of its own does not share the enum's.
      {"#[error(\"{code}\")] enum E { A { code: u8 }, #[error(\"b\")] B }", "ok"},
      {"enum E { #[error(\"{code}\")] A { code: u8 }, #[error(\"{code}\")] B }", "ok"},
  });
}

TEST(Validate, FieldListRules) {
  expect_all({
      // A second attribute of a kind is reported at the later field's (spaced apart here).
      {"struct E { #[from] a: A, #[ from ] b: B }", "duplicate #[from] attribute @ #[ from ]"},
      {"struct E { #[source] a: A, #[ source ] b: B }",
       "duplicate #[source] attribute @ #[ source ]"},
      {"struct E { #[backtrace] a: A, #[ backtrace ] b: B }",
       "duplicate #[backtrace] attribute @ #[ backtrace ]"},
      {"struct E { #[from] a: A, #[source] b: B }",
       "#[from] is only supported on the source field, not any other field @ #[from]"},
      {"struct E { #[from] #[source] a: A }", "ok"},
      {"struct E { #[from] source: A, backtrace: Backtrace }", "ok"},
      {"struct E { #[from] source: A, #[backtrace] bt: Option<Backtrace> }", "ok"},
      {"struct E { #[from] source: A, backtrace: Backtrace, extra: u8 }",
       "deriving From requires no fields other than source and backtrace @ #[from]"},
      {"struct E { #[from] #[backtrace] source: A, extra: u8 }",
       "deriving From requires no fields other than source and backtrace @ #[from]"},
      {"struct E { #[from] source: A, #[backtrace] bt: Backtrace, extra: u8 }",
       "deriving From requires no fields other than source and backtrace @ #[from]"},
      {"enum E { A(#[from] A, #[backtrace] Backtrace, u8) }",
       "deriving From requires no fields other than source and backtrace @ #[from]"},
      {"struct E(#[from] A, u8);",
       "deriving From requires no fields other than source and backtrace @ #[from]"},
      // Only attributes count: a field named `source` is not a from field's rival.
      {"struct E { #[from] cause: A, source: B }",
       "deriving From requires no fields other than source and backtrace @ #[from]"},
      {"struct E { source: A, b: u8, c: u8 }", "ok"},
      // A location is filled by the conversion too; only the first one is.
      {"struct E { #[from] source: A, location: &'static Location<'static> }", "ok"},
      {"struct E(&'static core::panic::Location<'static>, #[from] A, Backtrace);", "ok"},
      {"struct E { #[from] #[backtrace] source: A, at: &'static Location<'static> }", "ok"},
      {"struct E { #[from] source: A, a: &'static Location<'static>, b: &'static Location<'static> "
       "}",
       "deriving From requires no fields other than source and backtrace @ #[from]"},
      {"struct E { #[from] source: A, at: &'a Location<'static> }",
       "deriving From requires no fields other than source and backtrace @ #[from]"},
      {"struct E { #[from] source: A, #[backtrace] bt: &'static Location<'static>, extra: u8 }",
       "deriving From requires no fields other than source and backtrace @ #[from]"},
  });
}

TEST(Validate, SourceLifetimes) {
  // The flag is true where the type is accepted. A named lifetime counts on a reference and in the
  // generic arguments of a path's last segment, however deeply nested, as in `Box<Cow<'a, str>>`.
  // These cases also fix where it does not count: in a trait object's bounds, behind a `'static`
  // reference, and in the arguments of an earlier segment, as in `m::Wrap<'a>::Inner`.
  const std::pair<std::string, bool> types[] = {
      {"&'a E1", false},
      {"&'static E1", true},
      {"&E1", true},
      {"Cow<'a, str>", false},
      {"Box<Cow<'a, str>>", false},
      {"Cow<'static, str>", true},
      {"Box<dyn Error + 'a>", true},
      {"&'static Cow<'a, str>", true},
      {"m::Wrap<'a>::Inner", true},
      {"m::Inner<Wrap<'a>>", false},
  };
  // Ends with the separator so that the type can be appended: the diagnostic covers the field's
  // whole type, not just the lifetime or the nested part that holds it.
  const std::string message =
      "non-static lifetimes are not allowed in the source of an error, because std::error::Error "
      "requires the source is dyn Error + 'static @ ";
  for (const auto& [type, ok] : types) {
    std::string expected = ok ? "ok" : message + type;
    // Both attributes mark a source, so each type is tried under both and must give the same
    // result.
    EXPECT_EQ(expected, validate_text("struct E<'a> { #[source] cause: " + type + " }")) << type;
    EXPECT_EQ(expected, validate_text("struct E<'a> { #[from] cause: " + type + " }")) << type;
  }
  // Only a marked source is checked, not one merely named `source`.
  EXPECT_EQ("ok", validate_text("struct E<'a> { source: &'a E1 }"));
}

// Types are compared as written, without resolving paths, so `io::Error` and `std::io::Error`
// count as different. A variant without a from field, such as `B` in the last case, does not stop
// the comparison of those around it. The diagnostic covers the later field along with its
// attribute.
TEST(Validate, FromTypesAcrossVariants) {
  expect_all({
      // The same type written with other spacing is the same text.
      {"enum E { A(#[from] io::Error), B(#[from] io :: Error) }",
       "cannot derive From because another variant has the same source type @ #[from] io :: "
       "Error"},
      {"enum E { A(#[from] io::Error), B(#[from] std::io::Error) }", "ok"},
      {"enum E { A { #[from] a: X }, B, C { #[from] c: X, bt: Backtrace } }",
       "cannot derive From because another variant has the same source type @ #[from] c: X"},
  });
}

// Each item breaks more than one rule, since only then does the reported message reveal which
// check ran first. The odd spacing in `#[ from ]` and `#[ source ]` tells apart attributes that
// would otherwise print the same, so the expected text also shows which of them was reported.
TEST(Validate, FirstRuleMetInOrder) {
  expect_all({
      // The item's attributes come before the transparent shape.
      {"#[error(transparent)] #[from] struct E { a: A, b: B }",
       "not expected here; the #[from] attribute belongs on a specific field @ #[from]"},
      // Field-list rules come before a field's misplaced display.
      {"struct E { #[error(\"x\")] a: A, #[from] b: B, #[ from ] c: C }",
       "duplicate #[from] attribute @ #[ from ]"},
      // A variant's field rules come before its missing display.
      {"enum E { #[error(\"a\")] A, B(#[source] X, #[ source ] Y) }",
       "duplicate #[source] attribute @ #[ source ]"},
      // An earlier variant's missing display comes before a later variant's problems.
      {"enum E { A, #[error(\"b\")] B(#[from] X, u8) }",
       "missing #[error(\"...\")] display attribute @ A"},
      // The duplicate From type is checked only once every variant passed.
      {"enum E { A(#[from] X), B(#[from] X), C(#[ from ] Y, u8) }",
       "deriving From requires no fields other than source and backtrace @ #[ from ]"},
  });
}

// Each rule before the next one that validation lists, on items that break both.
TEST(Validate, EachRuleBeforeTheNext) {
  expect_all({
      // A misplaced field attribute, then a display beside transparent: the enum's, the item's.
      {"#[error(\"x\")] #[error(transparent)] #[source] enum E {}",
       "not expected here; the #[source] attribute belongs on a specific field @ #[source]"},
      {"#[error(\"x\")] #[error(transparent)] #[backtrace] struct E(A);",
       "not expected here; the #[backtrace] attribute belongs on a specific field @ #[backtrace]"},
      // The enum's own attributes, then its first variant's.
      {"#[error(\"x\")] #[error(transparent)] enum E { #[source] A }",
       "cannot have both #[error(transparent)] and a display attribute @ #[error(\"x\")]"},
      // A display beside transparent, then the transparent shape.
      {"#[error(\"x\")] #[error(transparent)] struct E(A, B);",
       "cannot have both #[error(transparent)] and a display attribute @ #[error(\"x\")]"},
      // One field, then no source in it.
      {"#[error(transparent)] struct E(#[source] A, B);",
       "#[error(transparent)] requires exactly one field @ #[error(transparent)]"},
      {"enum E { #[error(transparent)] A(#[source] X, Y) }",
       "#[error(transparent)] requires exactly one field @ #[error(transparent)] A(#[source] X, "
       "Y)"},
      // No source in a transparent body, then the attributes of its field.
      {"#[error(transparent)] struct E(#[source] #[error(transparent)] A);",
       "transparent error struct can't contain #[source] @ #[source]"},
      {"enum E { #[error(transparent)] A(#[source] #[error(transparent)] X) }",
       "transparent variant can't contain #[source] @ #[source]"},
      // Field by field: an earlier field's transparent, then a later field's duplicate; within a
      // field, a duplicate, then its transparent.
      {"struct E(#[error(transparent)] A, #[from] B, #[ from ] C);",
       "#[error(transparent)] needs to go outside the enum or struct, not on an individual field @ "
       "#[error(transparent)]"},
      {"struct E(#[from] A, #[ from ] #[error(transparent)] B);",
       "duplicate #[from] attribute @ #[ from ]"},
      // Each field attribute once, then from being the source.
      {"struct E { #[from] a: A, #[source] b: B, #[ source ] c: C }",
       "duplicate #[source] attribute @ #[ source ]"},
      // No other field beside from, then a static source.
      {"struct E<'a> { #[from] a: &'a X, b: u8 }",
       "deriving From requires no fields other than source and backtrace @ #[from]"},
      // A static source, then no display on a field.
      {"struct E<'a> { #[source] a: &'a X, #[error(\"x\")] b: u8 }",
       "non-static lifetimes are not allowed in the source of an error, because std::error::Error "
       "requires the source is dyn Error + 'static @ &'a X"},
      // No display on a field, then the variant's own display.
      {"enum E { #[error(\"a\")] A, B(#[error(\"x\")] u8) }",
       "not expected here; the #[error(...)] attribute belongs on top of a struct or an enum "
       "variant @ #[error(\"x\")]"},
      // A variant's fields of the shared message, then the next variant's rules.
      {"#[error(\"{a}\")] enum E { A, B { a: u8 }, C(#[from] X, u8) }",
       "variant `A` has no field `a`, which the enum's #[error(\"...\")] names @ A"},
  });
}

}  // namespace
}  // namespace quorvex::derive
