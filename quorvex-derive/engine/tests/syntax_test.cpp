// The derive-input parser: items of every shape, its errors at the offending token, the shapes of
// types, the ranges nodes cover, and the generics written from them.
#include "platform/parse/syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/quote/printer.h"
#include "tests/test_support.h"

namespace quorvex::platform {
namespace {

using testing::Source;

// A range is half-open in token indices, and the text comes from the printer, not from the source:
// `io::Error` prints as `io :: Error`. Expected strings built from this helper therefore follow
// the printer's spacing.
std::string print_range(const TokenStream& tokens, TokenRange range) {
  return testing::str(to_string(tokens, range.begin.value, range.end.value));
}

// The source text a node's tokens cover, from its first token to the end of its last tree.
std::string covered(const Source& source, TokenRange range) {
  // An empty range owns no token, so its begin may name a neighbour's token or lie past the end of
  // the stream. It must not be indexed.
  if (range.empty()) return "";
  const TokenStream& tokens = source.tokens;
  // The contents of a group follow its opening token in the stream, so the token at `end - 1` may
  // lie inside a group. The walk goes tree by tree instead. For `pub(crate)` with range [0, 3),
  // `last` moves from `pub` at 0 to the group at 1, whose tree ends at 3, and stops there.
  size_t last = range.begin.value;
  while (tokens.tree_end(last) < range.end.value) last = tokens.tree_end(last);
  // A group token's span reaches to its closing delimiter, which is why ending on the group gives
  // `pub(crate)` and not `pub(crate`.
  return source.text_of(SpanRange{tokens[range.begin].span, tokens[last].span});
}

// Writes a field list without attributes or visibility. Those are covered by the range checks in
// NodeRangesCoverTheirSource.
std::string fields_text(const TokenStream& tokens, const Fields& fields) {
  // Unit gives empty text while an empty list still gives `{}` or `()`, so `struct S;`, `struct S
  // {}` and `struct S();` stay distinguishable.
  if (fields.kind == Fields::Kind::Unit) return "";
  std::string text = fields.kind == Fields::Kind::Named ? "{" : "(";
  for (size_t i = 0; i < fields.fields.size(); ++i) {
    const Field& field = fields.fields[i];
    if (i > 0) text += ", ";
    // Only named fields carry a name index. The name is read from the token's `text`, which lacks
    // the raw prefix, while the type goes through the printer, which writes it: `r#type: r#u8`
    // becomes `type: r#u8`.
    if (field.name) text += std::string(tokens[*field.name].text) + ": ";
    text += print_range(tokens, field.type.range);
  }
  return text + (fields.kind == Fields::Kind::Named ? "}" : ")");
}

// The body of an item in a compact form: `{a: T, b: U}`, `(T)`, `;`, `A(T), B = 1`.
std::string body_text(const DeriveInput& item) {
  // Every index in the item refers to this stream, so it has to be alive for as long as the item
  // is printed.
  const TokenStream& tokens = *item.tokens;
  // Structs and unions both keep their fields directly on the item; only enums go through
  // `variants`.
  if (item.body != DeriveInput::Body::Enum) {
    std::string text = fields_text(tokens, item.fields);
    // The semicolon marks a unit struct. An enum without variants returns empty text further down,
    // so the two do not look alike.
    return text.empty() ? ";" : text;
  }
  std::string text;
  for (size_t i = 0; i < item.variants.size(); ++i) {
    const Variant& variant = item.variants[i];
    if (i > 0) text += ", ";
    // A unit variant adds nothing after its name, so `A, B(u8), C { x: u8 }` comes out as `A,
    // B(u8), C{x: u8}`.
    text += std::string(tokens[variant.name].text) + fields_text(tokens, variant.fields);
    // The discriminant's range starts after the `=`, so the sign is added here. An empty range
    // means the variant has none.
    if (!variant.discriminant.empty()) {
      text += " = " + print_range(tokens, variant.discriminant);
    }
  }
  return text;
}

// The parameter list as written after `impl`: bounds and parameter attributes are kept and
// defaults dropped, so `<'a, T: Clone = u8>` gives `< 'a , T : Clone >`.
std::string impl_generics(const DeriveInput& item) {
  TokenStream out;
  append_impl_generics(out, item);
  return testing::str(to_string(out));
}

// The argument list as written after the type's name: only the parameters' names remain, so
// `<const N: usize = 3>` gives `< N >`.
std::string type_generics(const DeriveInput& item) {
  TokenStream out;
  append_type_generics(out, item);
  return testing::str(to_string(out));
}

// A clause without predicates writes nothing at all: `where {}` gives empty text, not a lone
// `where`.
std::string where_clause(const DeriveInput& item) {
  TokenStream out;
  append_where_clause(out, item);
  return testing::str(to_string(out));
}

// One item and what is expected of its four renderings. An empty generics string means that no
// token is written, as for `struct Oops<>;`, which must not produce `< >`.
struct ItemCase {
  std::string text;
  std::string impl_generics;
  std::string type_generics;
  std::string where_clause;
  std::string body;
};

// Items shaped like the ones real crates derive on: what the compiler hands the derive after
// expanding `cfg` and macros.
const ItemCase kItems[] = {
    {"struct Unit;", "", "", "", ";"},
    {"pub struct Empty {}", "", "", "", "{}"},
    {"struct Tuple();", "", "", "", "()"},
    {"struct Oops<>;", "", "", "", ";"},
    {"#[derive(Debug)] pub(crate) struct ReadError { source: io::Error, path: PathBuf }", "", "",
     "", "{source: io :: Error, path: PathBuf}"},
    {"struct S<'a, T: Clone = u8> where T: Send { a: &'a T }", "< 'a , T : Clone >", "< 'a , T >",
     "where T : Send", "{a: & 'a T}"},
    {"struct S<T>(T) where T: Clone;", "< T >", "< T >", "where T : Clone", "(T)"},
    {"struct S<T>(pub T, pub(crate) u8,) where T: Clone,;", "< T >", "< T >", "where T : Clone ,",
     "(T, u8)"},
    {"struct S<T> where T: Copy;", "< T >", "< T >", "where T : Copy", ";"},
    {"struct S<T> where {}", "< T >", "< T >", "", "{}"},
    {"struct S<'a, 'b: 'a + 'static, T: ?Sized + 'b>(&'a &'b T);",
     "< 'a , 'b : 'a + 'static , T : ? Sized + 'b >", "< 'a , 'b , T >", "", "(& 'a & 'b T)"},
    {"struct S<const N: usize = 3, const M: i8 = { 1 + 2 }, const K: bool = true>([u8; N]);",
     "< const N : usize , const M : i8 , const K : bool >", "< N , M , K >", "", "([ u8 ; N ])"},
    {"struct S<const N: usize = -1>;", "< const N : usize >", "< N >", "", ";"},
    {"struct S<#[cfg_attr(x, y)] T: Default, #[may_dangle] 'a>(T, &'a ());",
     "< # [ cfg_attr ( x , y ) ] T : Default , # [ may_dangle ] 'a >", "< T , 'a >", "",
     "(T, & 'a ( ))"},
    {"struct F<F> where F: for<'x> Fn(&'x u8) -> u8 { f: F }", "< F >", "< F >",
     "where F : for < 'x > Fn ( & 'x u8 ) -> u8", "{f: F}"},
    {"struct F<F> where for<'a> F: Fn(&'a u8), 'static: 'static { f: F }", "< F >", "< F >",
     "where for < 'a > F : Fn ( & 'a u8 ) , 'static : 'static", "{f: F}"},
    {"struct S<T: (Clone) + Iterator<Item = u8>, U: Into<T,>,> { t: T, u: U, }",
     "< T : ( Clone ) + Iterator < Item = u8 >, U : Into < T ,>>", "< T , U >", "", "{t: T, u: U}"},
    {"struct S<T> where T: Iterator, T::Item: Display, <T as Iterator>::Item: Debug { t: T }",
     "< T >", "< T >",
     "where T : Iterator , T :: Item : Display , < T as Iterator >:: Item : Debug", "{t: T}"},
    {"struct S<T: Trait<N = 3, Assoc: Send, Gat<'a> = u8>>(T);",
     "< T : Trait < N = 3 , Assoc : Send , Gat < 'a > = u8 >>", "< T >", "", "(T)"},
    {"struct S<T: Fn() + Send + Sync + 'static + use<'a, T>>(T);",
     "< T : Fn ( ) + Send + Sync + 'static + use < 'a , T >>", "< T >", "", "(T)"},
    {"struct S<T:>(T);", "< T :>", "< T >", "", "(T)"},
    {"struct r#Type { r#type: r#u8, r#fn: u8 }", "", "", "", "{type: r#u8, fn: u8}"},
    {"/// Docs.\n#[non_exhaustive]\n#[doc = \"more\"]\npub struct Doc { /// field\n pub a: u8 }",
     "", "", "", "{a: u8}"},
    {"#[error(\"{0}\")] struct Wrap(#[from] #[source] std::io::Error, #[backtrace] Backtrace);", "",
     "", "", "(std :: io :: Error, Backtrace)"},
    {"struct V { a: pub_thing::X, b: crate::A, c: self::B, d: super::C, e: Self, f: ::std::X }", "",
     "", "",
     "{a: pub_thing :: X, b: crate :: A, c: self :: B, d: super :: C, e: Self, f: :: std :: X}"},
    {"pub(super) struct P(pub(self) u8, pub(in crate::a) u8, pub(super) u8);", "", "", "",
     "(u8, u8, u8)"},
    {"struct T(pub (u8, u16));", "", "", "", "(( u8 , u16 ))"},
    {"struct Types { a: *const T, b: *mut [u8], c: [T; N * 2], d: (A, B), e: (), f: (T,), g: !,"
     " h: _ }",
     "", "", "",
     "{a: * const T, b: * mut [ u8 ], c: [ T ; N * 2 ], d: ( A , B ), e: ( ), f: ( T , ), g: !, h: "
     "_}"},
    {"struct Fns { a: fn(), b: unsafe extern \"C\" fn(u8, ...) -> T, c: for<'a> fn(&'a u8),"
     " d: fn(x: u8, _: u16) -> !, e: extern fn() }",
     "", "", "",
     "{a: fn ( ), b: unsafe extern \"C\" fn ( u8 , ... ) -> T, c: for < 'a > fn ( & 'a u8 ), d: fn "
     "( x : u8 , _ : u16 ) -> !, e: extern fn ( )}"},
    // A fn pointer's parameters take outer attributes, as rustc accepts them.
    {"struct Attributed { f: fn(#[allow(unused)] u8), g: fn(#[cfg(x)] a: u8, #[a] #[b] _: &str),"
     " h: unsafe extern \"C\" fn(#[cfg(x)] u8, ...) }",
     "", "", "",
     "{f: fn ( # [ allow ( unused ) ] u8 ), g: fn ( # [ cfg ( x ) ] a : u8 , # [ a ] # [ b ] _ : & "
     "str ), h: unsafe extern \"C\" fn ( # [ cfg ( x ) ] u8 , ... )}"},
    // After `for<..>`, `extern` and `unsafe` still begin a fn pointer, not a bound's path.
    {"struct HigherRanked { a: for<'a> extern \"C\" fn(&'a u8), b: for<'a> unsafe fn(&'a u8),"
     " c: for<'a, 'b> unsafe extern \"C\" fn(&'a u8, &'b u8) -> &'a u8 }",
     "", "", "",
     "{a: for < 'a > extern \"C\" fn ( & 'a u8 ), b: for < 'a > unsafe fn ( & 'a u8 ), c: for < 'a "
     ", 'b > unsafe extern \"C\" fn ( & 'a u8 , & 'b u8 ) -> & 'a u8}"},
    {"struct Dyn<'a> { a: Box<dyn Error + Send + Sync + 'a>, b: Box<dyn Fn() -> u8 + Send>,"
     " c: &'a dyn Display, d: Box<dyn for<'x> Fn(&'x u8)>, e: Box<Error + Send> }",
     "< 'a >", "< 'a >", "",
     "{a: Box < dyn Error + Send + Sync + 'a >, b: Box < dyn Fn ( ) -> u8 + Send >, c: & 'a dyn "
     "Display, d: Box < dyn for < 'x > Fn ( & 'x u8 ) >, e: Box < Error + Send >}"},
    {"struct Impl { a: impl Iterator<Item = u8> + Send }", "", "", "",
     "{a: impl Iterator < Item = u8 > + Send}"},
    {"struct M { a: m!(u8), b: a::m![x; 3], c: m! { } }", "", "", "",
     "{a: m ! ( u8 ), b: a :: m ! [ x ; 3 ], c: m ! { }}"},
    {"struct Q<T> { a: <T as Trait>::Assoc, b: <T>::Assoc, c: <Vec<T>>::X, d: <<T as A>::B as C>::D"
     " }",
     "< T >", "< T >", "",
     "{a: < T as Trait >:: Assoc, b: < T >:: Assoc, c: < Vec < T >>:: X, d: << T as A >:: B as C "
     ">:: D}"},
    {"struct G { a: Vec<Vec<Vec<u8>>>, b: HashMap<String, Vec<u8>>, c: Array<u8, 3>,"
     " d: Array<u8, { N + 1 }>, e: X<-1, 'static, true>, f: Vec::<u8> }",
     "", "", "",
     "{a: Vec < Vec < Vec < u8 >>>, b: HashMap < String , Vec < u8 >>, c: Array < u8 , 3 >, d: "
     "Array < u8 , { N + 1 } >, e: X <- 1 , 'static , true >, f: Vec ::< u8 >}"},
    {"struct R<'a> { a: &&'a mut &'static str, b: Cow<'a, str> }", "< 'a >", "< 'a >", "",
     "{a: && 'a mut & 'static str, b: Cow < 'a , str >}"},
    {"enum Empty {}", "", "", "", ""},
    {"pub enum E { A, B(u8), C { x: u8 }, }", "", "", "", "A, B(u8), C{x: u8}"},
    {"#[repr(u8)] enum D { A = 1 << 3, B = -1, C = (1, 2).0, D = f::<u8, u16>(1), E = { 1, 2 }[0] "
     "}",
     "", "", "",
     "A = 1 << 3, B = - 1, C = ( 1 , 2 ) . 0, D = f ::< u8 , u16 > ( 1 ), E = { 1 , 2 } [ 0 ]"},
    // A `>` at the top level of a discriminant is an operator, not the end of a generic list, and
    // the one of `->` closes no generic list.
    {"enum Shifts { A = 2 >> 1, B = 8 >> 2 >> 1, C = 1 << 2 >> 1, D = f::<u8>() >> 1, E = 1 > 0,"
     " F, G = f::<fn() -> u8, u16>() }",
     "", "", "",
     "A = 2 >> 1, B = 8 >> 2 >> 1, C = 1 << 2 >> 1, D = f ::< u8 > ( ) >> 1, E = 1 > 0, F, G = f"
     " ::< fn ( ) -> u8 , u16 > ( )"},
    {"enum E<'a, T: 'a> where T: Error + 'static { #[error(\"x\")] A(#[source] &'a T), #[doc = "
     "\"b\"] #[cfg_attr(all(), error(transparent))] B { #[from] b: Box<dyn Error> } = 3 }",
     "< 'a , T : 'a >", "< 'a , T >", "where T : Error + 'static",
     "A(& 'a T), B{b: Box < dyn Error >} = 3"},
    {"enum Fallible<T, E = std::io::Error> { Ok(T), Err(E) }", "< T , E >", "< T , E >", "",
     "Ok(T), Err(E)"},
    {"union U<T: Copy> { a: T, b: ManuallyDrop<u64> }", "< T : Copy >", "< T >", "",
     "{a: T, b: ManuallyDrop < u64 >}"},
    {"pub union U2 where Self: Sized { f: f32, u: u32 }", "", "", "where Self : Sized",
     "{f: f32, u: u32}"},
    {"struct E2 { a: Result<(), Box<dyn std::error::Error + Send + Sync + 'static>> }", "", "", "",
     "{a: Result < ( ) , Box < dyn std :: error :: Error + Send + Sync + 'static >>}"},
    {"struct S { f: Box<dyn FnMut(u8, &str) -> Result<(), E> + Send + 'static> }", "", "", "",
     "{f: Box < dyn FnMut ( u8 , & str ) -> Result < ( ) , E > + Send + 'static >}"},
    {"struct A<'a, T>(PhantomData<&'a T>, [fn() -> T; 0]) where T: 'a, T: ?Sized;", "< 'a , T >",
     "< 'a , T >", "where T : 'a , T : ? Sized", "(PhantomData <& 'a T >, [ fn ( ) -> T ; 0 ])"},
    {"struct Union { union: u8, auto: u8, default: u8, macro_rules: u8 }", "", "", "",
     "{union: u8, auto: u8, default: u8, macro_rules: u8}"},
    // Keywords from edition 2018 on are names in an edition-2015 crate, whose compiler hands
    // them over plain: as the item's, fields', variants' and parameters' names, and in paths.
    {"struct async<try, dyn> { await: try, dyn: Vec<dyn>, b: Box<dyn Trait>, p: async::X }",
     "< try , dyn >", "< try , dyn >", "",
     "{await: try, dyn: Vec < dyn >, b: Box < dyn Trait >, p: async :: X}"},
    {"enum await<'a, T: dyn::Bound> where dyn: 'a { try(dyn), async { dyn: T } }",
     "< 'a , T : dyn :: Bound >", "< 'a , T >", "where dyn : 'a", "try(dyn), async{dyn: T}"},
};

// Each case is parsed once and then rendered four ways, so one entry checks both what the parser
// records and what the three generics writers make of it.
TEST(SyntaxTest, ParsesItemsOfEveryShape) {
  for (const ItemCase& c : kItems) {
    SCOPED_TRACE(c.text);
    // The item refers to tokens by index, so `source` is declared before it and outlives it within
    // the iteration.
    Source source(c.text);
    auto item = parse_derive_input(source.tokens);
    // A failed parse has no value to render, hence the assertion. It leaves the whole test, so
    // cases after the failing one are not run, whereas a mismatch below lets the loop go on.
    ASSERT_TRUE(item.ok()) << testing::describe(item.error(), source);
    EXPECT_EQ(impl_generics(item.value()), c.impl_generics);
    EXPECT_EQ(type_generics(item.value()), c.type_generics);
    EXPECT_EQ(where_clause(item.value()), c.where_clause);
    EXPECT_EQ(body_text(item.value()), c.body);
  }
}

// An item that must be refused, with both the wording and the place of its diagnostic.
struct ErrorCase {
  std::string text;
  // `message @ covered source text`; the end of the whole input is the call site, which covers
  // none, and the end of a group is its closing delimiter.
  std::string expected;
};

// The same expectation reads differently depending on whether a token is there. `struct S { a:
// struct }` says `expected type` at the token found, while `struct S { a: }` says `unexpected end
// of input, expected type` at the closing brace, because the group ran out first.
const ErrorCase kMalformedItems[] = {
    {"", "unexpected end of input, expected `struct`, `enum` or `union` @ "},
    {"fn f() {}", "expected `struct`, `enum` or `union` @ fn"},
    {"#[a] pub trait T {}", "expected `struct`, `enum` or `union` @ trait"},
    {"struct {}", "expected identifier @ {"},
    {"struct fn;", "expected identifier @ fn"},
    {"struct Self;", "expected identifier @ Self"},
    {"enum E { A { self: u8 } }", "expected identifier @ self"},
    {"struct S", "unexpected end of input, expected `{`, `(` or `;` @ "},
    {"struct S(u8)", "unexpected end of input, expected `;` @ "},
    {"struct S; struct T;", "unexpected token @ struct"},
    {"struct S {} extra", "unexpected token @ extra"},
    {"struct S { a u8 }", "expected `:` @ u8"},
    {"struct S { a: }", "unexpected end of input, expected type @ }"},
    {"struct S { a: u8 b: u8 }", "unexpected token @ b"},
    {"struct S { a: struct }", "expected type @ struct"},
    {"struct S(u8 u8);", "unexpected token @ u8"},
    {"struct S<T;", "expected `>` @ ;"},
    {"struct S<3> {}", "expected lifetime or identifier @ 3"},
    {"struct S<const N> {}", "expected `:` @ >"},
    {"struct S<T = > {}", "expected type @ >"},
    {"struct S<const N: u8 = N + 1> {}", "expected `>` @ +"},
    {"struct S<T> where T {}", "expected `:` @ {"},
    {"struct S<T> where T: Clone Copy {}", "expected `{`, `(` or `;` @ Copy"},
    {"struct S { a: Vec<u8 }", "unexpected end of input, expected `>` @ }"},
    {"struct S { a: *u8 }", "expected `const` or `mut` @ u8"},
    {"struct S { a: [u8; ] }", "unexpected end of input, expected expression @ ]"},
    {"struct S { a: [u8 u8] }", "unexpected token @ u8"},
    {"struct S { a: fn(u8 u8) }", "unexpected token @ u8"},
    {"struct S { a: m! }", "unexpected end of input, expected `(`, `[` or `{` @ }"},
    // `dyn` before no bound is the plain name edition 2015 allows, and the field ends after it.
    {"struct S { a: dyn 3 }", "unexpected token @ 3"},
    {"struct S { a: X<-a> }", "expected literal @ a"},
    {"enum E { A = }", "unexpected end of input, expected expression @ }"},
    {"enum E { A = , B }", "expected expression @ ,"},
    {"enum E { A B }", "unexpected token @ B"},
    {"enum E { 1 }", "expected identifier @ 1"},
    {"enum E;", "expected `{` @ ;"},
    {"union U(u8);", "expected `{` @ ("},
    {"#[] struct S;", "unexpected end of input, expected identifier @ ]"},
    {"#![inner] struct S;", "expected `[` @ !"},
    {"# struct S;", "expected `[` @ struct"},
    {"#[a b] struct S;", "unexpected token @ b"},
    {"#[a(x) y] struct S;", "unexpected token @ y"},
    {"#[doc =] struct S;", "unexpected end of input, expected expression @ ]"},
};

// Message and position are compared as one string, so a diagnostic with the right words on the
// wrong token fails as well.
TEST(SyntaxTest, RejectsMalformedItemsAtTheOffendingToken) {
  for (const ErrorCase& c : kMalformedItems) {
    SCOPED_TRACE(c.text);
    Source source(c.text);
    auto item = parse_derive_input(source.tokens);
    // Reading the error needs a failed result, so a case that parses after all ends the test here.
    ASSERT_FALSE(item.ok());
    EXPECT_EQ(testing::describe(item.error(), source), c.expected);
  }
}

// The structure of a type as the derive's queries see it: kind, qualified self, path segments
// with their argument kinds, reference lifetimes, elements.
std::string shape(const TokenStream& tokens, const Type& type);

// Describes one generic argument. It calls `shape` for nested types, which comes back here through
// `path_shape`; that cycle is why `shape` is declared ahead of its definition.
std::string argument_shape(const TokenStream& tokens, const GenericArgument& arg) {
  switch (arg.kind) {
    case GenericArgument::Kind::Lifetime:
      return "lifetime " + print_range(tokens, arg.range);
    // A type gets no prefix since `shape` already starts with its kind. A bare `N` lands here too:
    // nothing in the tokens tells a const parameter from a type, so `Array<u8, N>` gives `path N`.
    case GenericArgument::Kind::Type:
      return shape(tokens, *arg.type());
    // Literals, negated literals and braced blocks are constants by their syntax alone: `-1` gives
    // `const - 1` and `{ N }` gives `const { N }`.
    case GenericArgument::Kind::Const:
      return "const " + print_range(tokens, arg.range);
    // The associated item's name is left out and only its type shown, so `Item = u8` and `G<'a> =
    // u8` would both read `assoc path u8`.
    case GenericArgument::Kind::AssocType:
      return "assoc " + shape(tokens, *arg.type());
    case GenericArgument::Kind::AssocConst:
      return "assoc const";
    case GenericArgument::Kind::Constraint:
      return "constraint";
  }
  // Reached only for a kind that none of the cases names. No expected shape contains a question
  // mark, so such an argument makes its comparison fail.
  return "?";
}

// Joins the segments with `::` without the printer's spaces, and shows the arguments by structure
// rather than by their source text.
std::string path_shape(const TokenStream& tokens, const Path& path) {
  std::string text = path.leading_colon ? "::" : "";
  for (size_t i = 0; i < path.segments.size(); ++i) {
    const PathSegment& segment = path.segments[i];
    if (i > 0) text += "::";
    text += testing::str(tokens[segment.ident].text);
    // Parenthesized arguments are marked but not listed, and a return type is not shown: `Fn(u8)
    // -> u8` gives `Fn()`.
    if (segment.arguments == PathSegment::Arguments::Parenthesized) text += "()";
    // Past this line the segment has angle brackets. They are printed even when the list is empty,
    // which keeps `Backtrace<>` apart from `Backtrace`. A turbofish reads the same as plain
    // brackets, so `Vec::<u8>` gives `Vec<path u8>`.
    if (segment.arguments != PathSegment::Arguments::AngleBracketed) continue;
    text += "<";
    for (size_t j = 0; j < segment.args.size(); ++j) {
      text += (j > 0 ? ", " : "") + argument_shape(tokens, segment.args[j]);
    }
    text += ">";
  }
  return text;
}

// Looked up by the numeric value of `Type::Kind`, so the order here has to follow the enumerators.
// A kind added to or moved within the enum needs the same change here, or every later name is off.
constexpr const char* kKindNames[] = {
    "path",  "ref",   "ptr", "slice", "array", "tuple", "paren",
    "never", "infer", "fn",  "dyn",   "impl",  "macro", "group",
};

// Builds the text as kind, path, lifetime, then elements in parentheses. For `&'a mut T` that is
// `ref`, ` 'a` and `(path T)`; mutability is not shown.
std::string shape(const TokenStream& tokens, const Type& type) {
  std::string text = kKindNames[static_cast<size_t>(type.kind)];
  if (type.kind == Type::Kind::Path || type.kind == Type::Kind::Macro) {
    // The marker says only that a qualified self is present. The path holds the trait's segments
    // followed by those after the `>`, so `<T as Trait>::Assoc` gives `qself Trait::Assoc`, and
    // `<T>::Assoc`, having no trait, gives `qself Assoc`.
    text += (type.has_qself ? " qself " : " ") + path_shape(tokens, type.path);
  }
  // The lifetime's index names its apostrophe, which is a token of its own; the identifier is the
  // next one.
  if (type.lifetime) text += " '" + std::string(tokens[type.lifetime->value + 1].text);
  // A type without elements gets no parentheses, so `()` is plain `tuple`. Function pointers and
  // trait objects also end here, since their inner types are not recorded as elements.
  if (type.elems.empty()) return text;
  text += "(";
  // An array lists its element type alone, so `[T; 4]` gives `array(path T)` without the length.
  for (size_t i = 0; i < type.elems.size(); ++i) {
    text += (i > 0 ? ", " : "") + shape(tokens, type.elems[i]);
  }
  return text + ")";
}

// A type on its own, without an item around it, and the structure expected from it.
struct TypeCase {
  std::string text;
  std::string shape;
};

// Several pairs differ by a single token and must not be merged: `(T)` is a parenthesised type but
// `(T,)` a tuple, and `Trait + Send` is a trait object even without `dyn`, while a lone `Trait`
// would be a path.
const TypeCase kTypes[] = {
    {"u8", "path u8"},
    {"::std::backtrace::Backtrace", "path ::std::backtrace::Backtrace"},
    {"Backtrace<>", "path Backtrace<>"},
    {"Option<Box<T>>", "path Option<path Box<path T>>"},
    {"Result<u8, T>", "path Result<path u8, path T>"},
    {"Cow<'a, str>", "path Cow<lifetime 'a, path str>"},
    {"Array<u8, 3, -1, { N }, true>",
     "path Array<path u8, const 3, const - 1, const { N }, const true>"},
    {"Array<u8, N>", "path Array<path u8, path N>"},
    {"I<Item = u8, N = 3, A: Send, G<'a> = T>",
     "path I<assoc path u8, assoc const, constraint, assoc path T>"},
    {"Vec::<u8>", "path Vec<path u8>"},
    {"Fn(u8) -> u8", "path Fn()"},
    {"Box<dyn Fn(u8) -> u8 + Send>", "path Box<dyn>"},
    {"<T as Trait>::Assoc", "path qself Trait::Assoc"},
    {"<T as a::Trait<u8>>::Assoc<'a>", "path qself a::Trait<path u8>::Assoc<lifetime 'a>"},
    {"<T>::Assoc", "path qself Assoc"},
    {"T::Assoc", "path T::Assoc"},
    {"&T", "ref(path T)"},
    {"&'a mut T", "ref 'a(path T)"},
    {"&'static str", "ref 'static(path str)"},
    {"&&'a T", "ref(ref 'a(path T))"},
    {"*const T", "ptr(path T)"},
    {"[T]", "slice(path T)"},
    {"[T; 4]", "array(path T)"},
    {"()", "tuple"},
    {"(T,)", "tuple(path T)"},
    {"(T, u8)", "tuple(path T, path u8)"},
    {"(T)", "paren(path T)"},
    {"!", "never"},
    {"_", "infer"},
    {"fn(T) -> T", "fn"},
    {"for<'a> fn(&'a T)", "fn"},
    {"for<'a> extern \"C\" fn(&'a T)", "fn"},
    {"for<'a> unsafe fn(&'a T)", "fn"},
    {"for<'a> extern fn(&'a T) -> &'a T", "fn"},
    {"dyn Trait<T>", "dyn"},
    {"dyn ?Sized + 'a", "dyn"},
    // Edition 2015's plain `dyn`; `dyn ::a::B` is read as later editions read it.
    {"dyn", "path dyn"},
    {"dyn<T>", "path dyn<path T>"},
    {"dyn ::a::B", "dyn"},
    {"try::X<async>", "path try::X<path async>"},
    {"Trait + Send", "dyn"},
    {"(Trait) + Send", "dyn"},
    {"impl Trait", "impl"},
    {"m!(T)", "macro m"},
    {"a::m![T]", "macro a::m"},
};

// Feeds `parse_type` directly, so the whole stream has to be one type.
TEST(SyntaxTest, RecordsTheShapeOfTypes) {
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(c.text);
    Source source(c.text);
    ParseStream input = ParseStream::over(source.tokens);
    auto type = parse_type(input);
    ASSERT_TRUE(type.ok()) << testing::describe(type.error(), source);
    // Without this check a parser that stopped early could still match: reading only `Trait` from
    // a longer input leaves the rest unnoticed.
    EXPECT_TRUE(input.is_empty());
    EXPECT_EQ(shape(source.tokens, type.value()), c.shape);
    // The recorded range must span all the tokens, including leading ones such as `for<'a>` or
    // `::` and trailing ones such as a return type, which the shape does not show.
    EXPECT_EQ(print_range(source.tokens, type.value().range), to_string(source.tokens));
  }
}

// The building blocks the expression scanner calls stop where their construct ends and leave
// the rest of the stream alone.
enum class Entry { Type, TypeWithoutPlus, ExprPath, TypePath, Turbofish, Attributes };

// The input usually goes on after the construct. What is compared is how far the parser went, not
// the node it returned.
struct PrefixCase {
  Entry entry;
  std::string text;
  std::string consumed;  // or the diagnostic, as `message @ covered text`
};

// The same tokens can end in different places depending on the entry. `dyn A + Send` is taken
// whole as a type but only up to `dyn A` without plus. In an expression path `a < b` stops at `a`,
// since only `::<` opens arguments there, whereas a type path reads `B<C>` as arguments.
const PrefixCase kPrefixes[] = {
    {Entry::TypeWithoutPlus, "u8 + 1", "u8"},
    {Entry::TypeWithoutPlus, "dyn A + Send", "dyn A"},
    {Entry::Type, "dyn A + Send, x", "dyn A + Send"},
    {Entry::Type, "Vec<u8> as X", "Vec < u8 >"},
    {Entry::Type, "&'a u8 + 1", "& 'a u8"},
    {Entry::ExprPath, "a::b::<u8>::c(1)", "a :: b ::< u8 >:: c"},
    {Entry::ExprPath, "Vec::<u8>::new()", "Vec ::< u8 >:: new"},
    {Entry::ExprPath, "a < b", "a"},
    {Entry::ExprPath, "a::<T>::<U>", "a ::< T >"},
    {Entry::ExprPath, "<T as Trait>::f::<u8>()", "< T as Trait >:: f ::< u8 >"},
    {Entry::ExprPath, "<Vec<T>>::new", "< Vec < T >>:: new"},
    {Entry::ExprPath, "self.x", "self"},
    {Entry::ExprPath, "::std::f", ":: std :: f"},
    {Entry::ExprPath, "1", "expected identifier @ 1"},
    {Entry::ExprPath, "<T as>::f", "expected identifier @ >"},
    {Entry::TypePath, "Fn(u8) -> u8 + Send", "Fn ( u8 ) -> u8"},
    {Entry::TypePath, "a::B<C>::D, x", "a :: B < C >:: D"},
    {Entry::Turbofish, "::<u8, 'a, 3>()", "::< u8 , 'a , 3 >"},
    {Entry::Turbofish, "::<>", "::<>"},
    {Entry::Turbofish, "::<u8", "unexpected end of input, expected `>` @ "},
    {Entry::Turbofish, "<u8>", "expected `::<` @ <"},
    {Entry::Attributes, "#[a] #[b = 1] #[c(d)] x", "# [ a ] # [ b = 1 ] # [ c ( d ) ]"},
    {Entry::Attributes, "x", ""},
};

// Drops the parsed value and keeps success or the error, which gives the differing result types of
// the entries one common type.
template <class T>
Status status_of(const Result<T>& result) {
  if (result.ok()) return Ok{};
  return result.error();
}

// The stream is taken by reference because the caller reads its position afterwards to see what
// was consumed.
Status run_entry(Entry entry, ParseStream& input) {
  switch (entry) {
    case Entry::Type:
      return status_of(parse_type(input));
    case Entry::TypeWithoutPlus:
      return status_of(parse_type_without_plus(input));
    case Entry::ExprPath:
      return status_of(parse_expr_path(input));
    case Entry::TypePath:
      return status_of(parse_type_path(input));
    case Entry::Turbofish:
      return status_of(parse_turbofish(input));
    // Finding no attribute counts as success: for `x` the list is empty, nothing is consumed, and
    // the expected text is empty.
    case Entry::Attributes:
      return status_of(parse_outer_attributes(input));
  }
  // The cases above cover each enumerator, so this line only gives the function a return on every
  // path.
  return Ok{};
}

TEST(SyntaxTest, EntriesConsumeOnlyTheirConstruct) {
  for (const PrefixCase& c : kPrefixes) {
    SCOPED_TRACE(c.text);
    Source source(c.text);
    ParseStream input = ParseStream::over(source.tokens);
    Status status = run_entry(c.entry, input);
    // The position is the index just past the last token taken, so printing from 0 up to it shows
    // exactly the consumed part. For `Vec<u8> as X` it is 4 and the text `Vec < u8 >`. After an
    // error the position is not looked at and the diagnostic is compared instead.
    std::string consumed = status.ok() ? testing::str(to_string(source.tokens, 0, input.position()))
                                       : testing::describe(status.error(), source);
    EXPECT_EQ(consumed, c.consumed);
  }
}

// The segments written inside `<T as ..>` and those after the `>` end up in one list: `a` and
// `Trait` from inside, then `f` with its turbofish arguments.
TEST(SyntaxTest, ExprPathKeepsTheSegmentsAfterAQualifiedSelf) {
  Source source("<T as a::Trait>::f::<u8>");
  ParseStream input = ParseStream::over(source.tokens);
  auto path = parse_expr_path(input);
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(path_shape(source.tokens, path.value()), "a::Trait::f<path u8>");
}

// Node ranges are what diagnostics underline: attributes from `#` to `]`, fields from their
// first attribute to the end of their type, variants to their last token.
TEST(SyntaxTest, NodeRangesCoverTheirSource) {
  // The item starts with a doc comment and ends with its closing brace, with nothing around it, so
  // the item's own range must equal the whole text.
  Source source(
      "/// Doc.\n#[error(\"x\")] pub struct S<#[a] T: Clone = u8> {\n"
      "  #[source] pub(crate) a: Box<T>,\n  b: u8\n}");
  auto parsed = parse_derive_input(source.tokens);
  ASSERT_TRUE(parsed.ok()) << testing::describe(parsed.error(), source);
  const DeriveInput& item = parsed.value();
  ASSERT_EQ(item.attrs.size(), 2u);
  // A doc comment counts as an attribute, and its span leads back to the comment as written, not
  // to a `#[doc = ..]` form.
  EXPECT_EQ(covered(source, item.attrs[0].range), "/// Doc.");
  EXPECT_EQ(covered(source, item.attrs[1].range), "#[error(\"x\")]");
  EXPECT_EQ(covered(source, item.vis), "pub");
  EXPECT_EQ(covered(source, item.range), source.text);
  const GenericParam& param = item.generics.params[0];
  // The parameter's range runs from its attribute through its default, while the two ranges
  // checked next leave out the `:` and the `=` that introduce them.
  EXPECT_EQ(covered(source, param.range), "#[a] T: Clone = u8");
  EXPECT_EQ(covered(source, param.bounds), "Clone");
  EXPECT_EQ(covered(source, param.default_value), "u8");
  ASSERT_EQ(item.fields.fields.size(), 2u);
  const Field& a = item.fields.fields[0];
  // The comma after the field belongs to the list, not to the field, so the range stops at the `>`
  // of its type.
  EXPECT_EQ(covered(source, a.range), "#[source] pub(crate) a: Box<T>");
  EXPECT_EQ(covered(source, a.vis), "pub(crate)");
  EXPECT_EQ(covered(source, a.type.range), "Box<T>");
  EXPECT_EQ(covered(source, item.fields.fields[1].range), "b: u8");
  // A field without a visibility still has a range for it, and that range is empty.
  EXPECT_TRUE(item.fields.fields[1].vis.empty());

  Source variants("enum E { #[error(\"a\")] A(u8) = 1 + 2, B { x: u8 }, C }");
  auto parsed_enum = parse_derive_input(variants.tokens);
  ASSERT_TRUE(parsed_enum.ok());
  Slice<Variant> list = parsed_enum.value().variants;
  ASSERT_EQ(list.size(), 3u);
  // The discriminant is part of the variant, the comma after it is not.
  EXPECT_EQ(covered(variants, list[0].range), "#[error(\"a\")] A(u8) = 1 + 2");
  EXPECT_EQ(covered(variants, list[0].discriminant), "1 + 2");
  // The last tree here is the brace group, so `covered` has to end on the group token to reach the
  // closing brace.
  EXPECT_EQ(covered(variants, list[1].range), "B { x: u8 }");
  EXPECT_EQ(covered(variants, list[2].range), "C");
}

// Three styles are told apart by what follows the path: nothing, a delimited group of any bracket
// kind, or an `=`. `#[f{}]` is a list although the group is empty, and `unsafe` is accepted as a
// path.
TEST(SyntaxTest, RecordsAttributeStyles) {
  Source source("#[a] #[b::c(x)] #[d = \"e\"] #[f{}] #[unsafe(no_mangle)] struct S;");
  auto parsed = parse_derive_input(source.tokens);
  ASSERT_TRUE(parsed.ok()) << testing::describe(parsed.error(), source);
  Slice<Attribute> attrs = parsed.value().attrs;
  ASSERT_EQ(attrs.size(), 5u);
  struct Expected {
    Attribute::Style style;
    std::string path;
    std::string args;
  };
  // For a name-value attribute the expected text is only the `=`, because that is the token `args`
  // points to; the literal after it is not part of that tree.
  const Expected expected[] = {
      {Attribute::Style::Path, "a", ""},
      {Attribute::Style::List, "b :: c", "( x )"},
      {Attribute::Style::NameValue, "d", "="},
      {Attribute::Style::List, "f", "{ }"},
      {Attribute::Style::List, "unsafe", "( no_mangle )"},
  };
  for (size_t i = 0; i < attrs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(attrs[i].style, expected[i].style);
    EXPECT_EQ(print_range(source.tokens, attrs[i].path.range), expected[i].path);
    // An attribute made of a path alone has nothing after the path, so its `args` is not read.
    if (attrs[i].style != Attribute::Style::Path) {
      // Cuts out the single tree that starts at `args`. For `(x)` the tree ends after the group's
      // contents, giving `( x )`; for `=` it ends one token later.
      EXPECT_EQ(to_string(tokens_of(
                    source.tokens,
                    {attrs[i].args, TokenIndex::at(source.tokens.tree_end(attrs[i].args.value))})),
                expected[i].args);
    }
  }
}

// Parameters must keep their link to the input so that errors in the generated code point at what
// the user wrote.
TEST(SyntaxTest, GeneratedGenericsCopyInputTokensAndAddCallSiteSeparators) {
  Source source("struct S<'a, T: Clone = u8>(&'a T);");
  auto parsed = parse_derive_input(source.tokens);
  ASSERT_TRUE(parsed.ok());
  TokenStream out;
  append_impl_generics(out, parsed.value());
  ASSERT_EQ(to_string(out), "< 'a , T : Clone >");
  for (size_t i = 0; i < out.size(); ++i) {
    // Telling separators by their character works because the input has no `<`, `>` or `,` inside
    // a bound. A bound such as `Into<u8>` would bring in copied tokens that look the same.
    bool separator = out[i].is_punct('<') || out[i].is_punct('>') || out[i].is_punct(',');
    // Copied tokens hold the index of the input token they came from. Of the eight written, `<`,
    // `,` and `>` have no origin, and the two of `'a` plus `T`, `:` and `Clone` do.
    EXPECT_EQ(out[i].origin == kNotFromInput, separator) << i;
    if (!separator) {
      EXPECT_EQ(out[i].span, source.tokens[out[i].origin].span) << i;
    }
  }
}

// Rebuilds `tokens`, turning every `@[..]` into an invisible group with the same contents: the
// groups macro_rules wraps around `$t:ty`, `$vis:vis` and `$p:path` fragments.
void append_invisible(TokenStream& out, const TokenStream& tokens, size_t begin, size_t end) {
  // Advances by whole trees, because the contents of a group have already been handled by the
  // recursive call when the loop moves on.
  for (size_t i = begin; i < end; i = tokens.tree_end(i)) {
    const Token& token = tokens[i];
    // The bound on `i + 1` keeps an `@` that ends its group from looking at a token outside it. An
    // `@` without a bracket group behind it is copied as an ordinary token.
    bool marker = token.is_punct('@') && i + 1 < end && tokens[i + 1].is_group(Delimiter::Bracket);
    if (!marker && !token.is_group()) {
      out.push_leaf(token);
      continue;
    }
    // Moves from the `@` to its bracket group. This drops the `@` from the output and lets the
    // loop's `tree_end(i)` step over the group.
    if (marker) ++i;
    const Token& group = tokens[i];
    Delimiter delimiter = marker ? Delimiter::None : group.delimiter();
    // The new group keeps the spans of the brackets it replaces, so positions still map to the
    // source text.
    size_t open = out.open_group(delimiter, group.span, group.open(), group.close());
    // The contents have to be added between opening and closing, since that is what makes them the
    // group's children. The recursion also converts markers inside markers, as in `@[@[@[u8]]]`.
    append_invisible(out, tokens, i + 1, tokens.tree_end(i));
    out.close_group(open);
  }
}

// Each converted marker drops one `@`, so indices into the result differ from those into the
// input. Nodes parsed from the result must be read against it.
TokenStream with_invisible_groups(const TokenStream& tokens) {
  TokenStream out;
  append_invisible(out, tokens, 0, tokens.size());
  return out;
}

// An item written with `@[..]` markers, and the shapes of its fields once the markers are
// invisible groups.
struct InvisibleCase {
  std::string text;
  std::string body;  // or the diagnostic's message
};

// A group around a type stays visible in its shape as `group(..)`, but one around a visibility
// leaves no trace. `@[]` stands for a visibility fragment that matched nothing and must be
// skipped, both before a named field and before a tuple field's type.
const InvisibleCase kInvisible[] = {
    {"struct S { a: @[u8] }", "{a: group(path u8)}"},
    {"struct S(@[Vec<T>], Box<@[T]>);", "(group(path Vec<path T>), path Box<group(path T)>)"},
    {"@[pub] struct S { @[] a: u8, @[pub(crate)] b: u8 }", "{a: path u8, b: path u8}"},
    {"struct S(@[] u8, @[(u8, u16)]);", "(path u8, group(tuple(path u8, path u16)))"},
    {"struct S { a: &'a @[dyn A + Send] }", "{a: ref 'a(group(dyn))}"},
    {"struct S { a: @[@[@[u8]]] }", "{a: group(group(group(path u8)))}"},
    {"struct S<T: @[a::Trait<u8>] + Send>(@[T]) where @[Vec<T>]: @[Clone];", "(group(path T))"},
    {"struct S { a: @[u8 u8] }", "unexpected token"},
};

TEST(SyntaxTest, LooksIntoInvisibleGroups) {
  for (const InvisibleCase& c : kInvisible) {
    SCOPED_TRACE(c.text);
    Source source(c.text);
    TokenStream tokens = with_invisible_groups(source.tokens);
    // Parses the converted stream, and the names and shapes below are read from that same stream,
    // not from `source.tokens`.
    auto item = parse_derive_input(tokens);
    // Only the message is compared for a refused item. A case meant to parse also fails here if it
    // is refused, because its expected body is no diagnostic.
    if (!item.ok()) {
      EXPECT_EQ(item.error().message, c.body);
      continue;
    }
    std::string body = item.value().fields.kind == Fields::Kind::Named ? "{" : "(";
    Slice<Field> fields = item.value().fields.fields;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) body += ", ";
      if (fields[i].name) body += testing::str(tokens[*fields[i].name].text) + ": ";
      // Uses `shape` where `body_text` prints tokens, because the group layer is what these cases
      // are about.
      body += shape(tokens, fields[i].type);
    }
    body += item.value().fields.kind == Fields::Kind::Named ? "}" : ")";
    EXPECT_EQ(body, c.body);
  }
}

