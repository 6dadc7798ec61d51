// The parse stream's own wording: what its `expect_` forms and its lookahead say they expected,
// at the next token or, at the end of the input, at the closing delimiter of the group parsed.
#include "platform/parse/parse_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace quorvex::platform {
namespace {

using testing::Source;

// The contents of `(text)` as a stream, so that its end is the closing parenthesis.
ParseStream inside_parentheses(const Source& source) {
  return ParseStream::inside(source.tokens, TokenIndex{0});
}

struct LookaheadCase {
  std::string text;
  // The tests made, none of which matches.
  void (*tests)(Lookahead& lookahead);
  // `message @ covered source text`.
  std::string expected;
};

const LookaheadCase kLookaheads[] = {
    {"", [](Lookahead&) {}, "unexpected end of input @ )"},
    {"x", [](Lookahead&) {}, "unexpected token @ x"},
    {"x", [](Lookahead& l) { l.peek_ident("transparent"); }, "expected `transparent` @ x"},
    // A raw identifier is not the word.
    {"r#transparent", [](Lookahead& l) { l.peek_ident("transparent"); },
     "expected `transparent` @ r#transparent"},
    {"",
     [](Lookahead& l) {
       l.peek_string_literal();
       l.peek_ident("transparent");
     },
     "unexpected end of input, expected string literal or `transparent` @ )"},
    {"b\"x\"", [](Lookahead& l) { l.peek_string_literal(); }, "expected string literal @ b\"x\""},
    {"3",
     [](Lookahead& l) {
       l.peek_lifetime();
       l.test(false, "identifier");
       l.peek_ident("const");
     },
     "expected one of: lifetime, identifier, `const` @ 3"},
};

TEST(Lookahead, WordsWhatItTried) {
  for (const LookaheadCase& c : kLookaheads) {
    SCOPED_TRACE(c.text);
    Source source("(" + c.text + ")");
    ParseStream input = inside_parentheses(source);
    Lookahead lookahead(input);
    c.tests(lookahead);
    EXPECT_EQ(testing::describe(lookahead.error(), source), c.expected);
  }
}

struct ExpectCase {
  std::string text;
  Result<TokenIndex> (*expect)(ParseStream& input);
  std::string expected;
};

const ExpectCase kExpectations[] = {
    {"x", [](ParseStream& s) { return s.expect_ident("fn"); }, "expected `fn` @ x"},
    {"", [](ParseStream& s) { return s.expect_ident("fn"); },
     "unexpected end of input, expected `fn` @ )"},
    {": :", [](ParseStream& s) { return s.expect_punct("::"); }, "expected `::` @ :"},
    {"x", [](ParseStream& s) { return s.expect_group(Delimiter::Parenthesis); },
     "expected `(` @ x"},
    {"()", [](ParseStream& s) { return s.expect_group(Delimiter::Bracket); }, "expected `[` @ ("},
    {"", [](ParseStream& s) { return s.expect_group(Delimiter::Brace); },
     "unexpected end of input, expected `{` @ )"},
};

TEST(ParseStream, ExpectationsAreWordedFromWhatWasAskedFor) {
  for (const ExpectCase& c : kExpectations) {
    SCOPED_TRACE(c.text);
    Source source("(" + c.text + ")");
    ParseStream input = inside_parentheses(source);
    Result<TokenIndex> result = c.expect(input);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(testing::describe(result.error(), source), c.expected);
  }
}

}  // namespace
}  // namespace quorvex::platform
