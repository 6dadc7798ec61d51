// Inputs far beyond anything written by hand: nesting 100,000 deep, ten thousand variants, fields
// or attributes, a format string of a megabyte. Each must end in its diagnostic or in a correct
// expansion; none may exhaust the stack, which inside the compiler may be far smaller than a test
// binary's main thread has.
#include <gtest/gtest.h>

#include <pthread.h>
#include <cstdio>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capi/capi.h"
#include "derive/ast.h"
#include "derive/fmt.h"
#include "derive/lib.h"
#include "platform/base/arena.h"
#include "platform/parse/syntax.h"
#include "platform/text/literal.h"
#include "tests/test_support.h"
#include "tests/token_checker.h"
#include "tests/wire_input.h"

namespace quorvex {
namespace {

using platform::Delimiter;
using platform::kMaxNesting;
using platform::Token;
using platform::TokenIndex;
using platform::TokenKind;
using platform::TokenStream;
using testing::check_expansion;
using testing::print;
using testing::Source;

constexpr size_t kDeep = 100'000;
constexpr size_t kMany = 10'000;

std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// `make(i)` for i in [0, count), concatenated.
std::string numbered(size_t count, const std::function<std::string(size_t)>& make) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += make(i);
  return out;
}

std::string n(size_t i) {
  return std::to_string(i);
}

// What the derive answered: "expanded", or its diagnostic as "MESSAGE @ OFFSET: COVERED TEXT",
// OFFSET being the byte at which the diagnostic starts, so that a table can say which of many
// alike tokens it points at.
std::string outcome(const TokenStream& out, const Source& source) {
  // `::core::compile_error! { "MESSAGE" }`: the path carries the start, the literal the end.
  constexpr size_t kMessage = 8;
  if (out.size() <= kMessage || !out[5].is_ident("compile_error")) return "expanded";
  platform::SpanRange range{out[0].span, out[kMessage].span};
  std::string message =
      testing::str(platform::string_literal_value(out[kMessage].text).value_or("?"));
  uint32_t offset = source.lexed.spans[platform::location_of(range.first).value].begin;
  return message + " @ " + n(offset) + ": " + source.text_of(range);
}

std::string diagnostic(std::string_view message, size_t offset, std::string_view covered) {
  return std::string(message) + " @ " + n(offset) + ": " + std::string(covered);
}

// Trees at the top level of `out` for which `select` holds.
size_t count_top_level(const TokenStream& out, const std::function<bool(const Token&)>& select) {
  size_t count = 0;
  for (size_t at = 0; at < out.size(); at = out.tree_end(at)) count += select(out[at]) ? 1 : 0;
  return count;
}

// Tokens anywhere in `out` for which `select` holds.
size_t count_anywhere(const TokenStream& out, const std::function<bool(const Token&)>& select) {
  size_t count = 0;
  for (const Token& token : out.tokens()) count += select(token) ? 1 : 0;
  return count;
}

auto ident(std::string word) {
  return [word = std::move(word)](const Token& token) { return token.is_ident(word); };
}

// `=>`, as every match arm the generators write has it.
size_t count_arms(const TokenStream& out) {
  size_t count = 0;
  for (size_t at = 0; at + 1 < out.size(); ++at) {
    count += out[at].is_punct('=') && out[at].is_joint() && out[at + 1].is_punct('>') ? 1 : 0;
  }
  return count;
}

// How many groups deep the deepest token of `out` is.
size_t max_depth(const TokenStream& out) {
  std::vector<size_t> ends;
  size_t deepest = 0;
  for (size_t at = 0; at < out.size(); ++at) {
    while (!ends.empty() && ends.back() <= at) ends.pop_back();
    if (out[at].is_group()) ends.push_back(out.tree_end(at));
    deepest = std::max(deepest, ends.size());
  }
  return deepest;
}

// Runs `work` on a thread whose whole stack is `bytes`, as the compiler may run a macro, and
// returns how much of that stack it used: the stack is filled with a pattern first, and the deepest
// byte that no longer holds it marks how far the work reached. Nothing where the thread did not run
// on that stack: Windows' threads take only the size of a stack from their caller, not its memory.
std::optional<size_t> run_on_stack_of(size_t bytes, const std::function<void()>& work) {
  constexpr unsigned char kUnused = 0xA5;
  std::vector<unsigned char> stack(bytes, kUnused);
  struct Job {
    const std::function<void()>& work;
    std::span<const unsigned char> stack;
    bool ran_on_stack = false;
  } job{work, stack};
  pthread_attr_t attributes;
  EXPECT_EQ(0, pthread_attr_init(&attributes));
  EXPECT_EQ(0, pthread_attr_setstack(&attributes, stack.data(), bytes));
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    auto& job = *static_cast<Job*>(argument);
    unsigned char local = 0;
    auto here = reinterpret_cast<uintptr_t>(&local);
    job.ran_on_stack = here >= reinterpret_cast<uintptr_t>(job.stack.data()) &&
                       here < reinterpret_cast<uintptr_t>(job.stack.data() + job.stack.size());
    // A thread of its own has no current arena: it builds in one, as the C door does.
    platform::Arena arena;
    platform::ArenaScope scope(arena);
    job.work();
    return nullptr;
  };
  EXPECT_EQ(0, pthread_create(&thread, &attributes, run, &job));
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  if (!job.ran_on_stack) return std::nullopt;
  // Stacks grow down: the lowest byte changed is the deepest reached.
  size_t untouched = 0;
  while (untouched < bytes && stack[untouched] == kUnused) ++untouched;
  return bytes - untouched;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

#if defined(__OPTIMIZE__)
constexpr bool kOptimized = true;
#else
constexpr bool kOptimized = false;
#endif

// The stack that the deepest accepted nesting must fit in. Optimised, as users get the engine, it
// is the megabyte the engine promises; an unoptimised build keeps every temporary in a frame of its
// own, and AddressSanitizer puts red zones around every local, so those get more. The thread the
// work runs on has room beyond it, so that a regression fails the check instead of crashing.
constexpr size_t kStackBudget = (kSanitized ? 6 : kOptimized ? 1 : 2) << 20;
constexpr size_t kTestStack = 2 * kStackBudget;

// ---- Nesting ------------------------------------------------------------------------------------

// `head`, then `open` `depth` times, `inner`, `close` `depth` times, `tail`.
struct Nested {
  std::string_view head;
  std::string_view open;
  std::string_view inner;
  std::string_view close;
  std::string_view tail;