TEST(SyntaxTest, DollarCrateIsAPathSegment) {
  // The lexer reads no `$crate`; the bridge hands it over as an identifier with that text.
  Source source("struct S { a: crate::x::Y }");
  TokenStream tokens;
  // Copies `struct S`. The brace group at index 2 is then rebuilt by hand, so that one of its
  // tokens can be changed on the way.
  tokens.append_range(source.tokens, 0, 2);
  const Token& brace = source.tokens[2];
  size_t group = tokens.open_group(brace.delimiter(), brace.span, brace.open(), brace.close());
  // The braces are the last tree, so every token after index 2 is inside them. All are leaves,
  // with no nested group, which is why pushing them one at a time is enough.
  for (size_t i = 3; i < source.tokens.size(); ++i) {
    Token copy = source.tokens[i];
    // Only the text changes; the token remains an identifier, and the parser has to accept it
    // where a path segment may start.
    if (copy.is_ident("crate")) copy.text = "$crate";
    tokens.push_leaf(copy);
  }
  tokens.close_group(group);
  auto item = parse_derive_input(tokens);
  ASSERT_TRUE(item.ok()) << testing::str(item.error().message);
  EXPECT_EQ(shape(tokens, item.value().fields.fields[0].type), "path $crate::x::Y");
}

