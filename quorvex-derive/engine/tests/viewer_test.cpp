// The viewer, Rust source in and text out: the items found and the input each is handed, reports
// rendered as the compiler renders them, the readable layout, whole files and crates.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "derive/lib.h"
#include "tests/test_support.h"
#include "viewer/cfg.h"
#include "viewer/items.h"
#include "viewer/pretty.h"
#include "viewer/report.h"
#include "viewer/viewer.h"

namespace quorvex::viewer {
namespace {

using testing::print;
using testing::Source;

// Each site as `path: input the derive is handed`, one per line, then each skipped derive as
// `skipped TEXT-AT: reason`.
std::string describe_scan(const Source& source, const CfgSet& cfg = CfgSet(),
                          bool edition_2015 = false) {
  std::string out;
  FileScan scan = scan_file(source.tokens, cfg, edition_2015);
  for (const DeriveSite& site : scan.sites) out += site.path + ": " + print(site.input) + "\n";
  for (const SkippedDerive& skipped : scan.skipped) {
    out +=
        "skipped " + source.text_of(source.tokens[skipped.at].span) + ": " + skipped.reason + "\n";
  }
  return out;
}

struct ScanCase {
  std::string_view text;
  std::string_view sites;
};

void expect_scans(std::span<const ScanCase> cases, const CfgSet& cfg = CfgSet(),
                  bool edition_2015 = false) {
  for (const ScanCase& c : cases) {
    Source source{std::string(c.text)};
    EXPECT_EQ(c.sites, describe_scan(source, cfg, edition_2015)) << c.text;
  }
}

TEST(ViewerItems, FindsEachDeriveAndHandsTheCompilersInput) {
  static constexpr ScanCase kCases[] = {
      {"#[derive(Error)] struct A;", "A: struct A ;\n"},
      {"#[derive(Debug, quorvex::Error)] pub struct A(u8);", "A: pub struct A ( u8 ) ;\n"},
      {"#[derive(::quorvex::Error)] enum E {}", "E: enum E { }\n"},
      // Paths that name some other `Error`, or `Error` as a prefix, are not this derive.
      {"#[derive(other::Error)] struct A; #[derive(Error2)] struct B;"
       "#[derive(quorvex::Error::X)] struct C; #[derive(::Error)] struct D;",
       ""},
      // Derive attributes before this one were consumed by the time it runs; later ones remain,
      // as do other attributes, doc comments among them.
      {"/// Doc\n#[derive(Debug)] #[error(\"x\")] #[derive(Error)] #[derive(Clone)] struct A;",
       "A: # [ doc = \" Doc\" ] # [ error ( \"x\" ) ] # [ derive ( Clone ) ] struct A ;\n"},
      {"mod a { mod b { #[derive(Error)] union U { x: u8 } } #[derive(Error)] struct S; }"
       "#[derive(Error)] struct T;",
       "a::b::U: union U { x : u8 }\n"
       "a::S: struct S ;\n"
       "T: struct T ;\n"},
      // Generics and where clauses with braces, `->` and `;` inside them end no item early.
      {"#[derive(Error)] struct A<const N: usize = { 1 }, F: Fn() -> u8>(F) where F: Send; "
       "#[derive(Error)] struct B;",
       "A: struct A < const N : usize = { 1 } , F : Fn ( ) -> u8 > ( F ) where F : Send ;\n"
       "B: struct B ;\n"},
      // Nor do `>>>` closing a bound, an empty bound, a default of a generic type, or a const
      // argument in braces in a where clause.
      {"#[derive(Error)] struct A<U: Into<Vec<u8>>>(U); #[derive(Error)] struct B<T:>(T);"
       "#[derive(Error)] enum C<U=Vec<u8>> { X(U) } #[derive(Error)] struct D<T>(T) where T: "
       "K<{ 1 }>; #[derive(Error)] struct Z;",
       "A: struct A < U : Into < Vec < u8 >>> ( U ) ;\n"
       "B: struct B < T :> ( T ) ;\n"
       "C: enum C < U = Vec < u8 >> { X ( U ) }\n"
       "D: struct D < T > ( T ) where T : K < { 1 } >;\n"
       "Z: struct Z ;\n"},
      // Other items, inner attributes and derives on what is not a data item are passed over.
      {"#![allow(x)] use a::b; const C: u8 = { 1 }; fn f() -> u8 { 1 } impl X { fn g() {} }"
       "m!(x); mod m; #[derive(Error)] fn h() {} extern \"C\" {} #[derive(Error)] enum E { A }",
       "E: enum E { A }\n"},
  };
  expect_scans(kCases);
}

// The compiler expands a derive wherever an item may stand, and the paths read as
// `std::any::type_name` spells them.
TEST(ViewerItems, FindsItemsAtAnyDepth) {
  static constexpr ScanCase kCases[] = {
      {"fn f() { #[derive(Error)] struct A; { #[derive(Error)] struct B; } }",
       "f::A: struct A ;\n"
       "f::B: struct B ;\n"},
      {"impl X { fn m(&self) { let c = || { #[derive(Error)] struct C; }; } }"
       "trait T { fn d() { #[derive(Error)] struct D; } }",
       "<impl>::m::C: struct C ;\n"
       "T::d::D: struct D ;\n"},
      // `impl` and `const` in a signature or generics name no body; `if !{..}` is no macro.
      {"const fn f() -> impl X { #[derive(Error)] struct A; } impl<const N: usize> Y for Z<N> { "
       "fn g() { if !{ #[derive(Error)] struct B; true } {} } }",
       "f::A: struct A ;\n"
       "<impl>::g::B: struct B ;\n"},
      {"const _: () = { #[derive(Error)] struct A; }; static S: u8 = { #[derive(Error)] struct "
       "B; 1 }; mod m { pub fn f() -> u8 { match 1 { _ => { #[derive(Error)] enum E {} 2 } } } }",
       "_::A: struct A ;\n"
       "S::B: struct B ;\n"
       "m::f::E: enum E { }\n"},
      // An item inside an item: the inner derive runs on its own.
      {"#[derive(Error)] struct A([u8; { #[derive(Error)] struct B; 1 }]);",
       "A: struct A ( [ u8 ; { # [ derive ( Error ) ] struct B ; 1 } ] ) ;\n"
       "B: struct B ;\n"},
  };
  expect_scans(kCases);
}

// Under the names a file gives the derive, and under no name that belongs to something else.
TEST(ViewerItems, RecognisesTheDeriveUnderItsImportedNames) {
  static constexpr ScanCase kCases[] = {
      {"use quorvex::Error as QError; #[derive(QError)] struct A;", "A: struct A ;\n"},
      {"use quorvex::{self, Error}; #[derive(Error)] struct A; #[derive(quorvex::Error)] struct B;",
       "A: struct A ;\nB: struct B ;\n"},
      {"use ::quorvex as q; #[derive(q::Error)] struct A; use quorvex::*; #[derive(Error)] "
       "struct B;",
       "A: struct A ;\nB: struct B ;\n"},
      {"use quorvex::{Error as E, x::{y}}; fn f() { #[derive(E)] struct A; }",
       "f::A: struct A ;\n"},
      // Another `Error` imported: not this derive, in the scope and the blocks inside it.
      {"use other::Error; #[derive(Error)] struct A; fn f() { #[derive(Error)] struct B; }", ""},
      // A module sees its own imports, and its parent's only through `use super::*`.
      {"use quorvex::Error as Q; mod a { #[derive(Q)] struct A; } mod b { use super::*; "
       "#[derive(Q)] struct B; } mod c { use super::Q; #[derive(Q)] struct C; }",
       "b::B: struct B ;\nc::C: struct C ;\n"},
      // Inside cfg_attr.
      {"use quorvex::Error as Q; #[cfg_attr(all(), derive(Debug, Q))] struct A;",
       "A: struct A ;\n"},
      // Through `extern crate`, from the module itself and from the crate root.
      {"extern crate quorvex; use self::quorvex::Error; #[derive(Error)] struct A; mod m { use "
       "crate::quorvex::Error as E; #[derive(E)] struct B; }",
       "A: struct A ;\nm::B: struct B ;\n"},
      {"extern crate quorvex as q; mod m { #[derive(q::Error)] struct A; }", "m::A: struct A ;\n"},
      // A `::` path names the crate by its `extern crate` alias, and no other crate's.
      {"extern crate quorvex as q; #[derive(::q::Error)] struct A; #[derive(::other::Error)] "
       "struct B;",
       "A: struct A ;\n"},
      // Re-exported by a module of the crate, named through it, its glob, or `crate::` and
      // `super::` paths.
      {"mod m { pub use quorvex::Error; } use m::Error; #[derive(Error)] struct A; "
       "#[derive(m::Error)] struct B; mod n { use super::m::*; #[derive(Error)] struct C; "
       "#[derive(crate::m::Error)] struct D; #[derive(self::super::m::Error)] struct E; }",
       "A: struct A ;\nB: struct B ;\nn::C: struct C ;\nn::D: struct D ;\nn::E: struct E ;\n"},
      {"mod a { pub mod b { pub use quorvex::Error as Derive; } } use a::b::Derive as D; fn f() "
       "{ #[derive(D)] struct A; }",
       "f::A: struct A ;\n"},
      // A prelude module that re-exports the crate's items by glob, the derive named through it.
      {"mod prelude { pub use quorvex::*; } #[derive(prelude::Error)] struct A;",
       "A: struct A ;\n"},
      // A `use` whose cfg does not hold imports nothing; an import of itself is no cycle.
      {"#[cfg(windows)] use quorvex::Error as W; #[derive(W)] struct A; use a::{self}; "
       "mod x { pub use self::x as y; use y::Error; #[derive(Error)] struct B; }",
       ""},
  };
  expect_scans(kCases);
}

// A `use` path starts at the crate root in edition 2015, and in the module after it.
TEST(ViewerItems, ReadsUsePathsByTheEdition) {
  static constexpr ScanCase kCases[] = {
      {"mod errors { pub use quorvex::Error; } mod m { use errors::Error; #[derive(Error)] "
       "struct A; }",
       "m::A: struct A ;\n"},
  };
  expect_scans(kCases, CfgSet(), true);
  static constexpr ScanCase kLater[] = {{kCases[0].text, ""}};
  expect_scans(kLater);
}

// What the compiler hands the derive once it has configured the item against `unix` and
// `feature = "a"`.
TEST(ViewerItems, ConfiguresTheItemAsTheCompilerDoes) {
  static constexpr ScanCase kCases[] = {
      {"#[derive(Error)] enum E { #[cfg(windows)] Pipe, #[cfg(unix)] Socket, #[cfg(not(unix))] "
       "X(u8), Y { #[cfg(any(windows, feature = \"b\"))] a: u8, b: u8 }, Z(#[cfg(windows)] u8, "
       "u16), W(u8, #[cfg(windows)] u16), V }",
       "E: enum E { # [ cfg ( unix ) ] Socket , Y { b : u8 } , Z ( u16 ) , W ( u8 , ) , V }\n"},
      {"#[derive(Error)] struct S<#[cfg(windows)] T, U> { #[cfg(feature = \"a\")] a: U }",
       "S: struct S <U > { # [ cfg ( feature = \"a\" ) ] a : U }\n"},
      // cfg_attr, nested and with several attributes; false predicates leave nothing.
      {"#[cfg_attr(unix, derive(Error), error(\"a\"), cfg_attr(feature = \"a\", error(\"b\")))]"
       "#[cfg_attr(windows, error(\"w\"))] enum E { #[cfg_attr(all(unix, not(windows)), "
       "error(\"x\"))] A }",
       "E: # [ error ( \"a\" ) ] # [ error ( \"b\" ) ] enum E { # [ error ( \"x\" ) ] A }\n"},
      {"#[cfg_attr(windows, derive(Error))] struct A; #[cfg(windows)] #[derive(Error)] struct B;"
       "#[derive(Error)] #[cfg(any())] struct C; #[cfg(test)] mod tests { #[derive(Error)] struct "
       "D; } #[cfg(windows)] fn f() { #[derive(Error)] struct F; } #[derive(Error)] #[cfg(true)] "
       "struct G; mod m { #![cfg(windows)] #[derive(Error)] struct H; }",
       "G: # [ cfg ( true ) ] struct G ;\n"},
      // An item the cfg removes ends where its own tokens do, the next item right after it.
      {"#[cfg(windows)] struct W; #[derive(Error)] struct V; #[cfg(windows)] enum X {} "
       "#[derive(Error)] struct Y;",
       "V: struct V ;\nY: struct Y ;\n"},
  };
  CfgSet cfg("unix\nfeature=\"a\"\n");
  expect_scans(kCases, cfg);
}

// Where the item is known only once a macro expands, the derive is named, not guessed.
TEST(ViewerItems, NamesTheDerivesInsideMacros) {
  static constexpr ScanCase kCases[] = {
      {"m! { #[derive(Debug, Error)] struct A; } macro_rules! make { ($n:ident) => { "
       "#[derive(quorvex::Error)] struct $n; }; } #[derive(Error)] struct B; include!(\"x.rs\");",
       "B: struct B ;\n"
       "skipped Error: derive(Error) not shown: it is inside the invocation of `m!`, whose items "
       "only the compiler knows once it expands the macro\n"
       "skipped Error: derive(Error) not shown: it is inside the `macro_rules! make` body, whose "
       "items exist only where the macro is invoked\n"
       "skipped include: include! not followed: the items it includes are not shown\n"},
      // `$crate` names the macro's crate, whatever imports the place it is used in has.
      {"macro_rules! make { () => { #[derive(Debug, $crate::Error)] struct A; }; }",
       "skipped Error: derive(Error) not shown: it is inside the `macro_rules! make` body, whose "
       "items exist only where the macro is invoked\n"},
      // A derive named through a module in another file cannot be told apart: named, not
      // dropped.
      {"mod errors; use errors::Error; #[derive(Error)] struct A; #[derive(errors::Error)] "
       "struct B; use errors::{Error as E}; #[derive(E)] struct C; #[derive(errors::Other)] "
       "struct D;",
       "skipped Error: derive(Error) not shown: its name comes from a module in a file that is "
       "not read (`cargo quorvex-expand` reads the crate's modules)\n"
       "skipped Error: derive(Error) not shown: its name comes from a module in a file that is "
       "not read (`cargo quorvex-expand` reads the crate's modules)\n"
       "skipped E: derive(Error) not shown: its name comes from a module in a file that is not "
       "read (`cargo quorvex-expand` reads the crate's modules)\n"},
  };
  expect_scans(kCases);
}

// A test function exists only in the crate's test build, as a `cfg(test)` module does.
TEST(ViewerItems, ReadsTestFunctionsAsCfgTest) {
  static constexpr ScanCase kCases[] = {
      {"#[test] fn t() { #[derive(Error)] struct A; } #[tokio::test(flavor = \"x\")] async fn "
       "u() { #[derive(Error)] struct B; } #[cfg(test)] mod tests { #[derive(Error)] struct C; "
       "} #[test_case] fn v() { #[derive(Error)] struct D; }",
       "v::D: struct D ;\n"},
  };
  expect_scans(kCases);
  static constexpr ScanCase kTests[] = {
      {kCases[0].text,
       "t::A: struct A ;\nu::B: struct B ;\ntests::C: struct C ;\nv::D: struct D ;\n"}};
  expect_scans(kTests, CfgSet("test\n"));
}

TEST(ViewerReport, RendersLikeTheCompiler) {
  struct Case {
    std::string_view source;
    std::string_view covered;  // The range: the first occurrence of this text.
    std::string_view rendered;
  };
  static constexpr Case kCases[] = {
      {"struct A;\n#[from] x\n", "#[from]",
       "error: m\n"
       " --> f.rs:2:1\n"
       "  |\n"
       "2 | #[from] x\n"
       "  | ^^^^^^^\n"},
      // Columns count characters, not bytes; a tab stays a tab under the line.
      {"\t\xC3\xA9t\xC3\xA9 = bad;", "bad",
       "error: m\n"
       " --> f.rs:1:8\n"
       "  |\n"
       "1 | \t\xC3\xA9t\xC3\xA9 = bad;\n"
       "  | \t      ^^^\n"},
      // A range over several lines is underlined where it starts and where it ends.
      {"\n\n\n\n\n\n\n\n\nunion U {\n  a: u8,\n  b: u16,\n}\n", "union U {\n  a: u8,\n  b: u16,\n}",
       "error: m\n"
       "  --> f.rs:10:1\n"
       "   |\n"
       "10 | union U {\n"
       "   | ^^^^^^^^^\n"
       "...\n"
       "13 | }\n"
       "   | ^\n"},
      // An empty range at the end of the text still gets one caret.
      {"struct A {", "", "error: m\n --> f.rs:1:11\n  |\n1 | struct A {\n  |           ^\n"},
  };
  for (const Case& c : kCases) {
    size_t at = c.covered.empty() ? c.source.size() : c.source.find(c.covered);
    platform::ByteRange range{static_cast<uint32_t>(at),
                              static_cast<uint32_t>(at + c.covered.size())};
    EXPECT_EQ(c.rendered, render_diagnostic(SourceFile("f.rs", c.source), range, "m")) << c.source;
  }
}

// A copy of `tokens` in which a joint punctuation character is joint only where it forms an
// operator with the next one (`::`, `->`, `==`, ...); elsewhere joining changes nothing the
// compiler reads (`<&`, `>:`), and a layout is free to write it either way.
platform::TokenStream with_meaningful_spacing(const platform::TokenStream& tokens) {
  static constexpr std::string_view kOperators[] = {
      "::", "->", "=>", "==", "!=", "<=", ">=", "&&", "||", "+=", "-=",
      "*=", "/=", "%=", "^=", "&=", "|=", "<<", ">>", "..", "<-"};
  platform::TokenStream out;
  std::vector<std::pair<size_t, size_t>> open;  // (end in `tokens`, index in `out`)
  for (size_t i = 0; i < tokens.size(); ++i) {
    for (; !open.empty() && open.back().first <= i; open.pop_back())
      out.close_group(open.back().second);
    const platform::Token& token = tokens[i];
    if (token.is_group()) {
      open.emplace_back(tokens.tree_end(i),
                        out.open_group(token.delimiter(), token.span, token.open(), token.close()));
      continue;
    }
    size_t scope_end = open.empty() ? tokens.size() : open.back().first;
    bool next_is_punct = i + 1 < scope_end && tokens[i + 1].is_punct();
    std::string pair =
        next_is_punct ? std::string(token.text) + std::string(tokens[i + 1].text) : "";
    bool forms_operator =
        std::find(std::begin(kOperators), std::end(kOperators), pair) != std::end(kOperators);
    if (token.is_punct() && !(next_is_punct && forms_operator) && token.text != "'") {
      out.push_punct(token.text[0], platform::Spacing::Alone, token.span);
    } else {
      out.push_leaf(token);
    }
  }
  for (; !open.empty(); open.pop_back()) out.close_group(open.back().second);
  return out;
}

// The readable layout only moves whitespace: read back, it is the derive's output token for token.
TEST(ViewerPretty, KeepsEveryToken) {
  static constexpr std::string_view kItems[] = {
      "#[derive(Error)] #[error(\"read failed: {source}\")] pub struct ReadError { #[from] "
      "source: std::io::Error, #[backtrace] trace: std::backtrace::Backtrace }",
      "#[derive(Error)] pub enum E<'a, T: Clone = u8> where T: Send { #[error(\"{0:?} {x}\", x = "
      "if .1 { -.0 } else { 1 })] A(&'a T, bool), #[error(transparent)] B(#[from] Box<dyn "
      "std::error::Error>), C }",
      "#[derive(Error)] #[error(\"x\")] struct Bad { #[from] a: u8, b: u8 }",
      // Lone punctuation that would read as one operator if written together.
      "#[derive(Error)] #[error(\"{}\", .0 = = .1 < - .0 & & .1 ! = .0 : : x)] struct P(u8, u8);",
  };
  for (std::string_view text : kItems) {
    Source item{std::string(text)};
    std::vector<DeriveSite> sites = scan_file(item.tokens, CfgSet()).sites;
    ASSERT_EQ(1u, sites.size()) << text;
    platform::TokenStream output = derive::derive_error(sites[0].input).tokens;
    Source laid_out{pretty_print(output)};
    EXPECT_EQ(print(with_meaningful_spacing(output)),
              print(with_meaningful_spacing(laid_out.tokens)))
        << laid_out.text;
  }
}

TEST(ViewerPretty, LaysOutBlocksAndStatements) {
  Source generated{
      "#[a] impl<T> ::core::fmt::Display for X<T> where T: Send { fn fmt(&self, f: &mut F) -> R "
      "{ use ::q::T as _; let Self { x } = self; match self { X::A { .. } => {} X::B(_0) => "
      "::core::write!(f, "
      "\"{}\", _0), } } } impl E for X {}"};
  EXPECT_EQ(
      "#[a]\n"
      "impl<T> ::core::fmt::Display for X<T> where T: Send {\n"
      "    fn fmt(&self, f: &mut F) -> R {\n"
      "        use ::q::T as _;\n"
      "        let Self { x } = self;\n"
      "        match self {\n"
      "            X::A { .. } => {}\n"
      "            X::B(_0) => ::core::write!(f, \"{}\", _0),\n"
      "        }\n"
      "    }\n"
      "}\n"
      "\n"
      "impl E for X {}\n",
      pretty_print(generated.tokens));
}

TEST(ViewerSource, RefusesWhatItCannotView) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  static constexpr Case kCases[] = {
      {"#[derive(Error)]\nstruct A { s: \"open }", "f.rs:2:15: not Rust source: "},
      {"#[derive(Debug)] struct A;", "f.rs: no item derives Error"},
      {"", "f.rs: no item derives Error"},
  };
  for (const Case& c : kCases) {
    for (Form form : {Form::Raw, Form::Readable}) {
      auto viewed = view_source(c.text, "f.rs", form);
      ASSERT_FALSE(viewed.ok()) << c.text;
      EXPECT_EQ(0u, viewed.error().message.find(c.message)) << viewed.error().message;
    }
  }
}

TEST(ViewerSource, ShowsADiagnosticOrItsTokens) {
  std::string text = "#[derive(Error)]\n#[error(\"a\")]\n#[error(\"b\")]\nstruct A;\n";
  auto readable = view_source(text, "f.rs", Form::Readable);
  ASSERT_TRUE(readable.ok());
  ASSERT_EQ(1u, readable.value().size());
  EXPECT_EQ(ItemView::Kind::Rejected, readable.value()[0].kind);
  EXPECT_EQ(
      "error: only one #[error(...)] attribute is allowed\n"
      " --> f.rs:3:1\n"
      "  |\n"
      "3 | #[error(\"b\")]\n"
      "  | ^^^^^^^^^^^^^\n",
      readable.value()[0].text);

  auto raw = view_source(text, "f.rs", Form::Raw);
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(ItemView::Kind::Expanded, raw.value()[0].kind);
  EXPECT_EQ(0u,
            raw.value()[0].text.find(
                ":: core :: compile_error ! { \"only one #[error(...)] attribute is allowed\" }"))
      << raw.value()[0].text;
}

// A byte-order mark is skipped and CRLF read as LF, in string literals too, as the compiler
// reads the file; locations are those of the text read.
TEST(ViewerSource, ReadsTheFileAsTheCompilerDoes) {
  std::string text = normalized_source(
      "\xEF\xBB\xBF#[derive(Error)]\r\n#[error(\"a\r\nb\")]\r\nstruct A;\r\nm! {\r\n"
      "  #[derive(Error)] struct B;\r\n}\r\n");
  EXPECT_EQ(0u, text.find("#[derive(Error)]\n#[error(\"a\nb\")]\nstruct A;\n")) << text;
  auto raw = view_source(text, "f.rs", Form::Raw);
  ASSERT_TRUE(raw.ok());
  ASSERT_EQ(2u, raw.value().size());
  const ItemView& item = raw.value()[0];
  // The derive writes the message back as a literal of its own: the line break, escaped.
  EXPECT_NE(std::string::npos, item.text.find("write_str ( \"a\\nb\" )")) << item.text;
  EXPECT_EQ("A 4:8",
            item.path + " " + std::to_string(item.at.line) + ":" + std::to_string(item.at.column));
  const ItemView& skipped = raw.value()[1];
  EXPECT_EQ(ItemView::Kind::Skipped, skipped.kind);
  EXPECT_EQ("6:12", std::to_string(skipped.at.line) + ":" + std::to_string(skipped.at.column));
}

// With every branch shown, each item appears once per distinct expansion, under the condition
// of the branches that give it.
TEST(ViewerSource, ShowsEveryBranchUnderItsCondition) {
  std::string text =
      "#[derive(Error)] enum E { #[cfg(unix)] #[error(\"a\")] A, #[error(\"b\")] B }\n"
      "#[cfg(windows)] #[derive(Error)] struct W;\n"
      "#[derive(Error)] #[cfg_attr(unix, doc = \"no change\")] struct D;\n"
      "#[derive(Error)] #[error(\"f\")] enum F { #[cfg(all(unix, feature = \"x\"))] A, B }\n"
      "#[cfg(test)] mod tests { #[derive(Error)] struct T; }\n"
      "#[test] fn t() { #[derive(Error)] struct L; }\n"
      "#[cfg(unix)] mod u { #![cfg(feature = \"y\")] #[derive(Error)] #[error(\"g\")] enum G { "
      "#[cfg(test)] A, B } }\n";
  CfgSet cfg;
  cfg.show_all_branches();
  auto viewed = view_source(text, "f.rs", Form::Raw, cfg);
  ASSERT_TRUE(viewed.ok());
  std::string described;
  for (const ItemView& item : viewed.value()) {
    bool has_a = item.text.find(":: A") != std::string::npos;
    described += item.path + (has_a ? " with A" : "") + " when " + item.condition + "\n";
  }
  EXPECT_EQ(
      "E with A when unix\n"
      "E when not(unix)\n"
      "W when windows\n"
      "D when \n"
      "F with A when all(unix, feature = \"x\")\n"
      "F when any(all(unix, not(feature = \"x\")), not(unix))\n"
      "tests::T when test\n"
      "t::L when test\n"
      "u::G with A when all(test, unix, feature = \"y\")\n"
      "u::G when all(not(test), unix, feature = \"y\")\n",
      described);
}

// No branch that no target can have: a key a target has one value of takes one of the values
// tested or none, `unix` and `windows` are not both set, and a name that no longer changes
// anything is not split on. A fixed name is set in every branch.
TEST(ViewerSource, EnumeratesOnlyBranchesATargetCanHave) {
  struct Case {
    std::string_view item;
    std::string_view fixed;
    size_t branches;
  };
  static constexpr Case kCases[] = {
      {"enum E { #[cfg(unix)] A, #[cfg(windows)] B, #[cfg(target_os = \"linux\")] C, "
       "#[cfg(target_os = \"macos\")] D, #[cfg(target_os = \"none\")] F }",
       "", 3 * 4},
      {"enum E { #[cfg(panic = \"unwind\")] A, #[cfg(panic = \"abort\")] B }", "", 3},
      {"enum E { #[cfg(any(feature = \"a\", feature = \"b\", feature = \"c\", feature = "
       "\"d\", feature = \"e\", feature = \"f\", feature = \"g\", feature = \"h\"))] A }",
       "", 2},
      {"enum E { #[cfg(feature = \"a\")] A, #[cfg(feature = \"b\")] B }", "feature=\"a\"\n", 2},
  };
  for (const Case& c : kCases) {
    Source item{std::string(c.item)};
    std::vector<CfgPredicate> tested;
    collect_cfg_predicates(item.tokens, 0, item.tokens.size(), tested);
    auto branches = enumerate_branches(tested, {}, CfgSet(c.fixed));
    ASSERT_TRUE(branches) << c.item;
    EXPECT_EQ(c.branches, branches->size()) << c.item;
    for (const CfgBranch& branch : *branches) {
      EXPECT_FALSE(branch.cfg.has("unix") && branch.cfg.has("windows")) << branch.condition;
      if (!c.fixed.empty()) {
        EXPECT_TRUE(branch.cfg.has("feature", "a")) << branch.condition;
      }
    }
  }
}

// Independent names double the branches, each expanded and shown: past the limit the item is
// named instead.
TEST(ViewerSource, NamesAnItemWithTooManyBranches) {
  std::string item = "#[derive(Error)] enum E {";
  for (int i = 0; i < 13; ++i)
    item += " #[cfg(feature = \"f" + std::to_string(i) + "\")] V" + std::to_string(i) + ",";
  item += " }";
  CfgSet cfg;
  cfg.show_all_branches();
  auto viewed = view_source(item, "f.rs", Form::Raw, cfg);
  ASSERT_TRUE(viewed.ok());
  ASSERT_EQ(1u, viewed.value().size());
  EXPECT_EQ(ItemView::Kind::Skipped, viewed.value()[0].kind);
  EXPECT_EQ(
      "--all-cfg: the item's cfg names give more than 4096 configurations; set some of them "
      "with --cfg or --features",
      viewed.value()[0].text);
}

// A diagnostic at the call site points at the derive's name, as the compiler's does.
TEST(ViewerSource, CallSiteIsTheDeriveName) {
  Source item{"#[derive(Debug, Error)] struct A;"};
  std::vector<DeriveSite> sites = scan_file(item.tokens, CfgSet()).sites;
  ASSERT_EQ(1u, sites.size());
  EXPECT_EQ("Error", item.text_of(item.tokens[sites[0].derive_name].span));
}

}  // namespace
}  // namespace quorvex::viewer

