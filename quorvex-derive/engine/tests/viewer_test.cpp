#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "derive/lib.h"
#include "tests/test_support.h"
#include "viewer/items.h"
#include "viewer/pretty.h"
#include "viewer/report.h"
#include "viewer/viewer.h"

namespace quorvex::viewer {
namespace {

using testing::print;
using testing::Source;

// Each site as `path: input the derive is handed`, one per line.
std::string describe_sites(const Source& source) {
  std::string out;
  for (const DeriveSite& site : scan_file(source.tokens, CfgSet()).sites) {
    out += site.path + ": " + print(site.input) + "\n";
  }
  return out;
}

TEST(ViewerItems, FindsEachDeriveAndHandsTheCompilersInput) {
  struct Case {
    std::string_view text;
    std::string_view sites;
  };
  static constexpr Case kCases[] = {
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
      // Other items, inner attributes and derives on what is not a data item are passed over.
      {"#![allow(x)] use a::b; const C: u8 = { 1 }; fn f() -> u8 { 1 } impl X { fn g() {} }"
       "m!(x); mod m; #[derive(Error)] fn h() {} extern \"C\" {} #[derive(Error)] enum E { A }",
       "E: enum E { A }\n"},
  };
  for (const Case& c : kCases) {
    Source source{std::string(c.text)};
    EXPECT_EQ(c.sites, describe_sites(source)) << c.text;
  }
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
    EXPECT_EQ(c.rendered, render_diagnostic(c.source, "f.rs", range, "m")) << c.source;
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
    platform::Token token = tokens[i];
    if (token.is_group()) {
      open.emplace_back(tokens.tree_end(i),
                        out.open_group(token.delimiter, token.span, token.open, token.close));
      continue;
    }
    size_t scope_end = open.empty() ? tokens.size() : open.back().first;
    bool next_is_punct = i + 1 < scope_end && tokens[i + 1].is_punct();
    std::string pair =
        next_is_punct ? std::string(token.text) + std::string(tokens[i + 1].text) : "";
    bool forms_operator =
        std::find(std::begin(kOperators), std::end(kOperators), pair) != std::end(kOperators);
    if (token.is_punct() && !(next_is_punct && forms_operator) && token.text != "'")
      token.spacing = platform::Spacing::Alone;
    out.push_leaf(token);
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
      "{ let Self { x } = self; match self { X::A { .. } => {} X::B(_0) => ::core::write!(f, "
      "\"{}\", _0), } } } impl E for X {}"};
  EXPECT_EQ(
      "#[a]\n"
      "impl<T> ::core::fmt::Display for X<T> where T: Send {\n"
      "    fn fmt(&self, f: &mut F) -> R {\n"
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

// A diagnostic at the call site points at the derive's name, as the compiler's does.
TEST(ViewerSource, CallSiteIsTheDeriveName) {
  Source item{"#[derive(Debug, Error)] struct A;"};
  std::vector<DeriveSite> sites = scan_file(item.tokens, CfgSet()).sites;
  ASSERT_EQ(1u, sites.size());
  EXPECT_EQ("Error", item.text_of(item.tokens[sites[0].derive_name].span));
}

}  // namespace
}  // namespace quorvex::viewer
