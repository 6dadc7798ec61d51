// The checks that test builds make of the engine's own invariants: each misuse stops the process
// with the broken condition, where a shipped build would read garbage or write through it.
#include <gtest/gtest.h>

#include <thread>

#include "platform/base/arena.h"
#include "platform/base/compiler.h"
#include "platform/base/opt.h"
#include "platform/base/vec.h"
#include "platform/parse/parse_stream.h"
#include "platform/text/str.h"
#include "platform/tokens/result.h"
#include "tests/test_support.h"

namespace quorvex::platform {
namespace {

#ifdef NDEBUG
#define SKIP_WITHOUT_CHECKS() GTEST_SKIP() << "NDEBUG: the shipped build checks nothing"
#else
#define SKIP_WITHOUT_CHECKS() static_cast<void>(0)
#endif

// Reads through a pointer the compiler may not drop.
template <class T>
T read(const T& value) {
  return *static_cast<const volatile T*>(&value);
}

TEST(ChecksDeathTest, ContainerAccessorsRefuseWhatTheyDoNotHold) {
  SKIP_WITHOUT_CHECKS();
  Vec<int> values{1, 2};
  Vec<int> none;
  Slice<int> view = values;
  Str text = "abc";
  Opt<int> absent;
  Result<int> failed = Error::at(kCallSite, "no");
  Result<int> succeeded = 1;
  EXPECT_DEATH(read(values[2]), "invariant broken: index < size_");
  EXPECT_DEATH(read(static_cast<const Vec<int>&>(values)[2]), "invariant broken: index < size_");
  EXPECT_DEATH(read(none.back()), "invariant broken: index < size_");
  EXPECT_DEATH(none.pop_back(), "invariant broken: size_ > 0");
  EXPECT_DEATH(values.truncate(3), "invariant broken: size <= size_");
  EXPECT_DEATH(values.insert(values.end() + 1, 3), "invariant broken: at >= data_");
  EXPECT_DEATH(read(view[2]), "invariant broken: index < size_");
  EXPECT_DEATH(read(text[3]), "invariant broken: index < size_");
  EXPECT_DEATH(text.substr(4), "invariant broken: at <= size_");
  EXPECT_DEATH(text.remove_prefix(4), "invariant broken: count <= size_");
  EXPECT_DEATH(text.remove_suffix(4), "invariant broken: count <= size_");
  EXPECT_DEATH(read(*absent), "invariant broken: present_");
  EXPECT_DEATH(read(failed.value()), "invariant broken: ok\\(\\)");
  EXPECT_DEATH(read(succeeded.error().message.size()), "invariant broken: !ok\\(\\)");
}

TEST(ChecksDeathTest, NothingIsBuiltWithoutACurrentArena) {
  SKIP_WITHOUT_CHECKS();
  // A new thread has no scope, unlike the test's own, which has its test's arena.
  EXPECT_DEATH(std::thread([] { make<int>(1); }).join(),
               "invariant broken: current_arena != nullptr");
}

TEST(ChecksDeathTest, AVectorGrowsOnlyInItsOwnArena) {
  SKIP_WITHOUT_CHECKS();
  Vec<int> values{1, 2, 3, 4};
  Arena other;
  ArenaScope scope(other);
  // Not empty: the check walks the chunks it has.
  other.allocate(8, 8);
  EXPECT_DEATH(values.push_back(5), "invariant broken: data == nullptr \\|\\| memory.holds");
  // A vector with nothing in it yet belongs to no arena.
  Vec<int> fresh;
  fresh.push_back(1);
  EXPECT_EQ(fresh.size(), 1u);
}

// Past a vector's 32-bit counts a shipped build would wrap its capacity, and past the arena's
// alignments it would hand out misaligned memory.
TEST(ChecksDeathTest, ContainersRefuseWhatTheirCountsAndAlignmentsCannotHold) {
  SKIP_WITHOUT_CHECKS();
  if (sizeof(size_t) > sizeof(uint32_t)) {
    Vec<char> bytes;
    EXPECT_DEATH(bytes.reserve(static_cast<size_t>(uint64_t{1} << 32)),
                 "invariant broken: static_cast<uint32_t>\\(capacity\\) == capacity");
  }
  Arena arena;
  EXPECT_DEATH(arena.allocate(8, 0), "invariant broken: align != 0");
  EXPECT_DEATH(arena.allocate(8, 12), "invariant broken: align != 0");
  EXPECT_DEATH(arena.allocate(8, 32), "invariant broken: align != 0");
  EXPECT_NE(arena.allocate(8, 16), nullptr);
}

TEST(ChecksDeathTest, OnlyAForkOfTheStreamIsCommitted) {
  SKIP_WITHOUT_CHECKS();
  testing::Source first("a b c");
  testing::Source second("a b c");
  ParseStream stream = ParseStream::over(first.tokens);
  ParseStream fork = stream.fork();
  fork.next_tree();
  stream.commit(fork);
  EXPECT_EQ(stream.position(), 1u);
  ParseStream other = ParseStream::over(second.tokens);
  EXPECT_DEATH(stream.commit(other), "invariant broken: fork.tokens_ == tokens_");
  ParseStream inner(first.tokens, 0, 2, kCallSite);
  EXPECT_DEATH(stream.commit(inner), "invariant broken: fork.tokens_ == tokens_");
}

// A field that only one kind of token has holds a default on every other kind: read off the wrong
// one, a delimiter would be None and a spacing Alone, and nothing would say so.
TEST(ChecksDeathTest, ATokenIsReadOnlyAsTheKindItIs) {
  SKIP_WITHOUT_CHECKS();
  testing::Source source("a + \"s\" (b)");
  const Token& ident = source.tokens[0];
  const Token& punct = source.tokens[1];
  const Token& literal = source.tokens[2];
  const Token& group = source.tokens[3];
  ASSERT_TRUE(ident.is_ident() && punct.is_punct() && literal.is_literal() && group.is_group());
  EXPECT_DEATH(read(ident.delimiter()), "invariant broken: is_group\\(\\)");
  EXPECT_DEATH(read(punct.open().value), "invariant broken: is_group\\(\\)");
  EXPECT_DEATH(read(literal.close().value), "invariant broken: is_group\\(\\)");
  EXPECT_DEATH(read(group.spacing()), "invariant broken: is_punct\\(\\)");
  EXPECT_DEATH(read(ident.spacing()), "invariant broken: is_punct\\(\\)");
  EXPECT_DEATH(read(punct.raw()), "invariant broken: is_ident\\(\\)");
  EXPECT_DEATH(read(group.raw()), "invariant broken: is_ident\\(\\)");
}

TEST(ChecksDeathTest, AModelIsReadOnlyAsTheShapeItHolds) {
  SKIP_WITHOUT_CHECKS();
  testing::Model structure("#[error(\"x\")] struct S;");
  testing::Model enumeration("enum E {}");
  ASSERT_TRUE(structure.ok() && enumeration.ok());
  EXPECT_DEATH(read(structure.input().as_enum().name.value), "invariant broken: is_enum_");
  EXPECT_DEATH(read(enumeration.input().as_struct().name.value), "invariant broken: !is_enum_");
}

#if QV_ADDRESS_SANITIZER
TEST(ChecksDeathTest, TheSanitizerSeesPastAPieceAndIntoReleasedMemory) {
  Arena arena;
  auto* first = static_cast<char*>(arena.allocate(5, 1));
  auto* second = static_cast<char*>(arena.allocate(16, 8));
  auto* third = static_cast<char*>(arena.allocate(8, 8));
  first[4] = 'x';
  second[15] = 'y';
  third[0] = 'z';
  EXPECT_DEATH(read(first[5]), "use-after-poison");
  // Past a piece that another follows.
  EXPECT_DEATH(read(second[16]), "use-after-poison");
  // The chunk's room that no piece holds yet.
  EXPECT_DEATH(read(second[64]), "use-after-poison");
  char* released = nullptr;
  {
    Arena expansion;
    released = static_cast<char*>(expansion.allocate(8, 8));
    released[0] = 'z';
  }
  EXPECT_DEATH(read(released[0]), "heap-use-after-free");
}
#endif

}  // namespace
}  // namespace quorvex::platform