  std::string text(size_t depth = kDeep) const {
    return std::string(head) + repeat(open, depth) + std::string(inner) + repeat(close, depth) +
           std::string(tail);
  }
};

// Each `open` is one level of nesting; `levels_in_head` more are taken before the first of them
// and `levels_in_inner` by what stands innermost. The diagnostic points at the first `open` beyond
// the limit, `at` bytes into it, and covers `covered`.
struct RefusedCase {
  std::string_view name;
  Nested input;
  size_t at;
  std::string_view covered;
  size_t levels_in_head;
  size_t levels_in_inner;

  size_t offset_of_refusal() const {
    return input.head.size() + (kMaxNesting - levels_in_head) * input.open.size() + at;
  }
  // The most `open`s that the limit accepts.
  size_t deepest_accepted() const { return kMaxNesting - levels_in_head - levels_in_inner; }
};

const RefusedCase kRefusedNesting[] = {
    {"generic arguments", {"struct S { a: ", "Vec<", "u8", ">", " }"}, 0, "Vec", 0, 1},
    {"parenthesised field type", {"struct S { a: ", "(", "u8", ")", " }"}, 0, "(", 0, 1},
    {"references", {"struct S(", "&", "u8", "", ");"}, 0, "&", 0, 1},
    {"fn pointer parameters", {"struct S(", "fn(", "u8", ")", ");"}, 0, "fn", 0, 1},
    {"qualified paths", {"struct S(", "<", "T", ">::A", ");"}, 0, "<", 0, 1},
    {"variant field type", {"enum E { A(", "[", "u8", "]", ") }"}, 0, "[", 0, 1},
    {"where-clause bound", {"struct S<T> where T: ", "A<", "u8", ">", " { a: T }"}, 0, "A", 0, 1},
    {"where-clause type",
     {"struct S<T> where ", "Vec<", "T", ">", ": Clone { a: T }"},
     0,
     "Vec",
     0,
     1},
    {"parenthesised parameter bound", {"struct S<T: ", "(", "Clone", ")", ">(T);"}, 0, "(", 0, 1},
    {"associated type bounds", {"struct S<T: A<", "B: A<", "C", ">", ">>(T);"}, 0, "B", 1, 1},
    {"format argument", {"#[error(\"{}\", ", "(", "1", ")", ")] struct S;"}, 0, "(", 0, 0},
    {"format argument brackets", {"#[error(\"{}\", ", "[", "1", "]", ")] struct S;"}, 0, "[", 0, 0},
};

TEST(Pathological, RefusesNestingTooDeepAtTheFirstGroupBeyondTheLimit) {
  for (const RefusedCase& c : kRefusedNesting) {
    SCOPED_TRACE(c.name);
    Source source(c.input.text());
    TokenStream out = derive::derive_error(source.tokens).tokens;
    EXPECT_EQ(diagnostic(testing::nesting_too_deep(), c.offset_of_refusal(), c.covered),
              outcome(out, source));
    EXPECT_EQ(std::nullopt, check_expansion(out, source.tokens));
  }
}

// The deepest nesting accepted must expand on a stack far smaller than a main thread's, and the
// refusal just beyond it must be reached there too.
TEST(Pathological, NestingAtTheLimitFitsASmallStack) {
  bool measured = true;
  for (const RefusedCase& c : kRefusedNesting) {
    SCOPED_TRACE(c.name);
    Source at_limit(c.input.text(c.deepest_accepted()));
    Source beyond(c.input.text(c.deepest_accepted() + 1));
    std::string at_limit_outcome, beyond_outcome;
    std::optional<size_t> used = run_on_stack_of(kTestStack, [&] {
      at_limit_outcome = outcome(derive::derive_error(at_limit.tokens).tokens, at_limit);
      beyond_outcome = outcome(derive::derive_error(beyond.tokens).tokens, beyond);
    });
    if (used) {
      std::printf("%-32s %4zu levels: %7zu bytes of stack\n", std::string(c.name).c_str(),
                  platform::kMaxNesting, *used);
      EXPECT_LE(*used, kStackBudget);
    }
    measured = measured && used.has_value();
    EXPECT_EQ("expanded", at_limit_outcome);
    // One level too many: the innermost construct, when it takes a level, is the one refused.
    std::string_view refused = c.levels_in_inner > 0 ? c.input.inner : c.covered;
    EXPECT_EQ(diagnostic(testing::nesting_too_deep(), c.offset_of_refusal(), refused),
              beyond_outcome);
  }
  if (!measured) {
    GTEST_SKIP() << "the stack used was not measured: this host's threads do not run on a stack "
                    "their caller provides";
  }
}

// Where the grammar takes a group whole (an array length, a discriminant, a macro's body, another
// derive's attribute), any depth is accepted, and what is copied to the output keeps it. Block
// comments nest too, with no group at all.
struct TakenWhole {
  std::string_view name;
  Nested input;
  bool copied_to_output;
};

const TakenWhole kTakenWhole[] = {
    {"array length", {"#[error(\"e\")] struct S { #[from] a: [u8; ", "(", "0", ")", "] }"}, true},
    {"macro type", {"#[error(\"e\")] struct S(#[from] m!", "(", "", ")", ");"}, true},
    {"discriminant", {"#[error(\"e\")] enum E { A = ", "(", "0", ")", " }"}, false},
    {"another derive's attribute", {"#[serde", "(", "", ")", "] #[error(\"e\")] struct S;"}, false},
    {"attribute value", {"#[doc = ", "[", "", "]", "] #[error(\"e\")] struct S;"}, false},
    {"block comments", {"", "/* ", "", " */", " #[error(\"e\")] struct S;"}, false},
};

TEST(Pathological, AcceptsAnyDepthWhereGroupsAreTakenWhole) {
  for (const TakenWhole& c : kTakenWhole) {
    SCOPED_TRACE(c.name);
    Source source(c.input.text());
    TokenStream out = derive::derive_error(source.tokens).tokens;
    EXPECT_EQ("expanded", outcome(out, source));
    EXPECT_EQ(std::nullopt, check_expansion(out, source.tokens));
    if (c.copied_to_output) {
      EXPECT_GT(max_depth(out), kDeep);
    }
  }
}

// `struct S(u8);` with `u8` inside `depth` invisible groups, one inside another: only the compiler
// makes such groups (around a `$t:ty` fragment), so no text can be lexed into them.
constexpr std::string_view kInvisiblyNested = "struct S(u8);";

TokenStream with_field_type_in_invisible_groups(const Source& source, size_t depth) {
  TokenStream wrapped;
  wrapped.append_range(source.tokens, 0, 2);
  const Token& paren = source.tokens[2];
  size_t fields =
      wrapped.open_group(Delimiter::Parenthesis, paren.span, paren.open(), paren.close());
  std::vector<size_t> groups;
  for (size_t i = 0; i < depth; ++i) {
    groups.push_back(wrapped.open_group(Delimiter::None, paren.span, paren.open(), paren.close()));
  }
  wrapped.append_tree(source.tokens, TokenIndex{3});
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) wrapped.close_group(*it);
  wrapped.close_group(fields);
  wrapped.append_tree(source.tokens, TokenIndex{4});
  return wrapped;
}

