// The lexer, source text in and canonical text out: every kind of token, comments and doc comments,
// spans, nesting deeper than the call stack, and each text the compiler refuses, with its message.
#include "lexer/lexer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace quorvex::platform {
namespace {

using testing::Source;

// The canonical text has to be valid input as well as expected output, because it is lexed again.
// A case whose printed form reads back differently fails even when the first print matches.
struct PrintCase {
  const char* rust;
  const char* canonical;
};

// Each input prints as its canonical text, and that text reads back as the same tokens: the
// canonical text stands for the tokens wherever streams are compared by it.
void expect_prints(std::span<const PrintCase> cases) {
  // Each case is lexed twice, and both failures name the original input, so a message does not
  // tell at once which pass went wrong. Only printed text is compared here. Spans differ between
  // the two passes wherever the spacing does.
  for (const auto& c : cases) {
    Source source(c.rust);
    EXPECT_EQ(testing::print(source.tokens), c.canonical) << "input: " << c.rust;
    // Reading the canonical text back shows that the added spaces change no token. `1.foo()`
    // prints as `1 . foo ( )`, and that must print the same again instead of turning into a float
    // `1.`.
    Source reread(c.canonical);
    EXPECT_EQ(testing::print(reread.tokens), c.canonical) << "input: " << c.rust;
  }
}

// A run of punctuation prints without gaps as long as each character is joint with the next, so
// `<<=>>=` stays one run of six. A space, a comment, a delimiter or an identifier ends the run:
// `a: :b` keeps its two colons apart, and `#![` prints as `#! [`.
TEST(Lexer, IdentifiersAndPunctuation) {
  static constexpr PrintCase kCases[] = {
      {"", ""},
      {"  \t\n\r ", ""},
      {"struct A;", "struct A ;"},
      {"_ _x x_1 __", "_ _x x_1 __"},
      {"r#type r#match r#x", "r#type r#match r#x"},
      {"ident_é ünïcode 名前 café", "ident_é ünïcode 名前 café"},
      // Joint when the next character is punctuation: `::` is `:` joined to `:`.
      {"::core::fmt", ":: core :: fmt"},
      {"a::b", "a :: b"},
      {"a += b -> c => d ..= e != f", "a += b -> c => d ..= e != f"},
      {"<<=>>=", "<<=>>="},
      {"$ @ ~ ^ ? % # !", "$ @ ~ ^ ? % # !"},
      {"a: :b", "a : : b"},
      // A comment between two punctuation characters separates them.
      {"+/**/+ -// x\n-", "+ + - -"},
      {"#![allow(x)]", "#! [ allow ( x ) ]"},
      {"&'a T", "& 'a T"},
  };
  expect_prints(kCases);
}

// Both delimiters of a group print with a space on their inner side, so an empty group is `( )`,
// and groups nest in any mix of kinds.
TEST(Lexer, Groups) {
  static constexpr PrintCase kCases[] = {
      {"()", "( )"},
      {"[] {}", "[ ] { }"},
      {"f(a, [b], {c})", "f ( a , [ b ] , { c } )"},
      {"((((x))))", "( ( ( ( x ) ) ) )"},
      {"{ a: (b, [c; 2]) }", "{ a : ( b , [ c ; 2 ] ) }"},
  };
  expect_prints(kCases);
}

// What follows the quote tells the two apart: `'a'` closes after one character and is a literal,
// while `'a` does not close and is a lifetime. In `'a 'b'` the first quote must not pair with the
// second, which would make a literal out of `'a '`.
TEST(Lexer, LifetimesAndCharacters) {
  static constexpr PrintCase kCases[] = {
      {"'a", "'a"},
      {"'static 'outer: loop {}", "'static 'outer : loop { }"},
      {"'_", "'_"},
      {"'r#async", "'r#async"},
      {"<'a, 'b: 'a>", "< 'a , 'b : 'a >"},
      {"'a' 'Z' '_' '1'", "'a' 'Z' '_' '1'"},
      {"' ' '\"' '\\'' '\\\\'", "' ' '\"' '\\'' '\\\\'"},
      {"'\\n' '\\r' '\\t' '\\0' '\\x7F'", "'\\n' '\\r' '\\t' '\\0' '\\x7F'"},
      {"'\\u{1F600}' '\\u{10_FFFF}' 'é' '名' '😀'", "'\\u{1F600}' '\\u{10_FFFF}' 'é' '名' '😀'"},
      {"b'x' b'\\xFF' b'\\''", "b'x' b'\\xFF' b'\\''"},
      // A lifetime right before a character literal.
      {"'a 'b'", "'a 'b'"},
  };
  expect_prints(kCases);
}

// Literals keep their spelling, with underscores, suffix and exponent case unchanged. A float
// takes one dot, so `1.0.1` splits into `1.0`, `.` and `1`. In `0x1e5` the `e` is a hexadecimal
// digit and not an exponent, and a hexadecimal literal takes no fraction, so `0x1.5` is three
// tokens. A minus sign is punctuation, never part of the number.
TEST(Lexer, Numbers) {
  static constexpr PrintCase kCases[] = {
      {"0 1 42 1_000_000", "0 1 42 1_000_000"},
      {"1u8 2i128 3usize 4_u32", "1u8 2i128 3usize 4_u32"},
      {"0x1F 0xdead_BEEF 0o17 0b1010_1010 0xFFu8 0b1i64",
       "0x1F 0xdead_BEEF 0o17 0b1010_1010 0xFFu8 0b1i64"},
      {"1.0 1.5f32 0.25f64 1_0.0_1", "1.0 1.5f32 0.25f64 1_0.0_1"},
      {"1.0e10 1e10 1E-3 2.5e+7f64 1e1_0 1_e5", "1.0e10 1e10 1E-3 2.5e+7f64 1e1_0 1_e5"},
      // `1.` is a float when no identifier or second dot follows.
      {"1. ", "1."},
      {"1.", "1."},
      {"[1.]", "[ 1. ]"},
      {"1.;", "1. ;"},
      {"1.foo()", "1 . foo ( )"},
      {"1..2 1..=2", "1 .. 2 1 ..= 2"},
      {"1.f32", "1 . f32"},
      {"1._x", "1 . _x"},
      // Tuple-field access: after a dot, `0.1` is one float literal.
      {"x.0.1", "x . 0.1"},
      {"x.0 .1", "x . 0 . 1"},
      {"1.0.1", "1.0 . 1"},
      {"0x1e5 0x1.5", "0x1e5 0x1 . 5"},
      {"-1", "- 1"},
  };
  expect_prints(kCases);
}

// Strings print as written, with escapes left undecoded. A raw string ends only at a quote
// followed by as many `#` as opened it, so in `r##"a "# b"##` the inner `"#`, one short, is
// content.
TEST(Lexer, Strings) {
  static constexpr PrintCase kCases[] = {
      {R"("")", R"("")"},
      {R"("a b" "c")", R"("a b" "c")"},
      {R"("\"\\\n\r\t\0\x41\u{1F600}\'")", R"("\"\\\n\r\t\0\x41\u{1F600}\'")"},
      {"\"line\\\n   continued\"", "\"line\\\n   continued\""},
      {"\"two\nlines\"", "\"two\nlines\""},
      {R"("{x} {{}} é")", R"("{x} {{}} é")"},
      {R"(r"raw \n" r#"with "quotes""# r##"a "# b"##)",
       R"(r"raw \n" r#"with "quotes""# r##"a "# b"##)"},
      {R"(r"" r#""#)", R"(r"" r#""#)"},
      {R"(b"bytes\xFF" br"raw" br#"x"#)", R"(b"bytes\xFF" br"raw" br#"x"#)"},
      {R"(c"c string" cr"raw c" cr##"x"##)", R"(c"c string" cr"raw c" cr##"x"##)"},
      // Suffixes belong to the literal.
      {R"("a"suffix 'c'x b"b"_y r"r"z)", R"("a"suffix 'c'x b"b"_y r"r"z)"},
      // A letter that is no prefix, then a string.
      {R"(x "y")", R"(x "y")"},
      {R"(f("a", "b"))", R"(f ( "a" , "b" ))"},
      {R"(rb "x")", R"(rb "x")"},
  };
  expect_prints(kCases);
}

TEST(Lexer, Comments) {
  static constexpr PrintCase kCases[] = {
      {"a // comment\nb", "a b"},
      {"a // comment", "a"},
      {"a /* block */ b", "a b"},
      {"a /* outer /* inner */ still comment */ b", "a b"},
      {"a /* /* /* deep */ */ */ b", "a b"},
      {"a /*/ not closed by the slash */ b", "a b"},
      {"a /**/ b /***/ c //// d\ne", "a b c e"},
      {"/* \"not a string */ x", "x"},
      {"// 'a'\nx", "x"},
  };
  expect_prints(kCases);
}

// An outer doc comment becomes five tokens: `#`, a bracket group, `doc`, `=` and a string literal.
// An inner one adds `!`. The `#` here is not joint, hence `# ! [` where a written `#![` prints `#!
// [`. The line ending, `\r\n` included, stays out of a line comment's text, while a block comment
// keeps its newlines as `\n` escapes.
TEST(Lexer, DocComments) {
  static constexpr PrintCase kCases[] = {
      {"/// Outer.\nstruct A;", R"(# [ doc = " Outer." ] struct A ;)"},
      {"///no space", R"(# [ doc = "no space" ])"},
      {"///", R"(# [ doc = "" ])"},
      {"//! Inner.", R"(# ! [ doc = " Inner." ])"},
      {"/** Block. */", R"(# [ doc = " Block. " ])"},
      {"/*! Inner block. */", R"(# ! [ doc = " Inner block. " ])"},
      {"/**\n * Lines.\n */", R"(# [ doc = "\n * Lines.\n " ])"},
      {"/** a /* nested */ b */", R"(# [ doc = " a /* nested */ b " ])"},
      // The compiler escapes the text as `char::escape_debug` does: quotes of both kinds too.
      {R"(/// It's "quoted" \ {x})", R"(# [ doc = " It\'s \"quoted\" \\ {x}" ])"},
      {"/// tab\there", R"(# [ doc = " tab\there" ])"},
      {"/// é 名", R"(# [ doc = " é 名" ])"},
      {"/// crlf\r\nx", R"(# [ doc = " crlf" ] x)"},
      {"/// one\n/// two", R"(# [ doc = " one" ] # [ doc = " two" ])"},
  };
  expect_prints(kCases);
}

TEST(Lexer, TokenRecords) {
  Source source("r#fn 'a +=( x ) /// d\n\"s\"");
  const TokenStream& tokens = source.tokens;
  // The stream is flat: a group's record comes right before its contents, and its closing
  // delimiter has no record. The sum is `r#fn` 1, the lifetime 2, `+=` 2, the group with `x` 2,
  // the doc comment 5 and the string 1. The assertion stops the test before the fixed indices
  // below could run past the end.
  ASSERT_EQ(tokens.size(), 13u);

  // The `r#` prefix is held as a flag and is not in the text, so a raw `fn` has to be told from
  // the keyword by that flag.
  EXPECT_TRUE(tokens[0].is_ident());
  EXPECT_TRUE(tokens[0].raw());
  EXPECT_EQ(tokens[0].text, "fn");

  // A lifetime is two tokens, a quote joint with the identifier after it.
  EXPECT_TRUE(tokens[1].is_punct('\''));
  EXPECT_EQ(tokens[1].spacing(), Spacing::Joint);
  EXPECT_TRUE(tokens[2].is_ident("a"));

  EXPECT_TRUE(tokens[3].is_punct('+'));
  EXPECT_EQ(tokens[3].spacing(), Spacing::Joint);
  EXPECT_TRUE(tokens[4].is_punct('='));
  // The next character is `(`, a delimiter and not punctuation, so `=` is alone although no space
  // follows it.
  EXPECT_EQ(tokens[4].spacing(), Spacing::Alone);

  EXPECT_TRUE(tokens[5].is_group(Delimiter::Parenthesis));
  // The size counts the group's own record too: the group and `x` make 2, and 5 + 2 = 7 is the
  // index just past the tree.
  EXPECT_EQ(tokens[5].size, 2u);
  EXPECT_EQ(tokens.tree_end(5), 7u);

  EXPECT_TRUE(tokens[7].is_punct('#'));
  EXPECT_EQ(tokens[7].spacing(), Spacing::Alone);
  EXPECT_TRUE(tokens[8].is_group(Delimiter::Bracket));
  // The bracket group, `doc`, `=` and the literal make 4, so the tree ends at 8 + 4 = 12, where
  // the string `"s"` sits.
  EXPECT_EQ(tokens[8].size, 4u);
  EXPECT_TRUE(tokens[11].is_literal());
  EXPECT_EQ(tokens[11].text, R"(" d")");

  EXPECT_TRUE(tokens[12].is_literal());
  // A freshly lexed token's origin is its own index in the stream.
  for (size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(tokens[i].origin, TokenIndex::at(i));
}

TEST(Lexer, SpansCoverTheTokensOwnText) {
  Source source("r#fn 'a 0.5f32 (x,\n y) \"s\\\"\" /// doc\nz");
  const TokenStream& tokens = source.tokens;
  std::vector<std::string> texts;
  for (const Token& token : tokens.tokens()) texts.push_back(source.text_of(token.span));
  // A raw identifier's span includes the `r#` that its text leaves out, a group's runs from
  // delimiter to delimiter, and all five tokens of the doc comment cover the whole comment without
  // its newline.
  const std::vector<std::string> expected = {
      "r#fn",      "'",       "a",       "0.5f32",  "(x,\n y)", "x",       ",", "y",
      "\"s\\\"\"", "/// doc", "/// doc", "/// doc", "/// doc",  "/// doc", "z"};
  EXPECT_EQ(texts, expected);

  const Token& group = tokens[4];
  EXPECT_EQ(source.text_of(group.open()), "(");
  EXPECT_EQ(source.text_of(group.close()), ")");
  // A range from the first content token to the last also covers what lies between them, here the
  // comma, the newline and the space.
  EXPECT_EQ(source.text_of(SpanRange{tokens[5].span, tokens[7].span}), "x,\n y");

  // Every token has a span of its own, and a group three.
  std::vector<SpanId> ids;
  for (const Token& token : tokens.tokens()) {
    ids.push_back(token.span);
    if (token.is_group()) {
      ids.push_back(token.open());
      ids.push_back(token.close());
    }
  }
  // Sorting brings equal ids together, which `adjacent_find` needs to see a duplicate. The doc
  // comment's tokens share their text but must still have distinct ids.
  std::sort(ids.begin(), ids.end(), [](SpanId a, SpanId b) { return a.value < b.value; });
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  // Tokens are numbered from 1, since entry 0 of the span table belongs to the call site, whose
  // text is empty.
  EXPECT_EQ(ids.front(), SpanId{1});
  EXPECT_EQ(source.text_of(kCallSite), "");
}

TEST(Lexer, NestsFarDeeperThanTheCallStack) {
  constexpr size_t kDepth = 100'000;
  // One identifier inside 100,000 groups gives 100,001 records. The outermost group spans them
  // all, and the innermost, at index `kDepth - 1`, reads `(x)`. A lexer that recursed once per
  // delimiter would risk exhausting the stack here.
  std::string text = std::string(kDepth, '(') + "x" + std::string(kDepth, ')');
  Source source(text);
  ASSERT_EQ(source.tokens.size(), kDepth + 1);
  EXPECT_EQ(source.tokens[0].size, kDepth + 1);
  EXPECT_EQ(source.text_of(source.tokens[kDepth - 1].span), "(x)");

  // One closer too few leaves just the outermost bracket open, so the error path is also taken
  // after deep nesting.
  auto unclosed = lex(std::string(kDepth, '[') + std::string(kDepth - 1, ']'));
  ASSERT_FALSE(unclosed.ok());
  EXPECT_EQ(unclosed.error().message, "unclosed delimiter");
}

struct ErrorCase {
  const char* rust;
  const char* diagnostic;  // "message @ the text its span covers"
};

// Gives the diagnostic as one string so that a case can pin message and place together. Text that
// lexes without an error yields "no error", which then shows up as a mismatch.
std::string lex_error(const std::string& text) {
  // An error names its place by span ids, which mean nothing without this table. It is passed in
  // separately because a failed result has no value to read the spans from.
  Vec<ByteRange> spans;
  auto lexed = lex(text, &spans);
  if (lexed.ok()) return "no error";
  const Error& error = lexed.error();
  uint32_t first = error.range.first.value;
  uint32_t last = error.range.last.value;
  // The ids index the table directly, so a bad one is reported as text in the failing case instead
  // of being read past the end.
  if (first >= spans.size() || last >= spans.size()) {
    return testing::str(error.message) + " @ <span out of range>";
  }
  uint32_t begin = spans[first].begin;
  uint32_t end = spans[last].end;
  return testing::str(error.message) + " @ " + text.substr(begin, end - begin);
}

// The covered text is as much a part of each case as the message. An unterminated literal or group
// points at its opener, not at the end of input, while a bad digit points at itself, as the `2` in
// `0b102`. Lexing stops at the first error, so `r#Self r#crate` reports only `Self`. In `r#x"` the
// prefix makes a raw identifier, leaving an ordinary string open, whereas `r##x` can only be a
// malformed raw string.
TEST(Lexer, RejectsWhatTheCompilerWouldNotTokenize) {
  static constexpr ErrorCase kCases[] = {
      // Delimiters.
      {"a )", "unexpected closing delimiter: `)` @ )"},
      {"(a]", "mismatched closing delimiter: `]` @ ]"},
      {"f(a, {b)", "mismatched closing delimiter: `)` @ )"},
      {"f(a, [b] c", "unclosed delimiter @ ("},
      {"{ ( ) ", "unclosed delimiter @ {"},
      // Unterminated literals and comments.
      {"x \"abc", "unterminated double quote string @ \""},
      {"x \"abc\\\"", "unterminated double quote string @ \""},
      {"b\"abc", "unterminated double quote byte string @ b\""},
      {"c\"abc", "unterminated double quote c string @ c\""},
      {"r#\"abc\"", "unterminated raw string @ r#\""},
      {"br##\"abc\"#", "unterminated raw string @ br##\""},
      {"r#x\"", "unterminated double quote string @ \""},
      {"r##x", "found invalid character; only `#` is allowed in raw string delimitation @ x"},
      {"a /* b /* c */", "unterminated block comment @ /*"},
      {"/** doc", "unterminated block comment @ /*"},
      // Characters and lifetimes.
      {"'", "unterminated character literal @ '"},
      {"' ", "unterminated character literal @ '"},
      {"''", "empty character literal @ ''"},
      {"'''", "character constant must be escaped: `'` @ '''"},
      {"'ab'", "character literal may only contain one codepoint @ 'ab'"},
      {"'\t'", "character constant must be escaped: `\\t` @ \t"},
      {"'\\n", "unterminated character literal @ '"},
      {"'1a", "lifetimes cannot start with a number @ '1a"},
      {"b'ab'", "unterminated byte constant @ b'"},
      {"b'", "unterminated byte constant @ b'"},
      // Escapes.
      {R"("\q")", "unknown character escape: `q` @ \\q"},
      {R"("\x4")", "numeric character escape is too short @ \\x"},
      {R"("\x80")", "out of range hex escape @ \\x80"},
      {R"('\x80')", "out of range hex escape @ \\x80"},
      {R"(b"\u{41}")", "unicode escape in byte string @ \\u"},
      {R"("\u41")", "incorrect unicode escape sequence @ \\u"},
      {R"("\u{41")", "unterminated unicode escape @ \\u{41"},
      {R"("\u{}")", "empty unicode escape @ \\u{}"},
      {R"("\u{1234567}")", "overlong unicode escape @ \\u{1234567"},
      {R"("\u{D800}")", "invalid unicode character escape @ \\u{D800}"},
      {R"("\u{110000}")", "invalid unicode character escape @ \\u{110000}"},
      {"'\\\n'", "unknown character escape: `\n` @ \\\n"},
      // Numbers.
      {"0x", "no valid digits found for number @ 0x"},
      {"0b_", "no valid digits found for number @ 0b_"},
      {"0b102", "invalid digit for a base 2 literal @ 2"},
      {"0o78", "invalid digit for a base 8 literal @ 8"},
      {"1e", "expected at least one digit in exponent @ e"},
      {"1.5e+_", "expected at least one digit in exponent @ e+_"},
      // Identifiers and stray characters.
      {"r#self", "`self` cannot be a raw identifier @ r#self"},
      {"r#Self r#crate", "`Self` cannot be a raw identifier @ r#Self"},
      {"r#super", "`super` cannot be a raw identifier @ r#super"},
      {"r#_", "`_` cannot be a raw identifier @ r#_"},
      {"a \\ b", "unknown start of token: \\ @ \\"},
      {"a ` b", "unknown start of token: ` @ `"},
      {"a \x01 b", "unknown start of token: \x01 @ \x01"},
      {"a → b", "unknown start of token: → @ →"},
      {"a \xff b", "invalid UTF-8 in source text @ \xff"},
      {"a \xc3", "invalid UTF-8 in source text @ \xc3"},
  };
  for (const auto& c : kCases) EXPECT_EQ(lex_error(c.rust), c.diagnostic) << "input: " << c.rust;
}

TEST(Lexer, ReturnsTheSpanTableWithTheTokens) {
  Vec<ByteRange> spans;
  auto lexed = lex("a (b)", &spans);
  ASSERT_TRUE(lexed.ok());
  ASSERT_EQ(spans.size(), lexed.value().spans.size());
  // The assertion also guards the reads of entry 0 below.
  ASSERT_EQ(spans.size(), 6u);  // The call site, `a`, the group's three and `b`.
  EXPECT_EQ(spans[0].begin, 0u);
  EXPECT_EQ(spans[0].end, 0u);
}

TEST(Lexer, UnicodeWhitespaceSeparatesTokens) {
  // U+2028 is a line separator, U+0085 a next-line control and U+200E a left-to-right mark, which
  // has no width yet still separates tokens.
  Source source("a\u2028b\u0085c\u200Ed");
  EXPECT_EQ(testing::print(source.tokens), "a b c d");
}

}  // namespace
}  // namespace quorvex::platform
