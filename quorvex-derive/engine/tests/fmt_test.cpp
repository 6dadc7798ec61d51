// Display attributes: the shorthand rewritten, string in and arguments out, with the traits it asks
// of each field, and the names an attribute passes as its own arguments.
#include "derive/fmt.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/parse/parse_stream.h"
#include "platform/text/literal.h"
#include "tests/test_support.h"

namespace quorvex::derive {

using platform::FieldPosition;
using platform::ParseStream;
using platform::TokenIndex;
using platform::TokenStream;

namespace {

using testing::print;
using testing::Source;

// ---- Shorthand expansion --------------------------------------------------------------------

// A display record as attribute parsing leaves it, from the tokens inside `#[error(...)]`: the
// literal, then every token after it unless that is one trailing comma.
Display display_of(const Source& attribute) {
  Display display;
  const TokenStream& tokens = attribute.tokens;
  display.format_literal.append_tree(tokens, TokenIndex{0});
  bool only_trailing_comma = tokens.size() == 2 && tokens[1].is_punct(',');
  if (!only_trailing_comma) display.arguments.append_range(tokens, 1, tokens.size());
  display.needs_formatting = !display.arguments.empty();
  return display;
}

// Fields from `declared`: a number gives that many positional fields, anything else is the
// names of named fields (`id name`, `r#type`).
std::vector<Field> fields_of(const Source& declared) {
  std::vector<Field> fields;
  const TokenStream& tokens = declared.tokens;
  bool positional = tokens.size() == 1 && tokens[0].is_literal();
  uint32_t count = positional ? std::stoul(std::string(tokens[0].text)) : tokens.size();
  for (uint32_t i = 0; i < count; ++i) {
    Field& field = fields.emplace_back();
    if (positional) {
      field.member.position = FieldPosition{i};
    } else {
      field.member.name_token = TokenIndex{i};
      field.member.tokens = &tokens;
    }
  }
  return fields;
}

constexpr const char* kTraitNames[] = {"Debug",   "Display", "Octal",    "LowerHex", "UpperHex",
                                       "Pointer", "Binary",  "LowerExp", "UpperExp"};

std::string describe_traits(const FieldTraits& traits) {
  std::string out;
  for (const auto& [position, trait] : traits) {
    if (!out.empty()) out += ", ";
    out += "(" + std::to_string(position.value) + ", " + kTraitNames[static_cast<int>(trait)] + ")";
  }
  return out;
}

struct Expansion {
  std::string literal;
  std::string arguments;
  std::string traits;
  bool uses_as_display = false;
  bool needs_formatting = false;