namespace quorvex::viewer {
namespace {

// `mod name;` declarations whose files the crate's reader looks for: with their `path` and the
// inline modules around them; not those a cfg removes, nor those inside functions.
TEST(ViewerCrate, DeclaresTheModulesInFilesOfTheirOwn) {
  std::string text =
      "mod a; #[cfg(windows)] mod w; #[cfg_attr(unix, path = \"u.rs\")] pub(crate) mod u;\n"
      "#[path = r\"p\\q.rs\"] mod p; #[path = \"x\\\\y.rs\"] mod x;\n"
      "#[path = \"outer\"] mod o { mod inner { mod deep; } } fn f() { mod block; }\n"
      "mod inline { #![cfg(windows)] mod gone; } m! { mod in_macro; }";
  auto declared = declared_modules(text, "f.rs", CfgSet("unix\n"));
  ASSERT_TRUE(declared.ok());
  std::string described;
  for (const ModuleDeclaration& d : declared.value()) {
    described += d.module.name + "=" + d.module.path;
    for (const ModuleName& m : d.inline_modules) described += " in " + m.name + "=" + m.path;
    described += "\n";
  }
  EXPECT_EQ("a=\nu=u.rs\np=p\\q.rs\nx=x\\y.rs\ndeep= in o=outer in inner=\n", described);
}

// The files of a crate read as one: each in place of its declaration, located in its own file,
// and its names resolved with the whole crate's.
TEST(ViewerCrate, ReadsEachFileInPlaceOfItsDeclaration) {
  std::vector<CrateFile> files = {
      {"src/lib.rs",
       "mod derive;\nmod errors;\nuse errors::Error as "
       "Top;\n#[derive(Top)]\n#[error(\"t\")]\nstruct "
       "T;\n"},
      {"src/derive.rs", "pub use quorvex::Error as Derive;\n", 0, 0},
      {"src/errors.rs",
       "pub use crate::derive::Derive as Error;\nmod io;\n\n#[derive(Error)]\n#[error(\"e\")]\n"
       "pub struct E;\n",
       0, 1},
      {"src/errors/io.rs", "#[derive(super::Error)]\n#[error(\"{0}\")]\nstruct Io(u8);\n", 2, 0},
  };
  auto viewed = view_crate(files, {Form::Raw, false}, CfgSet());
  ASSERT_TRUE(viewed.ok()) << viewed.error().message;
  std::string described;
  for (const ItemView& item : viewed.value()) {
    described += item.path + " in [" + item.module + "] " + std::string(files[item.file].name) +
                 ":" + std::to_string(item.at.line) + ":" + std::to_string(item.at.column) + "\n";
  }
  EXPECT_EQ(
      "errors::io::Io in [errors::io] src/errors/io.rs:3:8\n"
      "errors::E in [errors] src/errors.rs:6:12\n"
      "T in [] src/lib.rs:6:8\n",
      described);
  // A text that does not lex is named with its own file's location.
  files[3].text = "struct \"open";
  auto refused = view_crate(files, {Form::Raw, false}, CfgSet());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(0u, refused.error().message.find("src/errors/io.rs:1:8: not Rust source: "))
      << refused.error().message;
}

}  // namespace
}  // namespace quorvex::viewer