// Each invisible group is a level of the type; the refusal points at the type they hold.
TEST(Pathological, RefusesInvisibleGroupsNestedTooDeep) {
  Source source{std::string(kInvisiblyNested)};
  TokenStream wrapped = with_field_type_in_invisible_groups(source, kDeep);
  TokenStream out = derive::derive_error(wrapped).tokens;
  EXPECT_EQ(diagnostic(testing::nesting_too_deep(), 9, "u8"), outcome(out, source));
  EXPECT_EQ(std::nullopt, check_expansion(out, wrapped));
}

// ---- Through the wire ---------------------------------------------------------------------------

// The engine's answer to `input` through its C door: well-formed, and holding `text` (an
// identifier or literal that the engine writes itself) `times` times, written in full or again.
void expect_wire_answer(const TokenStream& input, std::string_view text, size_t times) {
  std::vector<uint8_t> written = testing::answer_through_c_door(input);
  EXPECT_EQ(std::nullopt, testing::check_wire_output(written, input.size()));
  std::string records = " " + testing::describe_answer(written);
  size_t found = 0;
  for (std::string record : {" " + std::string(text) + "@", " *" + std::string(text) + "@"}) {
    for (size_t at = records.find(record); at != records.npos; at = records.find(record, at + 1))
      ++found;
  }
  EXPECT_EQ(times, found);
}

