// The token checker catches each fault it is for, and accepts the derive's real answers.
#include "tests/token_checker.h"

#include <gtest/gtest.h>

#include "derive/lib.h"
#include "tests/test_support.h"
#include "tests/wire_input.h"

namespace quorvex::testing {
namespace {

using platform::Delimiter;
using platform::kCallSite;
using platform::Spacing;
using platform::SpanId;
using platform::TokenStream;

// Rawness travels beside the text, not in it: `type` with the flag set is valid, while `r#type` as
// text is not. The path keywords `self`, `Self`, `crate` and `super` have no raw form in Rust, and
// a lone `_` is accepted only when it is not raw.
TEST(TokenChecker, Identifiers) {
  struct Case {
    std::string_view text;
    bool raw;
    bool valid;
  };
  static constexpr Case kCases[] = {
      {"_0", false, true},      {"r#type", false, false},     {"type", true, true},
      {"_", false, true},       {"_", true, false},           {"self", true, false},
      {"Self", true, false},    {"crate", true, false},       {"super", true, false},
      {"0a", false, false},     {"", false, false},           {"a-b", false, false},
      {"$crate", false, false}, {"__formatter", false, true},
  };
  for (const Case& c : kCases) {
    // The `r#` is put back in the failure message because the text alone would not tell a raw case
    // from a plain one.
    EXPECT_EQ(c.valid, is_valid_identifier(c.text, c.raw)) << (c.raw ? "r#" : "") << c.text;
  }
}

TEST(TokenChecker, Literals) {
  struct Case {
    std::string_view spelling;
    bool valid;
  };
  // C++ raw strings pass backslashes through to the checker, while ordinary ones place real
  // control bytes in the literal, such as the lone carriage return. What is allowed depends on the
  // kind: `\x80` fails in a string, where `\x7F` is the highest, but `\xFF` passes in a byte
  // literal, and `\0` passes in a string but not in a C string. A suffix must fit its number, so
  // `1f32` passes and `1.5u8` does not.
  static constexpr Case kCases[] = {
      // Strings and their escapes.
      {R"("")", true},
      {R"("a \"b\" \\ \n \t \0 \x7F \u{10FFFF} \u{1_F600}")", true},
      {"\"line\\\n   continued\"", true},
      {"\"crlf\r\n\"", true},
      {"\"lone cr\r\"", false},
      {R"("\x80")", false},
      {R"("\u{D800}")", false},
      {R"("\u{110000}")", false},
      {R"("\u{}")", false},
      {R"("\q")", false},
      {R"("unterminated)", false},
      {R"("a"b")", false},
      {R"("x"suffix)", false},
      // Raw strings.
      {R"(r"a\q")", true},
      {R"(r#"say "hi""#)", true},
      {R"(r#"a"#"#)", false},
      {R"(r#"a")", false},
      // Characters and bytes.
      {"'a'", true},
      {"'\\''", true},
      {"'\\u{E9}'", true},
      {"'ab'", false},
      {"''", false},
      {"'\t'", false},
      {"b'\\xFF'", true},
      {"b'\xC3\xA9'", false},
      {R"(b"\xFF bytes")", true},
      {R"(b"\u{41}")", false},
      {R"(br#"x"#)", true},
      {R"(c"no nul")", true},
      {R"(c"\0")", false},
      // Numbers.
      {"0", true},
      {"-12", true},
      {"1_000u32", true},
      {"0xFFu8", true},
      {"0x", false},
      {"0b102", false},
      {"1.5", true},
      {"1.", true},
      {"1.5e-3f64", true},
      {"1e", false},
      {"1f32", true},
      {"1.5u8", false},
      {"0x1f32", true},  // hex digits, not a float suffix
      {"1.a", false},
      {"1abc", false},
      {"", false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.valid, is_valid_literal(c.spelling)) << c.spelling;
  }
}

// `::core::compile_error! { "m" }` as the macro writes it.
void push_compile_error(TokenStream& out) {
  // Joint spacing ties the first colon to the second, so the pair reads as one `::`; the second is
  // Alone because an identifier follows.
  out.push_punct(':', Spacing::Joint, kCallSite);
  out.push_punct(':', Spacing::Alone, kCallSite);
  out.push_ident("core", kCallSite);
  out.push_punct(':', Spacing::Joint, kCallSite);
  out.push_punct(':', Spacing::Alone, kCallSite);
  out.push_ident("compile_error", kCallSite);
  out.push_punct('!', Spacing::Alone, kCallSite);
  // Tokens pushed between open_group and close_group become the group's contents, and the returned
  // index tells close_group which group to end.
  size_t group = out.open_group(Delimiter::Brace, kCallSite, kCallSite, kCallSite);
  out.push_literal("\"m\"", kCallSite);
  out.close_group(group);
}

// An output with no diagnostic passes, and so does one that starts with a diagnostic. Moving the
// diagnostic behind `impl` or writing it twice must fail, even though the second of the two
// directly follows the first.
TEST(TokenChecker, DiagnosticsComeFirstAndAlone) {
  TokenStream none;
  none.push_ident("impl", kCallSite);
  EXPECT_EQ(std::nullopt, check_diagnostics(none));

  TokenStream leading;
  push_compile_error(leading);
  leading.push_ident("impl", kCallSite);
  EXPECT_EQ(std::nullopt, check_diagnostics(leading));

  TokenStream late;
  late.push_ident("impl", kCallSite);
  push_compile_error(late);
  EXPECT_NE(std::nullopt, check_diagnostics(late));

  TokenStream twice;
  push_compile_error(twice);
  push_compile_error(twice);
  EXPECT_NE(std::nullopt, check_diagnostics(twice));

  // A user's own `compile_error` copied from the input is not the macro's diagnostic.
  TokenStream input;
  input.push_ident("compile_error", SpanId{1});
  input.mark_as_input();
  TokenStream copied;
  // The macro's own diagnostic stands first and the user's identifier second. If the copy were
  // counted, this would look like the two-diagnostic case above and fail.
  push_compile_error(copied);
  copied.append(input);
  EXPECT_EQ(std::nullopt, check_expansion(copied, input));

  // Nor is one the engine made as a format argument's name (`{compile_error}` in a message).
  TokenStream argument;
  // Here `impl` comes first and the name appears twice, which would break both the place and the
  // count rule for a diagnostic. Neither name is followed by `!`: one has `=` after it and the
  // other ends the stream.
  argument.push_ident("impl", kCallSite);
  argument.push_ident("compile_error", kCallSite);
  argument.push_punct('=', Spacing::Alone, kCallSite);
  argument.push_ident("compile_error", kCallSite);
  EXPECT_EQ(std::nullopt, check_diagnostics(argument));
}

TEST(TokenChecker, MadeTokensMustBeAcceptable) {
  // The input holds three things the checker would not accept from the macro on its own: a
  // non-ASCII name, a number with an unknown suffix and a string with a raw isolate. The cases
  // below push the same texts afresh, so they test what a matching text in the input excuses.
  TokenStream input;
  input.push_ident("caf\xC3\xA9", SpanId{1});
  input.push_literal("1abc", SpanId{2});
  input.push_literal("\"\u2067\"", SpanId{3});
  input.mark_as_input();

  struct Case {
    const char* name;
    void (*build)(TokenStream&);
    bool valid;
  };
  // Text found in the input excuses the name `café` and the literal `1abc`, though
  // is_valid_literal refuses the latter. It does not excuse a raw isolate, as the last case shows.
  // A `__field_` binding is judged by the name it is built from, so `__field_café` passes and
  // `__field_été` does not. In the escaped case the C++ source doubles the backslash, so the
  // literal holds plain ASCII.
  static const Case kCases[] = {
      {"raw self", [](TokenStream& s) { s.push_ident("self", kCallSite, true); }, false},
      {"non-ASCII name the input has",
       [](TokenStream& s) { s.push_ident("caf\xC3\xA9", SpanId{0}); }, true},
      {"non-ASCII name it lacks",
       [](TokenStream& s) { s.push_ident("\xC3\xA9t\xC3\xA9", SpanId{0}); }, false},
      {"binding made of a non-ASCII name the input has",
       [](TokenStream& s) { s.push_ident("__field_caf\xC3\xA9", SpanId{0}); }, true},
      {"binding made of a non-ASCII name it lacks",
       [](TokenStream& s) { s.push_ident("__field_\xC3\xA9t\xC3\xA9", SpanId{0}); }, false},
      {"literal the input has", [](TokenStream& s) { s.push_literal("1abc", SpanId{0}); }, true},
      {"string with a suffix", [](TokenStream& s) { s.push_literal("\"a\"x", SpanId{0}); }, false},
      {"empty literal", [](TokenStream& s) { s.push_literal("", SpanId{0}); }, false},
      {"string with raw isolates",
       [](TokenStream& s) { s.push_literal("\"\u2066x\u2069\"", SpanId{0}); }, false},
      {"the same isolates escaped",
       [](TokenStream& s) { s.push_literal("\"\\u{2066}x\\u{2069}\"", SpanId{0}); }, true},
      {"raw string with a raw override",
       [](TokenStream& s) { s.push_literal("r\"\u202e\"", SpanId{0}); }, false},
      {"string with a raw mark", [](TokenStream& s) { s.push_literal("\"a\u200fb\"", SpanId{0}); },
       false},
      {"a raw isolate the input has",
       [](TokenStream& s) { s.push_literal("\"\u2067\"", SpanId{0}); }, false},
  };
  for (const Case& c : kCases) {
    TokenStream output;
    c.build(output);
    // A returned value is a violation, so it is negated before being compared with `valid`.
    EXPECT_EQ(c.valid, !check_output(output, input).has_value()) << c.name;
  }
}

// Covers three ways a token can claim to come from the input without being an unchanged copy: a
// group with other contents, a changed leaf, and an origin that points nowhere.
TEST(TokenChecker, CopiesMustMatchTheInput) {
  TokenStream input;
  size_t group = input.open_group(Delimiter::Parenthesis, SpanId{1}, SpanId{2}, SpanId{3});
  input.push_ident("a", SpanId{4});
  input.close_group(group);
  input.mark_as_input();

  TokenStream faithful;
  faithful.append(input);
  EXPECT_EQ(std::nullopt, check_output(faithful, input));

  // A group that claims to be the input's while its contents changed.
  TokenStream other_input;
  // Delimiter, spans and shape equal those of the real input and only the identifier differs, so
  // comparing positions or spans alone would not catch it.
  size_t other = other_input.open_group(Delimiter::Parenthesis, SpanId{1}, SpanId{2}, SpanId{3});
  other_input.push_ident("b", SpanId{4});
  other_input.close_group(other);
  other_input.mark_as_input();
  TokenStream altered;
  altered.append(other_input);
  EXPECT_NE(std::nullopt, check_output(altered, input));

  // Index 0 is the group's opening, so index 1 is the identifier `a`. The forged token keeps its
  // origin and changes only its text.
  platform::Token forged = input[1];
  forged.text = "b";
  TokenStream forged_copy;
  forged_copy.push_leaf(forged);
  EXPECT_NE(std::nullopt, check_output(forged_copy, input));

  platform::Token dangling = input[1];
  // The input is one group around one identifier, so index 7 lies past its end. The checker has to
  // report this rather than read there.
  dangling.origin = platform::TokenIndex{7};
  TokenStream dangling_copy;
  dangling_copy.push_leaf(dangling);
  EXPECT_NE(std::nullopt, check_output(dangling_copy, input));
}

TEST(TokenChecker, WireOutput) {
  TokenStream input;
  input.push_ident("a", SpanId{1});
  input.mark_as_input();
  TokenStream output;
  // The output mixes a group, a literal, a copied token and the name `x` twice, so that the second
  // `x` can be encoded as a repeat of the first.
  size_t group = output.open_group(Delimiter::Brace, kCallSite, kCallSite, kCallSite);
  output.push_literal("\"m\"", kCallSite);
  output.push_ident("x", SpanId{2});
  output.push_ident("x", SpanId{3});
  output.append(input);
  output.close_group(group);
  std::vector<uint8_t> bytes = encode_answer(output);
  EXPECT_EQ(std::nullopt, check_wire_output(bytes, input.size()));

  // Every cut but the bare header ends inside a record or inside the open group.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    // The first four bytes are the header, and a header alone is a complete answer with no tokens,
    // so this cut is well-formed. A cut at 0 stays in the loop because the header itself is then
    // absent.
    if (cut == 4) continue;
    std::span<const uint8_t> prefix(bytes.data(), cut);
    EXPECT_NE(std::nullopt, check_wire_output(prefix, input.size())) << "cut at " << cut;
  }
  // The same bytes pass with the real token count. With a count of 0 even copy index 0 is out of
  // range.
  EXPECT_NE(std::nullopt, check_wire_output(bytes, 0)) << "copy beyond the input";
  std::vector<uint8_t> bad_tag = bytes;
  // The added byte follows a complete answer, so the unknown tag is the only thing wrong.
  bad_tag.push_back(9);
  EXPECT_NE(std::nullopt, check_wire_output(bad_tag, input.size()));
  // A valid header followed directly by a record that refers back to an earlier identifier, of
  // which there is none.
  const std::vector<uint8_t> again_first = {'Q', 'V', 'X', '1', 7, 0, 0, 0, 0};
  EXPECT_NE(std::nullopt, check_wire_output(again_first, input.size()))
      << "an identifier written again before any was written";
}

// The derive's real answers meet every invariant: valid items, rejected ones (diagnostic first,
// then the stand-by implementations) and input that is no item at all.
TEST(TokenChecker, AcceptsTheDerivesOwnAnswers) {
  // The two bidirectional cases differ in how the characters arrive: one message spells them as
  // escapes, the other holds the raw characters. In both, literals the derive makes must be free
  // of raw ones.
  static constexpr std::string_view kInputs[] = {
      "#[error(\"read failed: {source}\")] pub struct ReadError { #[from] source: io::Error }",
      "enum E<'a, T: Clone = u8> where T: Send { #[error(\"{0:?} {x}\", x = -.1)] A(&'a T, i8), "
      "#[error(transparent)] B(#[from] Box<dyn std::error::Error>) }",
      "#[error(\"{r#type} {}\", .r#type)] struct Raw { r#type: u8 }",
      "#[error(\"\\u{2066}isolated\\u{2069} {code}\")] struct Isolated { code: u8 }",
      "#[error(\"\u2067\u202eraw in the input\")] struct Raw;",
      "#[error(\"x\")] #[error(\"y\")] struct Twice;",
      "union U { a: u8 }",
      "fn not_an_item() {}",
  };
  for (std::string_view text : kInputs) {
    Source source{std::string(text)};
    platform::TokenStream output = derive::derive_error(source.tokens).tokens;
    EXPECT_EQ(std::nullopt, check_expansion(output, source.tokens)) << text;
    // The size of the input limits the copy indices, so it must come from the same source the
    // derive was given.
    EXPECT_EQ(std::nullopt, check_wire_output(encode_answer(output), source.tokens.size())) << text;
  }
}

}  // namespace
}  // namespace quorvex::testing
