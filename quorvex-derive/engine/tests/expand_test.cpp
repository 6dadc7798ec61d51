// The generators' output for valid structs and enums, written as Rust and compared by canonical
// text, and the spans that generated tokens point at.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "derive/expand.h"
#include "derive/expand_helpers.h"
#include "tests/test_support.h"

namespace quorvex::derive {

using platform::TokenStream;
using platform::Type;

namespace {

using testing::Source;

// Items under test pass validation first, as they do in the derive itself.
class Model : public testing::Model {
 public:
  // An item that fails parsing or validation leaves a model without input, so every user here
  // checks `ok()` before asking for the struct, the enum or the expansion.
  explicit Model(std::string text) : testing::Model(std::move(text), Stage::Validated) {}

  // Runs the one generator that fits the item's shape. The branch has to come first: `as_enum` and
  // `as_struct` each stop a checked build when the item is the other shape.
  TokenStream expand() const {
    if (input().is_enum()) return impl_enum(input().as_enum());
    return impl_struct(input().as_struct());
  }
};

// Expected output is written as Rust and compared by canonical text, which is exact to the token
// but free of the spacing of the source. The lexer joins adjacent punctuation as the compiler
// does, so where generated code has two punctuation tokens that are not joined (`< &`, `? .`,
// `> :`), the expected text writes them apart.
std::string canonical(const std::string& rust) {
  // Lexes the text and prints the tokens again through the printer that `expand_text` uses, so
  // both sides of a comparison get the same spacing: `::core::option` and `:: core :: option` both
  // come out as the second. Tables whose expected text is already in that spaced form are compared
  // without this step.
  Source source(rust);
  return testing::print(source.tokens);
}

// Takes an item through parsing, validation and generation, and prints the result in the form
// `canonical` gives.
std::string expand_text(const std::string& item) {
  Model model(item);
  // A marker instead of an assertion, because a gtest `ASSERT_` cannot be used in a function that
  // returns a value. It cannot pass for an expansion, since the printer would put spaces around
  // the angle brackets, and the mismatch is then reported under the item's text.
  if (!model.ok()) return "<no model>";
  return testing::print(model.expand());
}

// Opens each generated implementation. The trailing space lets either the generics (`<T> ...`) or
// the trait's path follow directly.
const std::string kImpl = "#[allow(unused_qualifications)] #[automatically_derived] impl ";
// The opening strings for methods end inside the method's body, so each case that uses one closes
// two braces after its own text: the method's and the implementation's. The `AsDynError` import
// belongs to the signature here because it is expected in each `source` method, whatever the body
// does.
const std::string kSourceSig =
    "fn source(&self) -> ::core::option::Option< &(dyn ::quorvex::__private::Error + 'static)> { "
    "use ::quorvex::__private::AsDynError as _; ";
// Leaves out the `QuorvexProvide` import, unlike the `source` opening: that import is expected
// only where a source is asked to provide, and in an enum it stands inside the arm that needs it.
const std::string kProvideSig =
    "fn provide<'_request>(&'_request self, request: &mut ::core::error::Request<'_request>) { ";
// Enums use this as it stands and carry the clippy allowance on their `match`; structs put it on
// the method, through `kStructFmt`.
const std::string kFmtSig =
    "fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result { ";
// Must stay below `kFmtSig`: these strings are built at start-up in the order of their
// definitions, and one used before its turn would not be constructed yet.
const std::string kStructFmt = "#[allow(clippy::used_underscore_binding)] " + kFmtSig;
// The predicate that closes the `where` clause of the `Error` implementation when the item has
// type parameters. `Error` requires `Debug` and `Display`, and with a type parameter these may
// hold for some arguments only. The `Display` and `From` implementations do not carry it.
const std::string kSelfBound = "Self: ::core::fmt::Debug + ::core::fmt::Display";

// One item and everything its derive should produce. The output is compared whole, so an extra
// implementation, a missing one or a changed order fails the case as surely as a wrong token.
struct Case {
  std::string item;
  std::string expected;  // Rust text.
};

// Checks with `EXPECT_EQ` and not `ASSERT_EQ`, so that one wrong expansion does not hide the cases
// after it; the item's text in the message tells which case failed.
void expect_expansions(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(canonical(c.expected), expand_text(c.item)) << c.item;
}

// The pattern that takes a struct apart: braces for named and unit structs, parentheses for tuple
// structs, whose fields bind as `_0`, `_1` and so on. A raw name stays raw, since a bare `type` is
// a keyword. In Rust a lone name in a pattern that matches a constant or unit struct in scope
// refers to that item and does not bind, which is why `LIMIT` is bound as `__field_LIMIT` while
// `b` keeps the shorthand.
TEST(GenerationHelpers, FieldsPattern) {
  const std::pair<std::string, std::string> cases[] = {
      {"struct E;", "{ }"},
      {"struct E {}", "{ }"},
      {"struct E { a: u8, b: u8 }", "{ a , b }"},
      {"struct E { r#type: u8 }", "{ r#type }"},
      // Names written like constants or unit structs bind under a name of the derive's.
      {"struct E { LIMIT: u8, b: u8, Unit: u8 }",
       "{ LIMIT : __field_LIMIT , b , Unit : __field_Unit }"},
      {"struct E(u8, u8, u8);", "( _0 , _1 , _2 )"},
  };
  for (const auto& [item, expected] : cases) {
    Model model(item);
    ASSERT_TRUE(model.ok()) << item;
    EXPECT_EQ(expected, testing::print(fields_pat(model.as_struct().fields))) << item;
  }
}

// The field list that a `From` conversion builds the value with. The `#[from]` field comes first,
// then the backtrace, then the location, whatever their order in the item: in the last case field
// 1 is written before field 0, which Rust allows because each is named. An `Option` field gets its
// value wrapped in `Some`; a plain backtrace goes through `From::from`, which for `Backtrace`
// itself is the identity.
TEST(GenerationHelpers, FromInitializer) {
  const std::pair<std::string, std::string> cases[] = {
      {"struct E(#[from] io::Error);", "{ 0 : source , }"},
      {"struct E { #[from] inner: Option<E1>, bt: Backtrace }",
       "{ inner : :: core :: option :: Option :: Some ( source ) , bt : :: core :: convert :: "
       "From :: from ( std :: backtrace :: Backtrace :: capture ( ) ) , }"},
      {"struct E { #[from] inner: E1, #[backtrace] bt: Option<Backtrace> }",
       "{ inner : source , bt : :: core :: option :: Option :: Some ( std :: backtrace :: "
       "Backtrace :: capture ( ) ) , }"},
      {"struct E { #[from] inner: E1, bt: Backtrace, at: &'static Location<'static> }",
       "{ inner : source , bt : :: core :: convert :: From :: from ( std :: backtrace :: "
       "Backtrace :: capture ( ) ) , at : :: core :: panic :: Location :: caller ( ) , }"},
      {"struct E(&'static Location<'static>, #[from] E1);",
       "{ 1 : source , 0 : :: core :: panic :: Location :: caller ( ) , }"},
  };
  for (const auto& [item, expected] : cases) {
    Model model(item);
    ASSERT_TRUE(model.ok()) << item;
    const Struct& input = model.as_struct();
    // The dereference relies on each item of the table having a `#[from]` field. The backtrace and
    // the location are optional, and the first item has neither.
    EXPECT_EQ(expected, testing::print(from_initializer(model.tokens(), *from_field(input),
                                                        distinct_backtrace_field(input),
                                                        location_field(input))))
        << item;
  }
}

// When nothing needs the adapter the helper gives an empty stream, not a missing value, so its
// result can be placed in a method's body in either case. `as _` brings the trait's methods into
// scope without adding a name that could clash with the user's.
TEST(GenerationHelpers, UseAsDisplayIsNothingWhenNotNeeded) {
  EXPECT_TRUE(use_as_display(false).empty());
  EXPECT_EQ("use :: quorvex :: __private :: AsDisplay as _ ;",
            testing::print(use_as_display(true)));
}

// A derive sees only tokens, so an `Option` is recognised by spelling: the type must be a path
// whose last segment is `Option` with exactly one argument in angle brackets, and that argument a
// type. What precedes the segment does not matter, so `my::Option<u8>` counts, while
// `Option<u8>::Inner` ends in another segment and does not. Only one layer comes off:
// `Option<Option<T>>` gives `Option<T>`.
TEST(GenerationHelpers, OptionTypes) {
  // Type, and its unoptional form ("" when it is not an `Option`).
  const std::pair<std::string, std::string> cases[] = {
      {"Option<u8>", "u8"},
      {"::std::option::Option<u8>", "u8"},
      {"my::Option<u8>", "u8"},
      {"<T as Trait>::Option<u8>", "u8"},
      {"Option<Box<dyn Error>>", "Box < dyn Error >"},
      {"Option<Option<T>>", "Option < T >"},
      {"Option", ""},
      {"Option<>", ""},
      {"Option<u8, u16>", ""},
      {"Option<'a>", ""},
      {"Option<N = u8>", ""},
      {"Option(u8)", ""},
      {"(Option<u8>)", ""},
      {"&Option<u8>", ""},
      {"Maybe<u8>", ""},
      {"Option<u8>::Inner", ""},
      {"String", ""},
  };
  for (const auto& [type, inner] : cases) {
    // The type is parsed as a field of a real item, which declares `'a` for the row that uses it.
    Model model("struct E<'a> { f: " + type + " }");
    ASSERT_TRUE(model.ok()) << type;
    const Type& field_type = *model.field(0).field_type;
    // The two helpers have to agree: a type that is not an `Option` must come back from
    // `unoptional_type` unchanged, since callers may pass any field's type.
    EXPECT_EQ(!inner.empty(), type_is_option(model.tokens(), field_type)) << type;
    // The inner forms in the table are already in printed spacing; a type expected back whole is
    // in source spacing and still has to be put into it. For `Maybe<u8>` the expected text becomes
    // `Maybe < u8 >`.
    std::string expected = inner.empty() ? canonical(type) : inner;
    EXPECT_EQ(expected, testing::print(unoptional_type(model.tokens(), field_type))) << type;
  }
}

// A source is found by its attribute or by the field name `source`, and is reached by name or by
// index. For an `Option`, `as_ref()?` makes the method return `None` when the field is empty.
// Predicates are added only for types that mention a type parameter: `io::Error` adds none,
// `Option<T>` adds one on `T`, and `Box<T>` is bounded as a whole because only `Option` is looked
// through.
TEST(ImplStruct, SourceMethod) {
  expect_expansions({
      // No source, no backtrace, no display: an empty error implementation only.
      {"struct E { a: u8 }", kImpl + "::quorvex::__private::Error for E { }"},
      {"struct E { #[source] cause: io::Error }",
       kImpl + "::quorvex::__private::Error for E { " + kSourceSig +
           "::core::option::Option::Some(::quorvex::__private::Field(&self.cause).as_dyn_error()) "
           "} "
           "}"},
      {"struct E { other: u8, source: io::Error }",
       kImpl + "::quorvex::__private::Error for E { " + kSourceSig +
           "::core::option::Option::Some(::quorvex::__private::Field(&self.source).as_dyn_error()) "
           "} "
           "}"},
      {"struct E(u8, #[source] io::Error);",
       kImpl + "::quorvex::__private::Error for E { " + kSourceSig +
           "::core::option::Option::Some(::quorvex::__private::Field(&self.1).as_dyn_error()) } }"},
      // The bound is on what the `Option` holds.
      {"struct E<T> { source: Option<T> }",
       kImpl +
           "<T> ::quorvex::__private::Error for E<T> where T: ::quorvex::__private::Error + "
           "'static, " +
           kSelfBound + " { " + kSourceSig +
           "::core::option::Option::Some(::quorvex::__private::Field(self.source.as_ref()?).as_dyn_"
           "error()) } }"},
      {"struct E<T> { #[source] cause: Box<T> }",
       kImpl +
           "<T> ::quorvex::__private::Error for E<T> where Box<T> : ::quorvex::__private::Error + "
           "'static, " +
           kSelfBound + " { " + kSourceSig +
           "::core::option::Option::Some(::quorvex::__private::Field(&self.cause).as_dyn_error()) "
           "} "
           "}"},
  });
}

// A transparent error stands for the one it wraps: `Display` prints the inner message, and
// `source` returns the inner error's own source, not the inner error, which would otherwise show
// up twice in a printed chain. The bound on `T` has no `'static` here, unlike the bound for a
// field that is itself returned as the source.
TEST(ImplStruct, Transparent) {
  expect_expansions({
      {"#[error(transparent)] struct E<T>(T);",
       kImpl + "<T> ::quorvex::__private::Error for E<T> where T: ::quorvex::__private::Error, " +
           kSelfBound + " { " + kSourceSig +
           "::quorvex::__private::Error::source(::quorvex::__private::Field(&self.0).as_dyn_error()"
           ") } "
           "} " +
           kImpl + "<T> ::core::fmt::Display for E<T> where T: ::core::fmt::Display { " +
           kStructFmt + "::core::fmt::Display::fmt(&self.0, __formatter) } }"},
      // A concrete field type needs no predicate.
      {"#[error(transparent)] struct E { inner: Box<dyn std::error::Error> }",
       kImpl + "::quorvex::__private::Error for E { " + kSourceSig +
           "::quorvex::__private::Error::source(::quorvex::__private::Field(&self.inner).as_dyn_"
           "error()"
           ") } } " +
           kImpl + "::core::fmt::Display for E { " + kStructFmt +
           "::core::fmt::Display::fmt(&self.inner, __formatter) } }"},
  });
}

// The source is asked before the item's own backtrace is offered, and that order matters: a
// `Request` keeps the first value given to it, so a backtrace from deeper down wins over this one.
// Optional fields are tested with `if let` and not with `?`, as `provide` returns nothing and an
// empty source must not keep the backtrace from being offered.
TEST(ImplStruct, Provide) {
  expect_expansions({
      {"struct E { #[source] cause: io::Error, backtrace: Backtrace }",
       kImpl + "::quorvex::__private::Error for E { " + kSourceSig +
           "::core::option::Option::Some(::quorvex::__private::Field(&self.cause).as_dyn_error()) "
           "} " +
           kProvideSig +
           "use ::quorvex::__private::QuorvexProvide as _; "
           "::quorvex::__private::Field(&self.cause).quorvex_provide(request); "
           "request.provide_ref:: <std::backtrace::Backtrace>(&self.backtrace); } }"},
      // The source is asked to provide even though the backtrace is marked.
      {"struct E { #[source] cause: Option<io::Error>, #[backtrace] bt: Option<Backtrace> }",
       kImpl + "::quorvex::__private::Error for E { " + kSourceSig +
           "::core::option::Option::Some(::quorvex::__private::Field(self.cause.as_ref()?).as_dyn_"
           "error()) } " +
           kProvideSig +
           "use ::quorvex::__private::QuorvexProvide as _; "
           "if let ::core::option::Option::Some(source) = &self.cause { "
           "::quorvex::__private::Field(source).quorvex_provide(request); } "
           "if let ::core::option::Option::Some(backtrace) = &self.bt { "
           "request.provide_ref:: <std::backtrace::Backtrace>(backtrace); } } }"},
      // Without a source there is nothing to forward, and nothing to import.
      {"struct E { #[backtrace] bt: Option<Backtrace> }",
       kImpl + "::quorvex::__private::Error for E { " + kProvideSig +
           "if let ::core::option::Option::Some(backtrace) = &self.bt { "
           "request.provide_ref:: <std::backtrace::Backtrace>(backtrace); } } }"},
      // A source that is its own backtrace only forwards.
      {"struct E { #[source] #[backtrace] inner: Inner }",
       kImpl + "::quorvex::__private::Error for E { " + kSourceSig +
           "::core::option::Option::Some(::quorvex::__private::Field(&self.inner).as_dyn_error()) "
           "} " +
           kProvideSig +
           "use ::quorvex::__private::QuorvexProvide as _; "
           "::quorvex::__private::Field(&self.inner).quorvex_provide(request); } }"},
  });
}

// A message without arguments is written with `write_str`; any other goes through `write!`. `.0`
// in an argument becomes the binding `_0`, and `{0:?}` in the string becomes `{_0:?}` with `_0 =
// _0` passed by name. Only a field displayed from inside the string, without a specifier, is
// wrapped by `as_display`, and only then is `AsDisplay` imported. The pattern binds all fields,
// used or not, hence the `unused_variables` allowance.
TEST(ImplStruct, Display) {
  expect_expansions({
      {"#[error(\"oops\")] struct E;",
       kImpl + "::quorvex::__private::Error for E { } " + kImpl + "::core::fmt::Display for E { " +
           kStructFmt +
           "#[allow(unused_variables, deprecated)] let Self {} = self; "
           "__formatter.write_str(\"oops\") } }"},
      {"#[error(\"{}\", .0)] struct E(u8, u8);",
       kImpl + "::quorvex::__private::Error for E { } " + kImpl + "::core::fmt::Display for E { " +
           kStructFmt +
           "#[allow(unused_variables, deprecated)] let Self(_0, _1) = self; "
           "::core::write!(__formatter, \"{}\", _0) } }"},
      {"#[error(\"read {path}\")] struct E { path: String }",
       kImpl + "::quorvex::__private::Error for E { } " + kImpl + "::core::fmt::Display for E { " +
           kStructFmt +
           "use ::quorvex::__private::AsDisplay as _; "
           "#[allow(unused_variables, deprecated)] let Self { path } = self; "
           "::core::write!(__formatter, \"read {path}\", path = "
           "::quorvex::__private::Field(path).as_display()) } }"},
      // Bounds are on the type as written; a field without type parameters adds none.
      {"#[error(\"{0:?} {1:?}\")] struct E<T>(Option<T>, u8);",
       kImpl + "<T> ::quorvex::__private::Error for E<T> where " + kSelfBound + " { } " + kImpl +
           "<T> ::core::fmt::Display for E<T> where Option<T>: ::core::fmt::Debug { " + kStructFmt +
           "#[allow(unused_variables, deprecated)] let Self(_0, _1) = self; "
           "::core::write!(__formatter, \"{_0:?} {_1:?}\", _0 = _0, _1 = _1) } }"},
      // Higher-ranked fn pointers with an ABI or `unsafe` are fn pointers, which bounds do not
      // look into.
      {"#[error(\"{0:?} {1:?}\")] struct E<T>(for<'a> extern \"C\" fn(&'a T), for<'a> unsafe "
       "fn(&'a T));",
       kImpl + "<T> ::quorvex::__private::Error for E<T> where " + kSelfBound + " { } " + kImpl +
           "<T> ::core::fmt::Display for E<T> { " + kStructFmt +
           "#[allow(unused_variables, deprecated)] let Self(_0, _1) = self; "
           "::core::write!(__formatter, \"{_0:?} {_1:?}\", _0 = _0, _1 = _1) } }"},
  });
}

// The conversion takes what an `Option` holds, not the `Option`: a field of type
// `Option<io::Error>` gives `From<io::Error>`, and the body puts the `Some` back. The fields
// besides the source have to be ones the conversion can fill by itself, which here are a backtrace
// and a location.
TEST(ImplStruct, From) {
  expect_expansions({
      {"struct E { #[from] source: io::Error }",
       kImpl + "::quorvex::__private::Error for E { " + kSourceSig +
           "::core::option::Option::Some(::quorvex::__private::Field(&self.source).as_dyn_error()) "
           "} } " +
           kImpl +
           "::core::convert::From<io::Error> for E { #[allow(deprecated)] "
           "fn from(source: io::Error) -> Self { E { source: source, } } }"},
      {"struct E(#[from] Option<io::Error>);",
       kImpl + "::quorvex::__private::Error for E { " + kSourceSig +
           "::core::option::Option::Some(::quorvex::__private::Field(self.0.as_ref()?).as_dyn_"
           "error()"
           ") } } " +
           kImpl +
           "::core::convert::From<io::Error> for E { #[allow(deprecated)] "
           "fn from(source: io::Error) -> Self { E { 0: ::core::option::Option::Some(source), } "
           "} }"},
      // A distinct backtrace is captured by the conversion; one that is the source is not.
      {"struct E { #[from] source: io::Error, backtrace: Backtrace }",
       kImpl + "::quorvex::__private::Error for E { " + kSourceSig +
           "::core::option::Option::Some(::quorvex::__private::Field(&self.source).as_dyn_error()) "
           "} " +
           kProvideSig +
           "use ::quorvex::__private::QuorvexProvide as _; "
           "::quorvex::__private::Field(&self.source).quorvex_provide(request); "
           "request.provide_ref:: <std::backtrace::Backtrace>(&self.backtrace); } } " +
           kImpl +
           "::core::convert::From<io::Error> for E { #[allow(deprecated)] "
           "fn from(source: io::Error) -> Self { E { source: source, backtrace: "
           "::core::convert::From::from(std::backtrace::Backtrace::capture()), } } }"},
      {"struct E { #[from] #[backtrace] source: Inner }",
       kImpl + "::quorvex::__private::Error for E { " + kSourceSig +
           "::core::option::Option::Some(::quorvex::__private::Field(&self.source).as_dyn_error()) "
           "} " +
           kProvideSig +
           "use ::quorvex::__private::QuorvexProvide as _; "
           "::quorvex::__private::Field(&self.source).quorvex_provide(request); } "
           "} " +
           kImpl +
           "::core::convert::From<Inner> for E { #[allow(deprecated)] "
           "fn from(source: Inner) -> Self { E { source: source, } } }"},
      // A location is filled with the caller's place, which only a `#[track_caller]` `from` sees.
      {"struct E { at: &'static Location<'static>, #[from] source: io::Error }",
       kImpl + "::quorvex::__private::Error for E { " + kSourceSig +
           "::core::option::Option::Some(::quorvex::__private::Field(&self.source).as_dyn_error()) "
           "} } " +
           kImpl +
           "::core::convert::From<io::Error> for E { #[allow(deprecated)] #[track_caller] "
           "fn from(source: io::Error) -> Self { E { source: source, "
           "at: ::core::panic::Location::caller(), } } }"},
  });
}

// Rust rejects parameter defaults on an `impl`, so `T: Clone = u8` is declared as `T: Clone`, and
// `const N: usize = 1` loses its default too; in the type's argument list both shrink to their
// names, `E<T, N>`. The expected text writes `Inner<T> >` with a space because the lexer would
// otherwise join the two brackets into one operator.
TEST(ImplStruct, Generics) {
  expect_expansions({
      // Lifetimes alone ask for no `Self` predicate.
      {"#[error(\"x\")] struct E<'a> { msg: &'a str }",
       kImpl + "<'a> ::quorvex::__private::Error for E<'a> { } " + kImpl +
           "<'a> ::core::fmt::Display for E<'a> { " + kStructFmt +
           "#[allow(unused_variables, deprecated)] let Self { msg } = self; "
           "__formatter.write_str(\"x\") } }"},
      // The item's own predicates come first; defaults stay off the impl header; From keeps
      // the where clause as written.
      {"struct E<T: Clone = u8, const N: usize = 1> where T: Send { #[from] source: Inner<T> }",
       kImpl +
           "<T: Clone, const N: usize> ::quorvex::__private::Error for E<T, N> where T: Send, "
           "Inner<T> : ::quorvex::__private::Error + 'static, " +
           kSelfBound + " { " + kSourceSig +
           "::core::option::Option::Some(::quorvex::__private::Field(&self.source).as_dyn_error()) "
           "} } " +
           kImpl +
           "<T: Clone, const N: usize> ::core::convert::From<Inner<T> > for E<T, N> where T: Send "
           "{ #[allow(deprecated)] fn from(source: Inner<T>) -> Self { E { source: source, } } }"},
  });
}

// The match is on `*self` because a reference counts as inhabited even when its target has no
// values: `match self { }` would not compile, while a match on the empty enum itself needs no
// arms. `Display` is generated here although the item has no `#[error]`, unlike for a plain struct
// or for an enum whose variants have no message.
TEST(ImplEnum, EmptyEnum) {
  expect_expansions({
      {"enum E {}", kImpl + "::quorvex::__private::Error for E { } " + kImpl +
                        "::core::fmt::Display for E { " + kFmtSig +
                        "#[allow(unused_variables, deprecated, clippy::used_underscore_binding)] "
                        "match *self { } } }"},
  });
}

// Each arm renames its variant's field to `source`, so one body serves all of them, and the braced
// form with an index, `E::A {0: source, ..}`, works for tuple variants as well. Variants without a
// source need an arm that gives `None`, or the match would not be exhaustive. In the last item two
// fields of type `T` ask for the same bound, and it is written once.
TEST(ImplEnum, SourceAndFrom) {
  expect_expansions({
      // No display anywhere, not all transparent: no Display implementation.
      {"enum E { A(#[from] io::Error), B { source: Inner }, C }",
       kImpl + "::quorvex::__private::Error for E { " + kSourceSig +
           "#[allow(deprecated)] match self { "
           "E::A {0: source, ..} => "
           "::core::option::Option::Some(::quorvex::__private::Field(source).as_dyn_error()), "
           "E::B {source: source, ..} => "
           "::core::option::Option::Some(::quorvex::__private::Field(source).as_dyn_error()), "
           "E::C {..} => ::core::option::Option::None, } } } " +
           kImpl +
           "::core::convert::From<io::Error> for E { #[allow(deprecated)] "
           "fn from(source: io::Error) -> Self { E::A { 0: source, } } }"},
      {"enum E { A { #[source] cause: Option<Inner> } }",
       kImpl + "::quorvex::__private::Error for E { " + kSourceSig +
           "#[allow(deprecated)] match self { E::A {cause: source, ..} => "
           "::core::option::Option::Some(::quorvex::__private::Field(source.as_ref()?).as_dyn_"
           "error()"
           "), } } }"},
      // One predicate for two sources written alike, then `Self`.
      {"enum E<T> { A(#[source] T), B { #[source] inner: T } }",
       kImpl +
           "<T> ::quorvex::__private::Error for E<T> where T: ::quorvex::__private::Error + "
           "'static, " +
           kSelfBound + " { " + kSourceSig +
           "#[allow(deprecated)] match self { "
           "E::A {0: source, ..} => "
           "::core::option::Option::Some(::quorvex::__private::Field(source).as_dyn_error()), "
           "E::B {inner: source, ..} => "
           "::core::option::Option::Some(::quorvex::__private::Field(source).as_dyn_error()), "
           "} } }"},
  });
}

// In the second item, `{0}` means a field only where the variant has a field 0. For `A(7)` it
// becomes `{_0}`, and `{}` takes the argument 1, giving "bad 7 1". `B` has no such field, so `{0}`
// stays a reference to the first argument; `{}` starts counting there too, and the message is "bad
// 1 1". The pattern of a transparent variant has no `..`, as its single field is all there is to
// match.
TEST(ImplEnum, TransparentAndDisplay) {
  expect_expansions({
      {"enum E<T> { #[error(transparent)] Io(T), #[error(\"other {0}\")] Other(u8), "
       "#[error(\"unit\")] Unit }",
       kImpl + "<T> ::quorvex::__private::Error for E<T> where T: ::quorvex::__private::Error, " +
           kSelfBound + " { " + kSourceSig +
           "#[allow(deprecated)] match self { "
           "E::Io {0: transparent} => "
           "::quorvex::__private::Error::source(::quorvex::__private::Field(transparent).as_dyn_"
           "error()"
           "), "
           "E::Other {..} => ::core::option::Option::None, "
           "E::Unit {..} => ::core::option::Option::None, } } } " +
           kImpl + "<T> ::core::fmt::Display for E<T> where T: ::core::fmt::Display { " + kFmtSig +
           "use ::quorvex::__private::AsDisplay as _; "
           "#[allow(unused_variables, deprecated, clippy::used_underscore_binding)] "
           "match self { "
           "E::Io(_0) => ::core::fmt::Display::fmt(_0, __formatter), "
           "E::Other(_0) => ::core::write!(__formatter, \"other {_0}\", _0 = "
           "::quorvex::__private::Field(_0).as_display()), "
           "E::Unit {} => __formatter.write_str(\"unit\"), } } }"},
      // The item-level string is rewritten per variant, against that variant's own fields.
      {"#[error(\"bad {0} {}\", 1)] enum E { A(u8), B { x: u8 } }",
       kImpl + "::quorvex::__private::Error for E { } " + kImpl + "::core::fmt::Display for E { " +
           kFmtSig +
           "use ::quorvex::__private::AsDisplay as _; "
           "#[allow(unused_variables, deprecated, clippy::used_underscore_binding)] "
           "match self { "
           "E::A(_0) => ::core::write!(__formatter, \"bad {_0} {}\", 1, _0 = "
           "::quorvex::__private::Field(_0).as_display()), "
           "E::B { x } => ::core::write!(__formatter, \"bad {0} {}\", 1), } } }"},
      {"#[error(transparent)] enum E { A { inner: Inner } }",
       kImpl + "::quorvex::__private::Error for E { " + kSourceSig +
           "#[allow(deprecated)] match self { E::A {inner: transparent} => "
           "::quorvex::__private::Error::source(::quorvex::__private::Field(transparent).as_dyn_"
           "error()"
           "), } } "
           "} " +
           kImpl + "::core::fmt::Display for E { " + kFmtSig +
           "#[allow(unused_variables, deprecated, clippy::used_underscore_binding)] "
           "match self { E::A { inner } => ::core::fmt::Display::fmt(inner, __formatter), } } }"},
  });
}

// A discriminant's `>>` is an operator: the variants after it get their arms too.
TEST(ImplEnum, EveryVariantAfterAShiftedDiscriminantHasItsArm) {
  // Were the `>>` taken for two closing brackets, a scan for the comma that ends the discriminant
  // could run on into the next variant. The discriminant itself leaves no trace in the output:
  // only names, fields and messages count.
  expect_expansions({
      {"enum E { #[error(\"a\")] A = 2 >> 1, #[error(\"b\")] B }",
       kImpl + "::quorvex::__private::Error for E { } " + kImpl + "::core::fmt::Display for E { " +
           kFmtSig +
           "#[allow(unused_variables, deprecated, clippy::used_underscore_binding)] "
           "match self { E::A {} => __formatter.write_str(\"a\"), "
           "E::B {} => __formatter.write_str(\"b\"), } } }"},
  });
}

// The display adapter is imported when some variant's message displays a field through it, and
// only then: a message that uses no field, or uses one with a specifier, or a transparent variant,
// asks for no import.
TEST(ImplEnum, ImportsTheDisplayAdapterOnlyWhenAMessageUsesIt) {
  // Leaves the `match` open for the arms. The import, where there is one, goes in front of this
  // string and not inside it, as the attribute belongs to the `match` expression.
  const std::string kDisplayMatch =
      "#[allow(unused_variables, deprecated, clippy::used_underscore_binding)] match self { ";
  // The first two items differ only in `{0}` against `{0:?}`, and so only in the import and the
  // `as_display` call. In the third, `Display::fmt` is called by its full path on the field, which
  // needs no trait in scope.
  expect_expansions({
      {"enum E { #[error(\"no field\")] A(u8), #[error(\"field {0}\")] B(u8) }",
       kImpl + "::quorvex::__private::Error for E { } " + kImpl + "::core::fmt::Display for E { " +
           kFmtSig + "use ::quorvex::__private::AsDisplay as _; " + kDisplayMatch +
           "E::A(_0) => __formatter.write_str(\"no field\"), "
           "E::B(_0) => ::core::write!(__formatter, \"field {_0}\", _0 = "
           "::quorvex::__private::Field(_0).as_display()), } } }"},
      {"enum E { #[error(\"no field\")] A(u8), #[error(\"debug {0:?}\")] B(u8) }",
       kImpl + "::quorvex::__private::Error for E { } " + kImpl + "::core::fmt::Display for E { " +
           kFmtSig + kDisplayMatch +
           "E::A(_0) => __formatter.write_str(\"no field\"), "
           "E::B(_0) => ::core::write!(__formatter, \"debug {_0:?}\", _0 = _0), } } }"},
      {"enum E { #[error(transparent)] A(io::Error), #[error(transparent)] B { inner: Inner } }",
       kImpl + "::quorvex::__private::Error for E { " + kSourceSig +
           "#[allow(deprecated)] match self { "
           "E::A {0: transparent} => "
           "::quorvex::__private::Error::source(::quorvex::__private::Field(transparent).as_dyn_"
           "error()"
           "), "
           "E::B {inner: transparent} => "
           "::quorvex::__private::Error::source(::quorvex::__private::Field(transparent).as_dyn_"
           "error()"
           "), "
           "} } } " +
           kImpl + "::core::fmt::Display for E { " + kFmtSig + kDisplayMatch +
           "E::A(_0) => ::core::fmt::Display::fmt(_0, __formatter), "
           "E::B { inner } => ::core::fmt::Display::fmt(inner, __formatter), } } }"},
  });
}

// Enums and structs differ on a marked backtrace beside a source: a struct still asks its source
// first, whereas variant `A` offers just its own backtrace. In `B`, where the type alone
// identifies the backtrace, the source is asked first as in a struct. A field that fills both
// roles, as in `C` and `G`, is forwarded to and never offered itself. The import stands inside
// each arm that forwards, so the others carry none, and `F` keeps an empty arm for exhaustiveness.
TEST(ImplEnum, Provide) {
  expect_expansions({
      {"enum E { "
       "A { #[source] cause: Inner, #[backtrace] bt: Backtrace }, "
       "B { #[source] cause: Inner, bt: Backtrace }, "
       "C { #[source] #[backtrace] cause: Option<Inner> }, "
       "D(Option<Inner>, #[backtrace] Option<Backtrace>), "
       "F, "
       // One field that is the source and, by its type alone, the backtrace.
       "G { #[source] cause: my::Backtrace } }",
       kImpl + "::quorvex::__private::Error for E { " + kSourceSig +
           "#[allow(deprecated)] match self { "
           "E::A {cause: source, ..} => "
           "::core::option::Option::Some(::quorvex::__private::Field(source).as_dyn_error()), "
           "E::B {cause: source, ..} => "
           "::core::option::Option::Some(::quorvex::__private::Field(source).as_dyn_error()), "
           "E::C {cause: source, ..} => "
           "::core::option::Option::Some(::quorvex::__private::Field(source.as_ref()?).as_dyn_"
           "error()"
           "), "
           "E::D {..} => ::core::option::Option::None, "
           "E::F {..} => ::core::option::Option::None, "
           "E::G {cause: source, ..} => "
           "::core::option::Option::Some(::quorvex::__private::Field(source).as_dyn_error()), } "
           "} " +
           kProvideSig +
           "#[allow(deprecated)] match self { "
           // An explicit backtrace on another field: only the backtrace is offered.
           "E::A {bt: backtrace, ..} => { "
           "request.provide_ref:: <std::backtrace::Backtrace>(backtrace); } "
           // A backtrace found by its type: the source provides first.
           "E::B { bt: backtrace, cause: source, .. } => { "
           "use ::quorvex::__private::QuorvexProvide as _; "
           "::quorvex::__private::Field(source).quorvex_provide(request); "
           "request.provide_ref:: <std::backtrace::Backtrace>(backtrace); } "
           "E::C {cause: source, ..} => { use ::quorvex::__private::QuorvexProvide as _; "
           "if let ::core::option::Option::Some(source) = source { "
           "::quorvex::__private::Field(source).quorvex_provide(request); } } "
           "E::D {1: backtrace, ..} => { "
           "if let ::core::option::Option::Some(backtrace) = backtrace { "
           "request.provide_ref:: <std::backtrace::Backtrace>(backtrace); } } "
           "E::F {..} => {} "
           "E::G {cause: source, ..} => { use ::quorvex::__private::QuorvexProvide as _; "
           "::quorvex::__private::Field(source).quorvex_provide(request); } } } }"},
  });
}

// Each variant with a `#[from]` field gets a conversion of its own, in the order of declaration;
// `B(&'a str)` gets none. One backtrace in any variant is enough for the whole enum to have
// `provide`, and the remaining variants then get empty arms: `C` has a source but no backtrace, so
// it forwards nothing. The second item has no backtrace at all and therefore no `provide`.
TEST(ImplEnum, FromPerVariant) {
  expect_expansions({
      {"enum E<'a> { A { #[from] source: io::Error, #[backtrace] backtrace: Option<Backtrace> }, "
       "B(&'a str), C(#[from] fmt::Error) }",
       kImpl + "<'a> ::quorvex::__private::Error for E<'a> { " + kSourceSig +
           "#[allow(deprecated)] match self { "
           "E::A {source: source, ..} => "
           "::core::option::Option::Some(::quorvex::__private::Field(source).as_dyn_error()), "
           "E::B {..} => ::core::option::Option::None, "
           "E::C {0: source, ..} => "
           "::core::option::Option::Some(::quorvex::__private::Field(source).as_dyn_error()), } "
           "} " +
           kProvideSig +
           "#[allow(deprecated)] match self { "
           "E::A {backtrace: backtrace, ..} => { "
           "if let ::core::option::Option::Some(backtrace) = backtrace { "
           "request.provide_ref:: <std::backtrace::Backtrace>(backtrace); } } "
           "E::B {..} => {} E::C {..} => {} } } } " +
           kImpl +
           "<'a> ::core::convert::From<io::Error> for E<'a> { #[allow(deprecated)] "
           "fn from(source: io::Error) -> Self { E::A { source: source, backtrace: "
           "::core::option::Option::Some(std::backtrace::Backtrace::capture()), } } } " +
           kImpl +
           "<'a> ::core::convert::From<fmt::Error> for E<'a> { #[allow(deprecated)] "
           "fn from(source: fmt::Error) -> Self { E::C { 0: source, } } }"},
      // Each variant's own location decides whether its conversion tracks the caller.
      {"enum E { A(#[from] io::Error, &'static Location<'static>), B(#[from] fmt::Error) }",
       kImpl + "::quorvex::__private::Error for E { " + kSourceSig +
           "#[allow(deprecated)] match self { "
           "E::A {0: source, ..} => "
           "::core::option::Option::Some(::quorvex::__private::Field(source).as_dyn_error()), "
           "E::B {0: source, ..} => "
           "::core::option::Option::Some(::quorvex::__private::Field(source).as_dyn_error()), } } "
           "} " +
           kImpl +
           "::core::convert::From<io::Error> for E { #[allow(deprecated)] #[track_caller] "
           "fn from(source: io::Error) -> Self { E::A { 0: source, "
           "1: ::core::panic::Location::caller(), } } } " +
           kImpl +
           "::core::convert::From<fmt::Error> for E { #[allow(deprecated)] "
           "fn from(source: fmt::Error) -> Self { E::B { 0: source, } } }"},
  });
}

// Where generated tokens point: the compiler reports a missing trait of a field's type there.
struct SpanCase {
  std::string item;
  std::string token;  // The first output token with this text.
  // The part of the item's text that the token's span covers.
  std::string covered;
};

// `as_dyn_error` points at whatever made the field a source: the word `source`, `from` or
// `transparent` in the attribute, or the field's own name when there is no attribute. `as_ref` and
// `quorvex_provide` point at the field's name instead, even when it is marked. The names of the
// type and the variant keep the spans they have in the item.
TEST(ImplSpans, GeneratedAccessPointsAtTheField) {
  const SpanCase cases[] = {
      {"struct E { #[source] cause: A }", "as_dyn_error", "source"},
      {"struct E { #[from] cause: A }", "as_dyn_error", "from"},
      {"struct E { source: A }", "as_dyn_error", "source"},
      {"struct E { #[source] cause: Option<A> }", "as_ref", "cause"},
      {"#[error(transparent)] struct E(A);", "as_dyn_error", "transparent"},
      {"#[error(transparent)] struct E(A);", "0", "transparent"},
      {"struct E { #[source] cause: A, bt: Backtrace }", "quorvex_provide", "cause"},
      // The request is the method's parameter, at the call site like it.
      {"struct E { #[source] cause: A, bt: Backtrace }", "request", ""},
      {"struct E { #[from] cause: A }", "E", "E"},
      {"enum E { V(#[source] A) }", "as_dyn_error", "source"},
      {"enum E { #[error(transparent)] V { inner: A } }", "as_dyn_error", "transparent"},
      {"enum E { #[error(transparent)] V(A) }", "_0", "transparent"},
      {"enum E { V { #[source] cause: A, bt: Backtrace } }", "quorvex_provide", "cause"},
      {"enum E { V { #[source] #[backtrace] cause: A } }", "quorvex_provide", "cause"},
      {"enum E { V(#[source] A) }", "V", "V"},
  };
  for (const SpanCase& c : cases) {
    Model model(c.item);
    ASSERT_TRUE(model.ok()) << c.item;
    TokenStream out = model.expand();
    // Kept optional so that a token missing from the output is told apart from one that is there
    // but covers no text of the item.
    std::optional<platform::SpanId> span;
    // The stream is flat: the tokens inside a group follow it in the same sequence, so this loop
    // also reaches calls deep inside a method's body.
    for (const platform::Token& token : out.tokens()) {
      // A group is matched by its contents, which come up as tokens of their own, and not by
      // itself.
      if (!token.is_group() && token.text == c.token) {
        span = token.span;
        break;
      }
    }
    ASSERT_TRUE(span.has_value()) << c.item << ": no token " << c.token;
    EXPECT_EQ(c.covered, model.source().text_of(*span)) << c.item << ": " << c.token;
  }
}

// The compiler reports conflicting implementations over each one's span, from its `impl` to its
// body's end: a `From` conversion spans its field, from the `#[from]` to the end of the type.
TEST(ImplSpans, FromConversionSpansTheFromField) {
  // The doc comment in the second item is an attribute of the field too, and stands before
  // `#[from]`, yet the span must leave it out. Nothing here resolves names, so the undeclared `T`
  // does no harm.
  const std::pair<std::string, std::string> cases[] = {
      {"struct E(#[from] io::Error);", "#[from] io::Error"},
      {"enum E { A, B { /// doc\n #[from] cause: Option<T> } }", "#[from] cause: Option<T>"},
  };
  for (const auto& [item, covered] : cases) {
    Model model(item);
    ASSERT_TRUE(model.ok()) << item;
    TokenStream out = model.expand();
    // The conversion is the last implementation: its `impl` is the last at the top level, and
    // its body the last tree.
    size_t impl = out.size(), body = out.size();
    // `tree_end` steps over a group with all it contains, so only top-level tokens are seen and an
    // `impl` inside a body could not be taken for the one wanted. Each later `impl` replaces the
    // earlier: for the struct, the one of `Error` gives way to the one of `From`.
    for (size_t at = 0; at < out.size(); at = out.tree_end(at)) {
      if (out[at].is_ident("impl")) impl = at;
      body = at;
    }
    // Guards the indexing below. Once an `impl` has been found the loop has run at least once, so
    // `body` is a valid index as well.
    ASSERT_LT(impl, out.size()) << item;
    // The pair is read as one stretch, from the start of the first span to the end of the second,
    // in the way the compiler joins the `impl` and the body of an implementation.
    EXPECT_EQ(covered, model.source().text_of({out[impl].span, out[body].span})) << item;
  }
}

}  // namespace
}  // namespace quorvex::derive
