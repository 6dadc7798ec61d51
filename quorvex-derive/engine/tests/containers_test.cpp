// The arena and the vector over it: where what they hand out lies, which is what they cost, and
// what a vector keeps as it grows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/base/arena.h"
#include "platform/base/vec.h"

namespace quorvex::platform {
namespace {

uintptr_t address(const void* piece) {
  return reinterpret_cast<uintptr_t>(piece);
}

// Beyond the first chunk and the one after it, whatever the arena's chunk sizes.
constexpr size_t kOversized = size_t{1} << 20;

// Whether `second` follows `first` closely in one chunk, as consecutive small pieces do.
bool right_after(const void* first, const void* second) {
  return address(second) > address(first) && address(second) - address(first) < 256;
}

// A request larger than the next chunk would be gets a chunk of its own: the current chunk's free
// space still serves the requests after it, and the newest of them still grows where it stands.
// Before any chunk, such a request leaves the small ones to a chunk of their own.
TEST(Arena, AnOversizedRequestLeavesTheCurrentChunkInUse) {
  Arena arena;
  void* before = arena.allocate(64, 8);
  auto* oversized = static_cast<char*>(arena.allocate(kOversized, 16));
  oversized[0] = 'a';
  oversized[kOversized - 1] = 'z';
  EXPECT_EQ(address(oversized) % 16, 0u);
  void* after = arena.allocate(64, 8);
  EXPECT_TRUE(right_after(before, after));
  EXPECT_TRUE(arena.extend(after, 64, 1024));

  Arena fresh;
  static_cast<char*>(fresh.allocate(kOversized, 8))[kOversized - 1] = 'z';
  void* first = fresh.allocate(8, 8);
  EXPECT_TRUE(right_after(first, fresh.allocate(8, 8)));
}

// Each way of adding an element to a full vector makes room for it: the pieces the arena hands out
// next lie past the vector, and writing them changes none of its elements.
TEST(Vec, AnElementAddedToAFullVectorIsNotOverwritten) {
  struct Addition {
    const char* how;
    void (*add)(Vec<int>&);
    Vec<int> expected;
  };
  const Addition additions[] = {
      {"push_back", [](Vec<int>& values) { values.push_back(5); }, {1, 2, 3, 4, 5}},
      {"emplace_back", [](Vec<int>& values) { values.emplace_back(5); }, {1, 2, 3, 4, 5}},
      {"insert", [](Vec<int>& values) { values.insert(values.begin(), 0); }, {0, 1, 2, 3, 4}},
      {"append",
       [](Vec<int>& values) { values.append(values.begin(), values.begin() + 2); },
       {1, 2, 3, 4, 1, 2}},
  };
  for (const Addition& addition : additions) {
    Arena memory;
    ArenaScope scope(memory);
    Vec<int> values{1, 2, 3, 4};
    addition.add(values);
    std::memset(memory.allocate(64, 4), 0xff, 64);
    ASSERT_EQ(values.size(), addition.expected.size()) << addition.how;
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(values[i], addition.expected[i]) << addition.how << " at " << i;
    }
  }
}

}  // namespace
}  // namespace quorvex::platform