TEST(Pathological, AnswersThroughTheWire) {
  Source invisibly_nested{std::string(kInvisiblyNested)};
  std::string message = "\"" + testing::nesting_too_deep() + "\"";
  expect_wire_answer(with_field_type_in_invisible_groups(invisibly_nested, kDeep), message, 1);
  Source deep(kRefusedNesting[0].input.text());
  expect_wire_answer(deep.tokens, message, 1);
  // The array type is copied to the From impl whole: one copy record, however deep it is.
  Source taken_whole(kTakenWhole[0].input.text());
  expect_wire_answer(taken_whole.tokens, "From", 1);
  Source many_variants(
      "#[error(\"e\")] enum E { " +
      numbered(kMany, [](size_t i) { return "V" + n(i) + "(#[from] T" + n(i) + "),"; }) + " }");
  expect_wire_answer(many_variants.tokens, "From", kMany);
}

// ---- A megabyte of format string ------------------------------------------------------------

constexpr size_t kReferences = 100'000;
// Text between references, so that the string reaches a megabyte.
constexpr std::string_view kFiller = "........";

struct FormatCase {
  std::string_view name;
  std::string_view fields;  // The struct's body, `{ .. }` or `( .. );`.
  // The string as written and as rewritten: reference `i` followed by the filler.
  std::function<std::string(size_t)> reference;
  std::function<std::string(size_t)> rewritten;
  std::string arguments;  // The display's arguments after the rewrite, printed.
  std::string_view traits;
};

std::string format_string(const std::function<std::string(size_t)>& reference) {
  return numbered(kReferences, [&](size_t i) { return reference(i) + std::string(kFiller); });
}

// The field traits as "POSITION:TRAIT" words.
std::string describe(const derive::FieldTraits& traits) {
  std::string out;
  for (const auto& [position, trait] : traits) {
    std::string path = print(derive::trait_tokens(trait));
    if (!out.empty()) out += ' ';
    out += n(position.value) + ":" + path.substr(path.rfind(' ') + 1);
  }
  return out;
}

std::string named_argument(size_t i) {
  std::string name = "n" + n(i);
  return " , " + name + " = " + name;
}

// A reference that opens a brace and never closes it, save the very last.
std::string unclosed(size_t i) {
  return i + 1 == kReferences ? "{x}" : "{x";
}