// A type is built by repeating `open`, writing `inner` once and repeating `close`. With two
// levels, generics give `Vec<Vec<u8>>` and qualified self gives `<<T>::A>::A`.
struct DeepCase {
  std::string name;
  std::string open;
  std::string inner;
  std::string close;
};

// Input nested far deeper than any real type must be refused, not overflow the stack.
const DeepCase kDeep[] = {
    {"parentheses", "(", "u8", ")"},      {"generics", "Vec<", "u8", ">"},
    {"references", "&", "u8", ""},        {"slices", "[", "u8", "]"},
    {"qualified self", "<", "T", ">::A"}, {"parenthesised bounds", "(", "Clone", ")"},
};

// Each case nests through a different construct, so each of these recursive routes through the
// parser has to count its depth.
TEST(SyntaxTest, RefusesNestingTooDeep) {
  constexpr size_t kDepth = 100'000;
  for (const DeepCase& c : kDeep) {
    SCOPED_TRACE(c.name);
    std::string type;
    for (size_t i = 0; i < kDepth; ++i) type += c.open;
    type += c.inner;
    for (size_t i = 0; i < kDepth; ++i) type += c.close;
    // Parentheses around a bound are parsed in another place than parentheses around a type, so
    // this case goes into the parameter list instead of a field.
    bool is_bound = c.name == "parenthesised bounds";
    Source source(is_bound ? "struct S<T: " + type + ">(T);" : "struct S { a: " + type + " }");
    auto item = parse_derive_input(source.tokens);
    ASSERT_FALSE(item.ok());
    // The exact message matters: any other error would mean the input was refused for its syntax
    // and the depth limit was not exercised.
    EXPECT_EQ(testing::str(item.error().message), testing::nesting_too_deep());
  }
}