  bool operator==(const Expansion&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Expansion& e) {
    return out << e.literal << " | " << e.arguments << " | " << e.traits << " | as_display "
               << e.uses_as_display << " | needs_formatting " << e.needs_formatting;
  }
};

Expansion expand_display(const std::string& fields_text, Display display) {
  Source declared(fields_text);
  std::vector<Field> fields = fields_of(declared);
  expand_shorthand(display, fields);
  return {print(display.format_literal), print(display.arguments),
          describe_traits(display.field_traits), display.uses_as_display, display.needs_formatting};
}

Expansion expand(const std::string& fields_text, const std::string& attribute_text) {
  Source attribute(attribute_text);
  return expand_display(fields_text, display_of(attribute));
}

// For a string literal that the tests' lexer refuses: the compiler hands a literal with a
// malformed escape to the macro as it is, and reports the escape itself.
Expansion expand_unlexed(const std::string& fields_text, std::string_view literal,
                         const std::string& arguments_text) {
  Source attribute("\"\"" + arguments_text);
  Display display = display_of(attribute);
  display.format_literal = TokenStream();
  display.format_literal.push_literal(literal, attribute.tokens[0].span);
  return expand_display(fields_text, std::move(display));
}

struct ShorthandCase {
  std::string fields;
  std::string attribute;
  Expansion expected;
};

void expect_expansions(std::initializer_list<ShorthandCase> cases) {
  for (const ShorthandCase& c : cases) {
    EXPECT_EQ(expand(c.fields, c.attribute), c.expected) << c.fields << " / " << c.attribute;
  }
}

TEST(ExpandShorthandTest, WorkedResults) {
  expect_expansions({
      {"id name",
       R"("invalid {id} for {name:?}")",
       {R"("invalid {id} for {name:?}")",
        ", id = :: quorvex :: __private :: Field ( id ) . as_display ( ) , name = name",
        "(0, Display), (1, Debug)", true, true}},
      {"2",
       R"("code {0}: {1:#x}")",
       {R"("code {_0}: {_1:#x}")",
        ", _0 = :: quorvex :: __private :: Field ( _0 ) . as_display ( ) , _1 = _1",
        "(0, Display), (1, LowerHex)", true, true}},
      {"x",
       R"("{x} and {x:?}")",
       {R"("{x} and {x:?}")", ", x = :: quorvex :: __private :: Field ( x ) . as_display ( )",
        "(0, Debug), (0, Display)", true, true}},
      {"x", R"("{x}", x = 1)", {R"("{x}")", ", x = 1", "(0, Display)", false, true}},
      {"x", R"("{x:?}", y,)", {R"("{x:?}")", ", y , x = x", "(0, Debug)", false, true}},
      {"r#type",
       R"("{r#type}")",
       {R"("{r_type}")", ", r_type = :: quorvex :: __private :: Field ( r#type ) . as_display ( )",
        "(0, Display)", true, true}},
      {"x", R"("{foo}")", {R"("{foo}")", ", foo = foo", "", false, true}},
      {"größe Straße",
       R"("{größe} {Straße:?}")",
       {R"("{größe} {Straße:?}")",
        ", größe = :: quorvex :: __private :: Field ( größe ) . as_display ( ) , Straße = "
        "__field_Straße",
        "(0, Display), (1, Debug)", true, true}},
      {"2", R"("{5} {}", a)", {R"("{5} {}")", ", a", "", false, true}},
      {"x", R"("{{x}}")", {R"("{{x}}")", "", "", false, true}},
  });
}

TEST(ExpandShorthandTest, LeavesTextWithoutReferencesAlone) {
  expect_expansions({
      {"x", R"("plain")", {R"("plain")", "", "", false, false}},
      {"x", R"("plain", a)", {R"("plain")", ", a", "", false, true}},
      {"x", R"("}}")", {R"("}}")", "", "", false, true}},
      {"x",
       R"("{:.*} {:?} {} {:>8}", 3, a, b, c, d)",
       {R"("{:.*} {:?} {} {:>8}")", ", 3 , a , b , c , d", "", false, true}},
      {"x", R"("{é} {}", a)", {R"("{é} {}")", ", a", "", false, true}},
      // A name that goes on past its ASCII start is read whole; one that names no field is
      // left for the formatting macro, since only the compiler knows what an identifier is.
      {"x", R"("{naïve:?} {x€}")", {R"("{naïve:?} {x€}")", "", "", false, true}},
  });
}

TEST(ExpandShorthandTest, MatchesMembersByKind) {
  expect_expansions({
      // Positions never match names, nor names positions.
      {"x", R"("{0}", a)", {R"("{0}")", ", a", "", false, true}},
      {"2", R"("{2}")", {R"("{2}")", "", "", false, true}},
      {"1", R"("{_0}")", {R"("{_0}")", ", _0 = _0", "", false, true}},
      // Only `r#` begins a raw name: a name that merely begins with `r` is a plain one.
      {"r rx r12",
       R"("{r} {rx:?} {r12:?}")",
       {R"("{r} {rx:?} {r12:?}")",
        ", r = :: quorvex :: __private :: Field ( r ) . as_display ( ) , rx = rx , r12 = r12",
        "(0, Display), (1, Debug), (2, Debug)", true, true}},
      // A raw name and the plain word are different members.
      {"r#type", R"("{type}")", {R"("{type}")", ", type = type", "", false, true}},
      {"x", R"("{r#x}")", {R"("{r_x}")", ", r_x = r#x", "", false, true}},
      // `_` is an identifier like any other name: the formatting macro rejects it as a name.
      {"x", R"("{_} {_:?}")", {R"("{_} {_:?}")", ", _ = _", "", false, true}},
      {"2",
       R"("{00}")",
       {R"("{_0}")", ", _0 = :: quorvex :: __private :: Field ( _0 ) . as_display ( )",
        "(0, Display)", true, true}},
      {"1", R"("{4294967295}")", {R"("{4294967295}")", "", "", false, true}},
  });
}

TEST(ExpandShorthandTest, AddsEachArgumentOnceAndRecordsEveryTrait) {
  expect_expansions({
      {"x",
       R"("{x:?} {x}")",
       {R"("{x:?} {x}")", ", x = x", "(0, Debug), (0, Display)", false, true}},
      // `Pointer` is not forwarded through a reference: a field it formats is passed as itself,
      // for every placeholder of the field.
      {"x",
       R"("{x} {x:p}")",
       {R"("{x} {x:p}")", ", x = * x", "(0, Display), (0, Pointer)", false, true}},
      {"2",
       R"("{1:?} {1:p}")",
       {R"("{_1:?} {_1:p}")", ", _1 = * _1", "(1, Debug), (1, Pointer)", false, true}},
      // A capitalized field, which a constant in scope could shadow, is bound under another name.
      {"LIMIT",
       R"("{LIMIT} {LIMIT:?}")",
       {R"("{LIMIT} {LIMIT:?}")",
        ", LIMIT = :: quorvex :: __private :: Field ( __field_LIMIT ) . as_display ( )",
        "(0, Debug), (0, Display)", true, true}},
      {"x", R"("{LIMIT}")", {R"("{LIMIT}")", ", LIMIT = LIMIT", "", false, true}},
      {"x",
       R"("{x} {x:?}")",
       {R"("{x} {x:?}")", ", x = :: quorvex :: __private :: Field ( x ) . as_display ( )",
        "(0, Debug), (0, Display)", true, true}},
      {"x",
       R"("{x:?}", x = 1, x = 2)",
       {R"("{x:?}")", ", x = 1 , x = 2", "(0, Debug)", false, true}},
      {"x y",
       R"("{y}", z, x = 1,)",
       {R"("{y}")", ", z , x = 1 , y = :: quorvex :: __private :: Field ( y ) . as_display ( )",
        "(1, Display)", true, true}},
      {"a b c d e f g h i",
       R"("{a:#?}{b:o}{c:08x}{d:X}{e:p}{f:b}{g:e}{h:E}{i:>10}")",
       {R"("{a:#?}{b:o}{c:08x}{d:X}{e:p}{f:b}{g:e}{h:E}{i:>10}")",
        ", a = a , b = b , c = c , d = d , e = * e , f = f , g = g , h = h , i = i",
        "(0, Debug), (1, Octal), (2, LowerHex), (3, UpperHex), (4, Pointer), (5, Binary), "
        "(6, LowerExp), (7, UpperExp), (8, Display)",
        false, true}},
      // A non-ASCII last character selects no trait of its own.
      {"x", R"("{x:é}")", {R"("{x:é}")", ", x = x", "(0, Display)", false, true}},
  });
}

TEST(ExpandShorthandTest, CountsReadFromFieldsNameThem) {
  expect_expansions({
      // A width or precision read from an argument names a field as a placeholder does, and
      // asks no trait of it.
      {"2",
       R"("{0:>1$}|")",
       {R"("{_0:>_1$}|")", ", _0 = _0 , _1 = _1", "(0, Display)", false, true}},
      {"2", R"("{1:.0$}")", {R"("{_1:._0$}")", ", _1 = _1 , _0 = _0", "(1, Display)", false, true}},
      {"1", R"("{:>0$}")", {R"("{:>_0$}")", ", _0 = _0", "", false, true}},
      {"2", R"("{:>1$}", a)", {R"("{:>_1$}")", ", a , _1 = _1", "", false, true}},
      {"3",
       R"("{0:1$.2$}")",
       {R"("{_0:_1$._2$}")", ", _0 = _0 , _1 = _1 , _2 = _2", "(0, Display)", false, true}},
      {"2", R"("{0:0$}")", {R"("{_0:_0$}")", ", _0 = _0", "(0, Display)", false, true}},
      // Every flag ahead of the width is stepped over: fill, alignment, sign, `#` and `0`.
      {"2",
       R"("{0:1>+#01$}")",
       {R"("{_0:1>+#0_1$}")", ", _0 = _0 , _1 = _1", "(0, Display)", false, true}},
      {"2",
       R"("{0:é^1$?}")",
       {R"("{_0:é^_1$?}")", ", _0 = _0 , _1 = _1", "(0, Debug)", false, true}},
      {"2",
       R"("{0:$>1$}")",
       {R"("{_0:$>_1$}")", ", _0 = _0 , _1 = _1", "(0, Display)", false, true}},
      // The field a count names is one argument with its placeholders.
      {"2",
       R"("{1} {0:>1$}")",
       {R"("{_1} {_0:>_1$}")",
        ", _1 = :: quorvex :: __private :: Field ( _1 ) . as_display ( ) , _0 = _0",
        "(0, Display), (1, Display)", true, true}},
      // Named counts: a field is passed under its binding, anything else is left to the
      // formatting macro, which reads it from the arguments or the scope.
      {"x w p",
       R"("{x:>w$.p$}")",
       {R"("{x:>w$.p$}")", ", x = x , w = w , p = p", "(0, Display)", false, true}},
      {"x LIMIT",
       R"("{x:LIMIT$}")",
       {R"("{x:LIMIT$}")", ", x = x , LIMIT = __field_LIMIT", "(0, Display)", false, true}},
      {"x w",
       R"("{x:w$}", w = 3)",
       {R"("{x:w$}")", ", w = 3 , x = x", "(0, Display)", false, true}},
      {"x", R"("{x:width$}")", {R"("{x:width$}")", ", x = x", "(0, Display)", false, true}},
      {"x", R"("{x:x}")", {R"("{x:x}")", ", x = x", "(0, LowerHex)", false, true}},
  });
}

TEST(ExpandShorthandTest, CountsLeftToTheFormattingMacro) {
  expect_expansions({
      // The attribute's own positional arguments are read by the counts they cover.
      {"2", R"("{:>1$}", a, b)", {R"("{:>1$}")", ", a , b", "", false, true}},
      {"2",
       R"("{0:>1$}", a, b)",
       {R"("{_0:>1$}")", ", a , b , _0 = _0", "(0, Display)", false, true}},
      // So is every count when the arguments cannot be told apart.
      {"2", R"("{:>1$}", a = 1 2)", {R"("{:>1$}")", ", a = 1 2", "", false, true}},
      // `*` takes its precision from the next positional argument.
      {"2", R"("{:.*}", a, b)", {R"("{:.*}")", ", a , b", "", false, true}},
      {"2", R"("{0:.*}", a)", {R"("{_0:.*}")", ", a , _0 = _0", "(0, Display)", false, true}},
      // A position past the fields, and plain numbers, are not arguments of the message.
      {"2", R"("{0:>5$}")", {R"("{_0:>5$}")", ", _0 = _0", "(0, Display)", false, true}},
      {"2", R"("{0:>1}{0:.1}")", {R"("{_0:>1}{_0:.1}")", ", _0 = _0", "(0, Display)", false, true}},
      {"2",
       R"("{0:>4294967296$}")",
       {R"("{_0:>4294967296$}")", ", _0 = _0", "(0, Display)", false, true}},
      // A named field's position is no count; a positional field's name is none either.
      {"x", R"("{x:0$}")", {R"("{x:0$}")", ", x = x", "(0, Display)", false, true}},
      {"2", R"("{0:_1$}")", {R"("{_0:_1$}")", ", _0 = _0", "(0, Display)", false, true}},
  });
}

TEST(ExpandShorthandTest, SharedEnumStringFollowsEachVariantsFields) {
  expect_expansions({
      {"1",
       R"("{0}")",
       {R"("{_0}")", ", _0 = :: quorvex :: __private :: Field ( _0 ) . as_display ( )",
        "(0, Display)", true, true}},
      {"x", R"("{0}")", {R"("{0}")", "", "", false, true}},
  });
}

TEST(ExpandShorthandTest, StopsEarlyAndKeepsTheAttributeAsWritten) {
  // The formatting macro reports these strings; the record must come out as it went in, even
  // when references before the fault were already rewritten.
  for (std::string literal :
       {R"("{x")", R"("{x:?")", R"("{")", R"("{x} {")", R"("{0} {4294967296}")", R"("{x} {r#}")",
        R"("{r#:?}")", R"("{r#0}")", R"("{r#self}")", R"("{r#crate}")", R"("{r#super}")",
        R"("{r#Self}")", R"("{r#_}")", R"(r"{x} {")"}) {
    EXPECT_EQ(expand("x", literal), (Expansion{literal, "", "", false, true})) << literal;
    EXPECT_EQ(expand("x", literal + ", a"), (Expansion{literal, ", a", "", false, true}))
        << literal;
  }
}

TEST(ExpandShorthandTest, KeepsAStringWithAMalformedUnicodeEscapeAsWritten) {
  // The compiler reports the escape; the rewrite must not read a value out of it, nor rewrite
  // the references around it.
  for (std::string literal : {
           R"("{x} \u{4g}")",             // a digit that is no hex digit
           R"("\u{g} {x}")",              // the first one
           R"("{x} \u{0000041}")",        // seven digits, whatever their value
           R"("{x} \u{1_2_3_4_5_6_7}")",  // seven digits between underscores
           R"("{x} \u{D800}")",           // the first surrogate
           R"("{x} \u{DFFF}")",           // the last one
           R"("{x} \u{110000}")",         // above the last scalar value
           R"("{x} \u{}")",               // no digit
           R"("{x} \u{_1}")",             // an underscore first
           R"("{x} \u{41")",              // no closing brace at all
           R"("\u{41 {x}")",              // the next closing brace is a placeholder's
           R"("{x} \u41")",               // no braces
       }) {
    EXPECT_EQ(expand_unlexed("x", literal, ""), (Expansion{literal, "", "", false, false}))
        << literal;
    EXPECT_EQ(expand_unlexed("x", literal, ", a"), (Expansion{literal, ", a", "", false, true}))
        << literal;
  }
}

TEST(ExpandShorthandTest, RewritesAStringWithUnicodeEscapesAtTheLimits) {
  expect_expansions({
      {"x",
       R"("\u{0000_41}\u{10_FFFF} {x}")",
       {"\"A\U0010FFFF {x}\"", ", x = :: quorvex :: __private :: Field ( x ) . as_display ( )",
        "(0, Display)", true, true}},
      {"x",
       R"("\u{D7FF}\u{E000}\u{10000} {x:?}")",
       {"\"\uD7FF\uE000\U00010000 {x:?}\"", ", x = x", "(0, Debug)", false, true}},
      // Each side of each length of UTF-8: one byte to two, two to three, three to four.
      {"x",
       R"("\u{7F}\u{80}\u{7FF}\u{800}\u{FFFF}\u{10000} {x:?}")",
       {"\"\\u{7f}\\u{80}\u07FF\u0800\uFFFF\U00010000 {x:?}\"", ", x = x", "(0, Debug)", false,
        true}},
  });
}

TEST(ExpandShorthandTest, AnUnterminatedReferenceToANonFieldIsStillPassed) {
  expect_expansions({
      {"x", R"("{y")", {R"("{y")", ", y = y", "", false, true}},
  });
}

TEST(ExpandShorthandTest, RewritesTheValueNotTheSpelling) {
  expect_expansions({
      // `\x7b` is a `{`, so this is the reference `{x}`.
      {"x",
       R"("\x7bx}")",
       {R"("{x}")", ", x = :: quorvex :: __private :: Field ( x ) . as_display ( )", "(0, Display)",
        true, true}},
      // `{\x7b` is an escaped brace, not a reference.
      {"x", R"("{\x7bx}}")", {R"("{{x}}")", "", "", false, true}},
      {"x",
       R"(r#"say "{x}""#)",
       {R"("say \"{x}\"")", ", x = :: quorvex :: __private :: Field ( x ) . as_display ( )",
        "(0, Display)", true, true}},
      {"x",
       R"(r"\n{x}")",
       {R"("\\n{x}")", ", x = :: quorvex :: __private :: Field ( x ) . as_display ( )",
        "(0, Display)", true, true}},
      {"x",
       "\"a \\\n      {x}\"",
       {R"("a {x}")", ", x = :: quorvex :: __private :: Field ( x ) . as_display ( )",
        "(0, Display)", true, true}},
      {"x",
       R"("\t\\ \" \' \0 \u{1F600} \u{e9}{x:?}")",
       {R"("\t\\ \" ' \0 😀 é{x:?}")", ", x = x", "(0, Debug)", false, true}},
      {"x", R"("😀 {x:?} ü")", {R"("😀 {x:?} ü")", ", x = x", "(0, Debug)", false, true}},
  });
}

TEST(ExpandShorthandTest, LongStringsKeepEveryReference) {
  std::string value;
  std::string arguments;
  for (int i = 0; i < 300; ++i) {
    value += "{" + std::to_string(i) + ":?}-";
    arguments += (i == 0 ? ", _" : " , _") + std::to_string(i) + " = _" + std::to_string(i);
  }
  std::string rewritten;
  for (int i = 0; i < 300; ++i) rewritten += "{_" + std::to_string(i) + ":?}-";
  Expansion result = expand("300", "\"" + value + "\"");
  EXPECT_EQ(result.literal, "\"" + rewritten + "\"");
  EXPECT_EQ(result.arguments, arguments);
}

// What the rewrite reads grows with the string, not with the string times its references: twice
// the references cost about twice the work. Counted rather than timed, so a slow machine cannot
// fail it nor a fast one hide a quadratic rewrite.
TEST(ExpandShorthandTest, WorkGrowsLinearlyWithTheReferences) {
  struct WorkCase {
    std::string_view name;
    std::string fields;
    std::string (*reference)(size_t i, size_t count);
  };
  const WorkCase kCases[] = {
      {"references to fields", "x y",
       [](size_t i, size_t) { return std::string(i % 2 == 0 ? "{x}" : "{y:?}"); }},
      {"positions", "2",
       [](size_t i, size_t) { return std::string(i % 2 == 0 ? "{0}" : "{1:>4}"); }},
      {"names that are no field", "x",
       [](size_t i, size_t) { return "{n" + std::to_string(i) + "}"; }},
      {"escaped braces", "x", [](size_t, size_t) { return std::string("{{x}}"); }},
      // Each `{x` but the last finds its `}` only at the end of the string.
      {"references left open", "x",
       [](size_t i, size_t count) { return std::string(i + 1 == count ? "{x}" : "{x"); }},
  };
  auto work_for = [](const WorkCase& c, size_t count) {
    std::string literal = "\"";
    for (size_t i = 0; i < count; ++i) literal += c.reference(i, count) + "........";
    Source declared(c.fields);
    Source attribute(literal + "\"");
    std::vector<Field> fields = fields_of(declared);
    Display display = display_of(attribute);
    RewriteWork work;
    expand_shorthand(display, fields, &work);
    return static_cast<double>(work.bytes_searched);
  };
  constexpr size_t kCount = 1000;
  for (const WorkCase& c : kCases) {
    double once = work_for(c, kCount);
    double twice = work_for(c, 2 * kCount);
    EXPECT_GE(once, static_cast<double>(kCount)) << c.name;
    EXPECT_LT(twice / once, 2.5) << c.name << ": " << once << " then " << twice;
  }
}

// The rewritten literal and the added arguments are located at the literal and resolve at the
// call site, where the field bindings they name are; the user's own arguments keep their spans.
TEST(ExpandShorthandTest, NewTokensAreLocatedAtTheLiteral) {
  Source declared("x");
  Source attribute(R"("{x}", a)");
  std::vector<Field> fields = fields_of(declared);
  Display display = display_of(attribute);
  platform::SpanId literal_span = display.literal_span();
  platform::SpanId user_argument_span = display.arguments[1].span;
  expand_shorthand(display, fields);
  EXPECT_EQ(display.literal_span(), platform::located_at(literal_span));
  const TokenStream& arguments = display.arguments;
  ASSERT_EQ(print(arguments), ", a , x = :: quorvex :: __private :: Field ( x ) . as_display ( )");
  EXPECT_EQ(arguments[1].span, user_argument_span);
  for (size_t i = 2; i < arguments.size(); ++i) {
    EXPECT_EQ(arguments[i].span, platform::located_at(literal_span)) << i;
  }
}

TEST(TakeTextTest, TakeIntAndTakeIdentLeaveTheRest) {
  struct TakeCase {
    std::string text;
    bool ident;
    std::string taken;
    std::string rest;
  };
  const TakeCase cases[] = {
      {"12:?}", false, "12", ":?}"},    {"007", false, "007", ""}, {"x_1:?}", true, "x_1", ":?}"},
      {"r#type}", true, "r#type", "}"}, {"r#}", true, "r#", "}"},  {"r#0}", true, "r#0", "}"},
      {"ré}", true, "r", "é}"},         {"_", true, "_", ""},
  };
  for (const TakeCase& c : cases) {
    platform::Str rest = c.text;
    platform::Str taken = c.ident ? take_ident(rest) : take_int(rest);
    EXPECT_EQ(testing::str(taken), c.taken) << c.text;
    EXPECT_EQ(testing::str(rest), c.rest) << c.text;
  }
}

TEST(StringLiteralValueTest, ResolvesEveryEscapeAndRefusesWhatIsNoString) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"("")", ""},
      {R"("a\nb\r\t\\\"\'\0")", std::string("a\nb\r\t\\\"'\0", 9)},
      {R"("\x41\x7f")", "A\x7f"},
      {R"("\u{41}\u{e9}\u{20AC}\u{1F600}\u{1_F6_00}")", "Aé€😀😀"},
      {"\"a\\\n \t\n  b\"", "ab"},
      {R"(r"\n")", R"(\n)"},
      {R"(r##"a "# b"##)", R"(a "# b)"},
      {R"(r"")", ""},
      {R"("\x80")", std::nullopt},
      {R"("\x4")", std::nullopt},
      {R"("\u{}")", std::nullopt},
      {R"("\u{_41}")", std::nullopt},
      {R"("\u{D800}")", std::nullopt},
      {R"("\u{110000}")", std::nullopt},
      {R"("\u{1234567}")", std::nullopt},
      {R"("\q")", std::nullopt},
      {R"("x"suffix)", std::nullopt},
      {R"(r#"x"#suffix)", std::nullopt},
      {R"(r#"x")", std::nullopt},
      {R"(b"x")", std::nullopt},
      {"'x'", std::nullopt},
  };
  for (const auto& [spelling, value] : cases) {
    platform::Opt<platform::Str> read = platform::string_literal_value(spelling);
    std::optional<std::string> got;
    if (read) got = testing::str(*read);
    EXPECT_EQ(got, value) << spelling;
  }
}

// ---- Named-argument discovery ---------------------------------------------------------------

std::string describe_names(const FmtArguments& arguments) {
  std::string out = "{";
  for (platform::Str name : arguments.explicit_names) {
    out += (out.size() > 1 ? ", " : "") + testing::str(name);
  }
  return out + "}";
}

struct NamesCase {
  std::string arguments;
  std::string names;
};

TEST(ExplicitNamedArgsTest, FindsTheNamesTheAttributePasses) {
  const NamesCase cases[] = {
      {"", "{}"},
      {", x = 1", "{x}"},
      {", x = 1,", "{x}"},
      {", a, b = 2, c", "{b}"},
      {", x == 1", "{}"},
      {", x => 1", "{x}"},
      {", r#type = 1", "{r#type}"},
      {", _ = 1, self = 2", "{_, self}"},
      {", f(y = 2)", "{}"},
      {", { let z = 3; z }", "{}"},
      {", x = 1, x = 2", "{x}"},
      {", x = if c { 1 } else { 2 }, y = 3", "{x, y}"},
      {", x = |a, b| a == b, y = 3", "{x, y}"},
      // The turbofish holds a top-level `, B =` that is no argument.
      {", x = f::<A, B = u8>(), y = 1", "{x, y}"},
      // No comma between the arguments: only the token pattern reads this list.
      {", a = 1 2, b = 3", "{a, b}"},
      {", a = 1 2, x = f::<A, B = u8>()", "{B, a, x}"},
      // Only a name right after a comma is one: `y = 1` here follows `z`.
      {", z y = 1", "{}"},
  };
  for (const NamesCase& c : cases) {
    Source source(c.arguments);
    ParseStream input = ParseStream::over(source.tokens);
    EXPECT_EQ(describe_names(explicit_named_args(input)), c.names) << c.arguments;
    EXPECT_TRUE(input.is_empty()) << c.arguments;
  }
}

TEST(ExplicitNamedArgsTest, TheWalkFailsWhereAnArgumentRunsOn) {
  for (std::string arguments : {", a = 1 2, b = 3", "x", ", , x", ", if a"}) {
    Source source(arguments);
    ParseStream walk = ParseStream::over(source.tokens);
    EXPECT_FALSE(try_explicit_named_args(walk).ok()) << arguments;
    ParseStream fallback = ParseStream::over(source.tokens);
    EXPECT_TRUE(fallback_explicit_named_args(fallback).ok()) << arguments;
    EXPECT_TRUE(fallback.is_empty()) << arguments;
  }
}

}  // namespace
}  // namespace quorvex::derive