const FormatCase kFormatCases[] = {
    {"three named fields, each referenced over and over", "{ x: u8, y: u8, z: u8 }",
     [](size_t i) {
       return std::string(i % 3 == 0 ? "{x}" : i % 3 == 1 ? "{y:?}" : "{z:#x}");
     },
     [](size_t i) {
       return std::string(i % 3 == 0 ? "{x}" : i % 3 == 1 ? "{y:?}" : "{z:#x}");
     },
     ", x = :: quorvex :: __private :: Field ( x ) . as_display ( ) , y = y , z = z",
     "0:Display 1:Debug 2:LowerHex"},
    {"two positional fields", "(u8, u8);",
     [](size_t i) { return std::string(i % 2 == 0 ? "{0}" : "{1:?}"); },
     [](size_t i) { return std::string(i % 2 == 0 ? "{_0}" : "{_1:?}"); },
     ", _0 = :: quorvex :: __private :: Field ( _0 ) . as_display ( ) , _1 = _1",
     "0:Display 1:Debug"},
    {"a distinct name in every reference", "{ x: u8 }", [](size_t i) { return "{n" + n(i) + "}"; },
     [](size_t i) { return "{n" + n(i) + "}"; }, numbered(kReferences, named_argument).substr(1),
     ""},
    // Each `{x` but the last finds its `}` only at the very end of the string.
    {"references left open", "{ x: u8 }", unclosed, unclosed, ", x = x", "0:Display 0:LowerHex"},
};

TEST(Pathological, RewritesAMegabyteFormatString) {
  for (const FormatCase& c : kFormatCases) {
    SCOPED_TRACE(c.name);
    std::string value = format_string(c.reference);
    Source source("#[error(\"" + value + "\")] struct S " + std::string(c.fields));
    auto item = platform::parse_derive_input(source.tokens);
    ASSERT_TRUE(item.ok()) << item.error().message;
    auto input = testing::model_of(item.value());
    ASSERT_TRUE(input.ok()) << input.error().message;
    ASSERT_FALSE(input.value().is_enum());
    const derive::Display& display = *input.value().as_struct().attrs.display;
    EXPECT_EQ("\"" + format_string(c.rewritten) + "\"", display.format_literal[0].text);
    EXPECT_EQ(c.arguments, print(display.arguments));
    EXPECT_EQ(c.traits, describe(display.field_traits));
  }
}

// ---- Ten thousand of a kind ---------------------------------------------------------------------

std::string variants(const std::function<std::string(size_t)>& variant) {
  return numbered(kMany, [&](size_t i) { return variant(i) + ",\n"; });
}

// Documented, as generated error enums often are: each doc comment is a text that the lexed input
// keeps, and the expansion copies from that input once per variant and more.
std::string documented_from_variant(size_t i) {
  return "/// The " + n(i) + "th way to fail.\nV" + n(i) + "(#[from] T" + n(i) + ")";
}

TEST(Pathological, ExpandsAnEnumOfTenThousandVariants) {
  Source source("#[error(\"failed: {0}\")] enum E { " + variants(documented_from_variant) + "}");
  TokenStream out = derive::derive_error(source.tokens).tokens;
  ASSERT_EQ("expanded", outcome(out, source));
  EXPECT_EQ(std::nullopt, check_expansion(out, source.tokens));
  // The error impl, the Display impl, and one From impl per variant.
  EXPECT_EQ(kMany + 2, count_top_level(out, ident("impl")));
  EXPECT_EQ(kMany, count_top_level(out, ident("From")));
  // One arm per variant in the `source` match and in the `fmt` match.
  EXPECT_EQ(2 * kMany, count_arms(out));
  EXPECT_EQ(kMany, count_anywhere(out, ident("as_display")));
}

TEST(Pathological, ExpandsAStructOfTenThousandFields) {
  // Every field's type is distinct and mentions the parameter, so each needs a bound of its own.
  Source source("#[error(\"" + numbered(kMany, [](size_t i) { return "{f" + n(i) + "}"; }) +
                "\")] struct S<T> { " +
                numbered(kMany, [](size_t i) { return "f" + n(i) + ": W<T, " + n(i) + ">, "; }) +
                "}");
  TokenStream out = derive::derive_error(source.tokens).tokens;
  ASSERT_EQ("expanded", outcome(out, source));
  EXPECT_EQ(std::nullopt, check_expansion(out, source.tokens));
  EXPECT_EQ(2u, count_top_level(out, ident("impl")));
  // Each field is bound, passed once with `as_display`, and bounded once in the where clause.
  EXPECT_EQ(kMany, count_anywhere(out, ident("as_display")));
  EXPECT_EQ(kMany, count_anywhere(out, ident("W")));
  EXPECT_EQ(3u, count_anywhere(out, ident("f" + n(kMany - 1))));
}

