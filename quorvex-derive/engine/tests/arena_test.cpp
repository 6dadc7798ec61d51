// Where the arena places what it hands out: its cost is how much of each chunk serves requests.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/arena.h"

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

}  // namespace
}  // namespace quorvex::platform
