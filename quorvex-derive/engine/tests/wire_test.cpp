// The wire both ways: input decoded as the bridge writes it (round trips, every byte of a field,
// malformed input refused), and answers encoded within the bound they promise.
#include "platform/wire/wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "capi/capi.h"
#include "derive/lib.h"
#include "tests/test_support.h"
#include "tests/token_checker.h"
#include "tests/wire_input.h"

namespace quorvex::platform {
namespace {

using quorvex::testing::print;
using quorvex::testing::Source;

// Wire bytes written field by field, as the bridge writes them.
struct Bytes {
  // The four header bytes are there from the start, so `Bytes().data` on its own is a complete,
  // empty input.
  std::vector<uint8_t> data = {'Q', 'V', 'X', '1'};

  // Each writer returns the same object, which lets a test spell a whole input as one chained
  // expression ending in `.data`.
  Bytes& u8(uint8_t value) {
    data.push_back(value);
    return *this;
  }
  Bytes& u32(uint32_t value) {
    // Lowest byte first: 0x04030201 goes out as 01 02 03 04, whatever the byte order of the
    // machine running the test.
    for (int shift = 0; shift < 32; shift += 8) data.push_back(uint8_t(value >> shift));
    return *this;
  }
  Bytes& text(std::string_view text) {
    // The length counts bytes, not characters: U+0080 is written as length 2 followed by C2 80.
    u32(static_cast<uint32_t>(text.size()));
    data.insert(data.end(), text.begin(), text.end());
    return *this;
  }
  // Tag, span, raw flag, length, text: "ab" takes 1 + 4 + 1 + 4 + 2 = 12 bytes. The truncation
  // cases below cut by these sizes, so a change of layout here changes what they test.
  Bytes& ident(std::string_view text, uint32_t span = 1, bool raw = false) {
    return u8(1).u32(span).u8(raw).text(text);
  }
  Bytes& punct(char c, bool joint = false, uint32_t span = 1) {
    return u8(2).u32(span).u8(uint8_t(c)).u8(joint);
  }
  // Unlike an identifier, a literal has no flag byte between span and length, and its spelling
  // includes the quotes.
  Bytes& literal(std::string_view spelling, uint32_t span = 1) {
    return u8(3).u32(span).text(spelling);
  }
  // All three spans of a group travel in its opening record: the whole group, the opening and the
  // closing delimiter, in that order. With tag and delimiter that makes 14 bytes.
  Bytes& open(Delimiter d = Delimiter::Parenthesis, uint32_t whole = 1, uint32_t o = 2,
              uint32_t c = 3) {
    return u8(4).u8(uint8_t(d)).u32(whole).u32(o).u32(c);
  }
  // A closing is a bare tag that names no group, so it can only end the innermost one still open.
  Bytes& close() { return u8(5); }
};

// Every field that the wire carries, so that a round trip that loses one shows up in a diff.
std::string describe_records(const TokenStream& tokens) {
  std::string out;
  for (const Token& t : tokens.tokens()) {
    out += std::to_string(int(t.kind)) + ":" + std::string(t.text) +
           " size=" + std::to_string(t.size) + " origin=" + std::to_string(t.origin.value) +
           " span=" + std::to_string(t.span.value);
    // The two delimiter spans and the delimiter are read for groups only, just as spacing and the
    // raw flag below are read only for the kind that has them.
    if (t.is_group()) {
      out += "/" + std::to_string(t.open().value) + "/" + std::to_string(t.close().value) +
             " d=" + std::to_string(int(t.delimiter()));
    }
    if (t.is_punct()) out += " s=" + std::to_string(int(t.spacing()));
    if (t.is_ident()) out += " raw=" + std::to_string(t.raw());
    out += "\n";
  }
  return out;
}

TEST(WireDecode, RoundTripsWhatTheLexerReads) {
  const char* const kSources[] = {
      "",
      "struct A;",
      "pub(crate) enum E<'a, T: ?Sized> where T: 'a { A(&'a T), B { x: [u8; 4] } }",
      "r#type r#fn self Self _ a::b->c=>d..=e",
      "\"a\\n\" b'x' r#\"x\"# 1u8 1.5e3 'c' c\"z\"",
      "größe \"日本\" 'é'",
      "(()) [] {{}} ((a)(b))",
      "#[doc = \" x\"] #[error(\"{0:?}\")] struct S(u8);",
  };
  for (const char* text : kSources) {
    Source source(text);
    std::vector<uint8_t> bytes = testing::encode_input(source.tokens);
    auto decoded = decode_input(bytes);
    // A failed decode has no value to compare, so the test must stop here rather than go on to
    // `value()`.
    ASSERT_TRUE(decoded.ok()) << text << ": " << decoded.error().message;
    EXPECT_EQ(print(decoded.value()), print(source.tokens)) << text;
    // The printed text alone is not enough: it shows neither spans, sizes and origins nor
    // invisible groups, so a loss of any of these would pass the comparison above.
    EXPECT_EQ(describe_records(decoded.value()), describe_records(source.tokens)) << text;
  }
}

TEST(WireDecode, KeepsInvisibleGroupsAndTheirThreeSpans) {
  auto bytes = Bytes()
                   .open(Delimiter::None, 7, 8, 9)
                   .open(Delimiter::Brace, 4, 5, 6)
                   .ident("x", 3)
                   .close()
                   .close()
                   .punct(';', false, 10)
                   .data;
  auto decoded = decode_input(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  const TokenStream& t = decoded.value();
  // Six records but four tokens: the two closings become group sizes instead of tokens. The
  // invisible group is 0, the brace group 1, `x` 2 and `;` 3.
  ASSERT_EQ(t.size(), 4u);
  EXPECT_TRUE(t[0].is_group(Delimiter::None));
  // A size counts the group itself and everything in it: the invisible group, the brace group and
  // `x` make 3.
  EXPECT_EQ(t[0].size, 3u);
  EXPECT_EQ((std::vector<uint32_t>{t[0].span.value, t[0].open().value, t[0].close().value}),
            (std::vector<uint32_t>{7, 8, 9}));
  EXPECT_EQ(t[1].size, 2u);
  EXPECT_EQ((std::vector<uint32_t>{t[1].span.value, t[1].open().value, t[1].close().value}),
            (std::vector<uint32_t>{4, 5, 6}));
  // The origin is the token's index in the decoded input, not the number of its record; here `;`
  // is the sixth record but token 3. Copies in the answer refer to input by this index.
  EXPECT_EQ(t[3].origin, TokenIndex{3});
  EXPECT_EQ(print(t), "{ x } ;");
}

TEST(WireDecode, NestsFarDeeperThanTheCallStack) {
  // Decoding that used one call frame per open group would risk exhausting the stack at this
  // depth, so open groups have to be tracked in a data structure.
  constexpr size_t kDepth = 100'000;
  Bytes bytes;
  for (size_t i = 0; i < kDepth; ++i) bytes.open(Delimiter::Bracket);
  bytes.ident("x");
  for (size_t i = 0; i < kDepth; ++i) bytes.close();
  auto decoded = decode_input(bytes.data);
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  EXPECT_EQ(decoded.value().size(), kDepth + 1);
  // The outermost size is settled by the last closing and spans the whole input, while the
  // innermost group holds just itself and `x`, hence 2.
  EXPECT_EQ(decoded.value()[0].size, kDepth + 1);
  EXPECT_EQ(decoded.value()[kDepth - 1].size, 2u);
}

// Every byte of a u32 counts and stands in its own place: spans and lengths whose four bytes all
// differ, and texts long enough that their length needs the second and third byte.
TEST(WireDecode, ReadsEachByteOfAFourByteFieldInPlace) {
  // 300 is 0x012C, so its length is written 2C 01 00 00; a reader that took only the low byte
  // would see 44.
  const std::string kLongName(300, 'n');
  // The two quotes are part of the spelling, so 0x010203 - 2 filler characters give a length of
  // exactly 0x010203, written 03 02 01 00.
  const std::string kLongLiteral = "\"" + std::string(0x010203 - 2, 'x') + "\"";
  auto bytes = Bytes()
                   .ident(kLongName, 0x04030201)
                   .literal(kLongLiteral, 0x01020304)
                   .open(Delimiter::Brace, 0x00FF0100, 0x0100FF00, 0xFF000001)
                   .close()
                   .data;
  auto decoded = decode_input(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  const TokenStream& t = decoded.value();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].text, kLongName);
  EXPECT_EQ(t[1].text.size(), kLongLiteral.size());
  // The spans also cover the fourth byte, which the lengths above leave at zero, and 0xFF000001
  // sets the top bit, where sign extension would show.
  EXPECT_EQ((std::vector<uint32_t>{t[0].span.value, t[1].span.value, t[2].span.value,
                                   t[2].open().value, t[2].close().value}),
            (std::vector<uint32_t>{0x04030201, 0x01020304, 0x00FF0100, 0x0100FF00, 0xFF000001}));
}

TEST(WireDecode, AcceptsTheFirstAndLastScalarValueOfEachLength) {
  // U+D7FF and U+E000 are the neighbours of the surrogate range, which has no valid encoding. The
  // table starts at U+0001 because a view made from a C string ends at a zero byte: U+0000 would
  // arrive as an empty text, which is refused for another reason.
  const std::pair<std::string_view, std::string_view> kScalars[] = {
      {"U+0001", "\x01"},
      {"U+007F", "\x7F"},
      {"U+0080", "\xC2\x80"},
      {"U+07FF", "\xDF\xBF"},
      {"U+0800", "\xE0\xA0\x80"},
      {"U+D7FF", "\xED\x9F\xBF"},
      {"U+E000", "\xEE\x80\x80"},
      {"U+FFFF", "\xEF\xBF\xBF"},
      {"U+10000", "\xF0\x90\x80\x80"},
      {"U+FFFFF", "\xF3\xBF\xBF\xBF"},
      {"U+100000", "\xF4\x80\x80\x80"},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [name, text] : kScalars) {
    std::string spelling = "\"" + std::string(text) + "\"";
    // Both kinds of record that carry text are tried. The identifier holds characters no Rust name
    // could, which decoding accepts: it checks the encoding of a text, not its spelling.
    std::vector<uint8_t> bytes = Bytes().ident(text).literal(spelling).data;
    auto decoded = decode_input(bytes);
    ASSERT_TRUE(decoded.ok()) << name << ": " << decoded.error().message;
    EXPECT_EQ(decoded.value()[0].text, text) << name;
    EXPECT_EQ(decoded.value()[1].text, spelling) << name;
  }
}

// A message holding the last plane, written as itself, expands through the engine's C door.
TEST(WireDecode, AMessageInTheLastPlaneExpands) {
  Source source("#[error(\"\xF4\x80\x80\x80 {0} \xF4\x8F\xBF\xBF\")] struct S(u8);");
  std::vector<uint8_t> answer = testing::answer_through_c_door(source.tokens);
  // Texts stand in the answer as plain bytes, so a substring search finds them without decoding
  // any records.
  std::string written(answer.begin(), answer.end());
  EXPECT_NE(written.find("\xF4\x80\x80\x80 {_0} \xF4\x8F\xBF\xBF"), std::string::npos);
  EXPECT_EQ(written.find("compile_error"), std::string::npos);
}

TEST(WireDecode, RejectsMalformedInput) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  auto header_only = [] { return Bytes().data; };
  // `drop` must not exceed the size: the subtraction is unsigned and would wrap to a huge length.
  auto cut = [](std::vector<uint8_t> bytes, size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
  };
  // Each case breaks one rule. Cutting 9 of the 12 bytes of `ident("ab")` leaves the tag and half
  // a span. A length of UINT32_MAX would wrap a 32-bit sum of position and length. C0 AF is a
  // slash in two bytes instead of one, F0 8F BF BF is U+FFFF in four instead of three, ED A0 80 is
  // the surrogate U+D800 and F4 90 80 80 is U+110000. E6 97 lacks its third byte, which must not
  // be taken from beyond the text.
  const Case kCases[] = {
      {"empty", {}, "bad header"},
      {"short header", {'Q', 'V', 'X'}, "bad header"},
      {"other header", {'Q', 'V', 'X', '2'}, "bad header"},
      {"tag zero", Bytes().u8(0).data, "bad record tag"},
      {"copy is output only", Bytes().u8(6).u32(0).data, "bad record tag"},
      {"unknown tag", Bytes().u8(7).data, "bad record tag"},
      {"ident without span", cut(Bytes().ident("ab").data, 9), "truncated record"},
      {"ident text cut", cut(Bytes().ident("ab").data, 1), "truncated record"},
      {"length past the end", Bytes().u8(1).u32(1).u8(0).u32(UINT32_MAX).data, "truncated record"},
      {"punct cut", cut(Bytes().punct('+').data, 1), "truncated record"},
      {"literal cut", cut(Bytes().literal("\"a\"").data, 2), "truncated record"},
      {"group open cut", cut(Bytes().open().close().data, 2), "truncated record"},
      {"raw flag", Bytes().u8(1).u32(1).u8(2).text("x").data, "bad raw flag"},
      {"letter as punct", Bytes().punct('a').data, "bad punctuation character"},
      {"underscore as punct", Bytes().punct('_').data, "bad punctuation character"},
      {"nul as punct", Bytes().punct('\0').data, "bad punctuation character"},
      {"bracket as punct", Bytes().punct('(').data, "bad punctuation character"},
      {"spacing flag", Bytes().u8(2).u32(1).u8('+').u8(2).data, "bad spacing flag"},
      {"delimiter", Bytes().open(Delimiter(4)).close().data, "bad delimiter"},
      {"close first", Bytes().close().data, "group closed but never opened"},
      {"close twice", Bytes().open().close().close().data, "group closed but never opened"},
      {"never closed", Bytes().open().open().close().data, "group opened but never closed"},
      {"empty ident", Bytes().ident("").data, "empty text"},
      {"empty literal", Bytes().literal("").data, "empty text"},
      {"lone continuation byte", Bytes().ident("a\x80").data, "invalid UTF-8 in a text"},
      {"overlong slash", Bytes().literal("\"\xC0\xAF\"").data, "invalid UTF-8 in a text"},
      {"surrogate", Bytes().literal("\"\xED\xA0\x80\"").data, "invalid UTF-8 in a text"},
      {"above U+10FFFF", Bytes().ident("\xF4\x90\x80\x80").data, "invalid UTF-8 in a text"},
      {"lead byte past the last plane", Bytes().literal("\"\xF5\x80\x80\x80\"").data,
       "invalid UTF-8 in a text"},
      {"overlong four bytes", Bytes().literal("\"\xF0\x8F\xBF\xBF\"").data,
       "invalid UTF-8 in a text"},
      {"sequence cut by the text's end", Bytes().ident("a\xE6\x97").data,
       "invalid UTF-8 in a text"},
  };
  // The bare header decodes, so the cases that add records to it fail because of those records.
  EXPECT_TRUE(decode_input(header_only()).ok());
  for (const Case& c : kCases) {
    auto decoded = decode_input(c.bytes);
    ASSERT_FALSE(decoded.ok()) << c.name;
    EXPECT_EQ(decoded.error().message, std::string("malformed token input: ") + c.message)
        << c.name;
    // The error is reported at the call site, not at a span taken from the refused bytes.
    EXPECT_EQ(decoded.error().range.first, kCallSite) << c.name;
  }
}

TEST(WireEncode, CopiesInputTreesAndWritesNewTokens) {
  struct Case {
    const char* name;
    const char* input;
    // A plain function pointer: the lambdas below convert to it only as long as they capture
    // nothing.
    TokenStream (*build)(const TokenStream& input);
    const char* expected;
  };
  // Copies are named by input index, counted in depth-first order without closings. In `x (a [b]
  // c) y` the tokens run x 0, ( 1, a 2, [ 3, b 4, c 5, y 6, so copying everything gives `@0 @1
  // @6`: the record for 1 stands for the whole group.
  const Case kCases[] = {
      {"nothing", "a", [](const TokenStream&) { return TokenStream(); }, ""},
      {"a copied leaf keeps its index", "a b c",
       [](const TokenStream& in) {
         TokenStream out;
         out.append_tree(in, TokenIndex{2});
         out.append_tree(in, TokenIndex{0});
         return out;
       },
       "@2 @0"},
      {"a copied group is one record, its contents skipped", "x (a [b] c) y",
       [](const TokenStream& in) {
         TokenStream out;
         out.append(in);
         return out;
       },
       "@0 @1 @6"},
      {"new leaves carry their own spans", "a",
       [](const TokenStream&) {
         TokenStream out;
         out.push_ident("type", SpanId{4}, true);
         out.push_punct(':', Spacing::Joint, SpanId{0});
         out.push_punct(':', Spacing::Alone, SpanId{0});
         out.push_literal("\"m\"", SpanId{9});
         return out;
       },
       "r#type@4 :~@0 :@0 \"m\"@9"},
      {"copies inside new groups, closed innermost first", "a { b }",
       [](const TokenStream& in) {
         TokenStream out;
         size_t outer = out.open_group(Delimiter::Brace, SpanId{5}, SpanId{0}, SpanId{0});
         size_t inner = out.open_group(Delimiter::None, SpanId{6}, SpanId{0}, SpanId{0});
         out.append_tree(in, TokenIndex{1});
         // Groups close in the reverse order of opening; the token appended next then belongs to
         // the outer group only.
         out.close_group(inner);
         out.append_tree(in, TokenIndex{0});
         out.close_group(outer);
         out.push_punct(';', Spacing::Alone, SpanId{0});
         return out;
       },
       "{@5 <@6 @1 > @0 } ;@0"},
      {"groups that end together all close", "a",
       [](const TokenStream& in) {
         TokenStream out;
         size_t outer = out.open_group(Delimiter::Parenthesis, SpanId{0}, SpanId{0}, SpanId{0});
         size_t inner = out.open_group(Delimiter::Bracket, SpanId{0}, SpanId{0}, SpanId{0});
         out.append_tree(in, TokenIndex{0});
         // No token separates the two closings, so the encoder has to end both groups after the
         // same leaf.
         out.close_group(inner);
         out.close_group(outer);
         return out;
       },
       "(@0 [@0 @0 ] )"},
      {"empty new groups", "a",
       [](const TokenStream&) {
         TokenStream out;
         // Opened and closed with nothing between, so the closing cannot depend on a child being
         // written first.
         out.close_group(out.open_group(Delimiter::Parenthesis, SpanId{1}, SpanId{0}, SpanId{0}));
         out.close_group(out.open_group(Delimiter::None, SpanId{2}, SpanId{0}, SpanId{0}));
         return out;
       },
       "(@1 ) <@2 >"},
  };
  for (const Case& c : kCases) {
    Source source(c.input);
    // The input goes through the wire before the answer is built, so the copies rest on the
    // origins that decoding assigned.
    auto decoded = decode_input(testing::encode_input(source.tokens));
    ASSERT_TRUE(decoded.ok()) << c.name;
    EXPECT_EQ(testing::describe_answer(testing::encode_answer(c.build(decoded.value()))),
              c.expected)
        << c.name;
  }
}

TEST(WireEncode, WritesEachByteOfAFourByteFieldInPlace) {
  const std::string kLongName(300, 'n');
  TokenStream tokens;
  tokens.push_ident(kLongName, SpanId{0x04030201});
  tokens.push_literal("\"s\"", SpanId{0x01020304});
  // The spans are shown in decimal: 0x04030201 is 67305985 and 0x01020304 is 16909060. Swapped
  // bytes would give other numbers.
  EXPECT_EQ(testing::describe_answer(testing::encode_answer(tokens)),
            kLongName + "@67305985 \"s\"@16909060");
}

TEST(WireEncode, WritesARepeatedIdentifierAsAReferenceToItsFirstRecord) {
  TokenStream tokens;
  // Naming `std::tuple` once fixes the type for the braced rows after it, and `1u` makes the span
  // unsigned, so that `SpanId{span}` does not narrow. Raw and plain spellings are remembered
  // apart: `r#f` at 4 is written in full although `f` came before.
  for (auto [text, span, raw] : {std::tuple{"f", 1u, false},
                                 {"fo", 2, false},
                                 {"f", 3, false},
                                 {"f", 4, true},
                                 {"fo", 5, false},
                                 {"f", 6, true}}) {
    tokens.push_ident(text, SpanId{span}, raw);
  }
  // A literal is never matched with an identifier, and it does not disturb what is remembered: the
  // `f` after it is still a reference.
  tokens.push_literal("\"f\"", SpanId{7});
  tokens.push_ident("f", SpanId{8});
  EXPECT_EQ(testing::describe_answer(testing::encode_answer(tokens)),
            "f@1 fo@2 *f@3 r#f@4 *fo@5 *r#f@6 \"f\"@7 *f@8");
}

TEST(WireEncode, WritesIdentifiersInFullOnceItRemembersNoMore) {
  // More distinct names than the encoder remembers. A larger memory there needs a larger count
  // here, or the last name would become a reference too.
  constexpr int kDistinct = 2000;
  std::vector<std::string> texts;
  for (int i = 0; i < kDistinct; ++i) texts.push_back("i" + std::to_string(i));
  TokenStream tokens;
  for (const std::string& text : texts) tokens.push_ident(text, SpanId{0});
  // The first name is still known after 2000 others while the last is not, so a full memory keeps
  // its early entries and takes no new ones.
  tokens.push_ident(texts.front(), SpanId{1});
  tokens.push_ident(texts.back(), SpanId{2});
  std::string answer = testing::describe_answer(testing::encode_answer(tokens));
  // Only the tail is compared. The `@0` picks out the first record of the last name, as its repeat
  // carries span 2.
  EXPECT_EQ(answer.substr(answer.rfind(" i" + std::to_string(kDistinct - 1) + "@0")),
            " i1999@0 *i0@1 i1999@2");
}

// The bound is what a token can cost at most: met exactly when each token changes the span and
// nothing repeats, so that no record kind can outgrow it.
TEST(WireEncode, MeetsTheBoundWhenEveryTokenChangesTheSpan) {
  TokenStream tokens;
  tokens.push_ident("a", SpanId{1});
  tokens.push_punct('+', Spacing::Joint, SpanId{2});
  tokens.push_literal("\"s\"", SpanId{3});
  size_t group = tokens.open_group(Delimiter::Bracket, SpanId{4}, SpanId{0}, SpanId{0});
  // The raw identifier is inside the group, so the bound is also checked for a nested token and
  // for the closing byte.
  tokens.push_ident("r", SpanId{5}, true);
  tokens.close_group(group);
  std::vector<uint8_t> bytes = testing::encode_answer(tokens);
  EXPECT_EQ(testing::describe_answer(bytes), "a@1 +~@2 \"s\"@3 [@4 r#r@5 ]");
  EXPECT_EQ(bytes.size(), output_size_bound(tokens));
}

// The buffer is sized before anything is written: every record must fit the bound, whatever the
// derive answers.
TEST(WireEncode, StaysWithinTheBoundItPromises) {
  constexpr uint8_t kGuard = 0xA5;
  const char* const kInputs[] = {
      "#[error(\"{a} {b:?}\")] pub struct S<'a, T: Clone> { a: &'a T, b: u8 }",
      "enum E { #[error(\"x\")] A(#[from] io::Error), #[error(transparent)] B(Box<dyn Error>) }",
      "#[error(\"x\")] #[error(\"y\")] struct Twice;",
      "union U { a: u8 }",
  };
  for (const char* text : kInputs) {
    Source source(text);
    TokenStream answer = derive::derive_error(source.tokens).tokens;
    size_t bound = output_size_bound(answer);
    // The 16 guard bytes after the bound turn an overrun into a visible change inside the buffer.
    std::vector<uint8_t> buffer(bound + 16, kGuard);
    size_t written = encode_output(answer, buffer.data());
    // At most, not equal: copied trees and repeated identifiers take less room than the bound
    // allows for them.
    EXPECT_LE(written, bound) << text;
    EXPECT_TRUE(std::all_of(buffer.begin() + bound, buffer.end(), [](uint8_t b) {
      return b == kGuard;
    })) << text;
    EXPECT_EQ(testing::check_wire_output({buffer.data(), written}, source.tokens.size()),
              std::nullopt)
        << text;
  }
}

TEST(WireEncode, NestsFarDeeperThanTheCallStack) {
  constexpr uint32_t kDepth = 100'000;
  TokenStream tokens;
  std::vector<size_t> groups;
  // Neighbouring levels never share a span, so every open needs its own span record. The count
  // from 1 to 100,000 also leaves span 0 as a change for the identifier inside.
  for (uint32_t i = 0; i < kDepth; ++i)
    groups.push_back(tokens.open_group(Delimiter::Brace, SpanId{i + 1}, kCallSite, kCallSite));
  tokens.push_ident("x", SpanId{0});
  // The vector serves as a stack, so the innermost group is closed first.
  for (; !groups.empty(); groups.pop_back()) tokens.close_group(groups.back());
  std::vector<uint8_t> bytes = testing::encode_answer(tokens);
  // Header, then per level a span record, a 2-byte open and a 1-byte close, around a span record
  // and a 7-byte identifier: the bound, which is exact when every token changes the span and
  // nothing is copied or repeated.
  EXPECT_EQ(bytes.size(), 4 + kDepth * 8 + 12);
  EXPECT_EQ(output_size_bound(tokens), bytes.size());
  // 5 is the closing tag, so the answer ends with the outermost group being closed.
  EXPECT_EQ(bytes.back(), 5);
}

}  // namespace
}  // namespace quorvex::platform