// References met last field first still give the set in field order (and each reference in it).
TEST(Pathological, RecordsTheTraitsOfTenThousandFieldsReferencedLastFirst) {
  auto last_first = [](size_t i) {
    std::string field = "f" + n(kMany - 1 - i);
    return "{" + field + ":?} {" + field + "} ";
  };
  Source source("#[error(\"" + numbered(kMany, last_first) + "\")] struct S { " +
                numbered(kMany, [](size_t i) { return "f" + n(i) + ": u8, "; }) + "}");
  auto item = platform::parse_derive_input(source.tokens);
  ASSERT_TRUE(item.ok()) << item.error().message;
  auto input = testing::model_of(item.value());
  ASSERT_TRUE(input.ok()) << input.error().message;
  std::string in_field_order =
      numbered(kMany, [](size_t i) { return n(i) + ":Debug " + n(i) + ":Display "; });
  in_field_order.pop_back();
  EXPECT_EQ(in_field_order, describe(input.value().as_struct().attrs.display->field_traits));
}

// The rule that fails is found however far into the input its offender stands.
struct ManyCase {
  std::string_view name;
  std::string text;
  std::string expected;
};

std::vector<ManyCase> many_cases() {
  std::string from_variants =
      variants([](size_t i) { return "V" + n(i) + "(#[from] T" + n(i) + ")"; });
  std::string same_source = "#[error(\"e\")] enum E { " + from_variants + "W(#[from] T0) }";
  std::string undisplayed =
      "enum E { " + variants([](size_t i) { return "#[error(\"e\")] V" + n(i); }) + "W }";
  std::string crowded = "#[error(\"e\")] struct S { #[from] a: A, " +
                        numbered(kMany, [](size_t i) { return "f" + n(i) + ": u8, "; }) + "}";
  return {
      {"a repeated source type after ten thousand variants", same_source,
       diagnostic("cannot derive From because another variant has the same source type",
                  same_source.rfind("#[from] T0"), "#[from] T0")},
      {"a variant without display after ten thousand with one", undisplayed,
       diagnostic("missing #[error(\"...\")] display attribute", undisplayed.rfind('W'), "W")},
      {"a from field among ten thousand others", crowded,
       diagnostic("deriving From requires no fields other than source and backtrace",
                  crowded.find("#[from]"), "#[from]")},
  };
}

TEST(Pathological, ReportsTheOffenderAmongTenThousand) {
  for (const ManyCase& c : many_cases()) {
    SCOPED_TRACE(c.name);
    Source source(c.text);
    TokenStream out = derive::derive_error(source.tokens).tokens;
    EXPECT_EQ(c.expected, outcome(out, source));
    EXPECT_EQ(std::nullopt, check_expansion(out, source.tokens));
  }
}

// Ten thousand attributes on one field (or on the item): those of other derives and doc comments
// are stepped over, a helper repeated is refused at its second occurrence.
struct AttributeCase {
  std::string_view name;
  std::string_view attribute;
  bool on_item = false;
  std::string_view message;  // Empty: the derive expands, with one From impl.
};

const AttributeCase kAttributeCases[] = {
    {"doc comments", "/// a line of documentation\n", false, ""},
    {"doc attributes", "#[doc = \"a line\"] ", false, ""},
    {"another derive's attributes", "#[serde(rename = \"x\")] ", false, ""},
    {"source", "#[source] ", false, "duplicate #[source] attribute"},
    {"from", "#[from] ", false, "duplicate #[from] attribute"},
    {"backtrace", "#[backtrace] ", false, "duplicate #[backtrace] attribute"},
    {"display", "#[error(\"e\")] ", true, "only one #[error(...)] attribute is allowed"},
};

TEST(Pathological, TenThousandAttributes) {
  for (const AttributeCase& c : kAttributeCases) {
    SCOPED_TRACE(c.name);
    std::string attributes = repeat(c.attribute, kMany);
    std::string item_attributes = c.on_item ? attributes : "#[error(\"e\")] ";
    std::string field_attributes = c.on_item ? "" : attributes;
    std::string text = item_attributes + "struct S { " + field_attributes + "#[from] a: A }";
    Source source(text);
    TokenStream out = derive::derive_error(source.tokens).tokens;
    EXPECT_EQ(std::nullopt, check_expansion(out, source.tokens));
    if (c.message.empty()) {
      EXPECT_EQ("expanded", outcome(out, source));
      EXPECT_EQ(1u, count_top_level(out, ident("From")));
    } else {
      size_t second = text.find(c.attribute, text.find(c.attribute) + 1);
      std::string_view covered = c.attribute.substr(0, c.attribute.size() - 1);
      EXPECT_EQ(diagnostic(c.message, second, covered), outcome(out, source));
    }
  }
}

}  // namespace
}  // namespace quorvex