// These groups have no spelling in source text, so the stream is put together by hand. It is done
// in a loop, as `append_invisible` would recurse once for each level.
TEST(SyntaxTest, RefusesDeeplyNestedInvisibleGroups) {
  Source source("struct S { a: u8 }");
  TokenStream item_tokens;
  item_tokens.append_range(source.tokens, 0, 2);
  size_t brace = item_tokens.open_group(Delimiter::Brace, source.tokens[2].span,
                                        source.tokens[2].open(), source.tokens[2].close());
  // Adds `a` and `:`, the tokens at 3 and 4. The `u8` at 5 is held back until all the groups are
  // open, so it becomes the innermost content.
  item_tokens.append_range(source.tokens, 3, 5);
  std::vector<size_t> groups;
  for (size_t i = 0; i < 10'000; ++i) {
    // No source text stands behind these groups, so all their spans are the call site. The
    // returned handles are kept because each group has to be closed later.
    groups.push_back(item_tokens.open_group(Delimiter::None, kCallSite, kCallSite, kCallSite));
  }
  item_tokens.push_leaf(source.tokens[5]);
  // Groups close in the reverse order of opening, the innermost first, and the braces around them
  // last.
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) item_tokens.close_group(*it);
  item_tokens.close_group(brace);
  auto item = parse_derive_input(item_tokens);
  ASSERT_FALSE(item.ok());
  EXPECT_EQ(testing::str(item.error().message), testing::nesting_too_deep());
}

// The second case has two parameters and still expects false, so a check for a non-empty parameter
// list would not pass. The third shows that one type parameter after a lifetime is enough.
TEST(SyntaxTest, HasTypeParamsIgnoresLifetimesAndConsts) {
  struct Case {
    std::string text;
    bool has_type_params;
  };
  const Case cases[] = {
      {"struct S;", false},
      {"struct S<'a, const N: usize>(&'a [u8; N]);", false},
      {"struct S<'a, T>(&'a T);", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Source source(c.text);
    auto item = parse_derive_input(source.tokens);
    ASSERT_TRUE(item.ok());
    EXPECT_EQ(item.value().generics.has_type_params(), c.has_type_params);
  }
}

}  // namespace
}  // namespace quorvex::platform
