// The arena's chunks, each a header followed by its memory, growing in size up to a limit; the
// thread's current arena, and the scope that sets it for one expansion.
#include "platform/base/arena.h"

#include <new>

#include "platform/base/assert.h"

namespace quorvex::platform {

// A chunk's header; its memory follows it.
struct Arena::Chunk {
  Chunk* previous;
  size_t size;

  uintptr_t begin() const { return reinterpret_cast<uintptr_t>(this + 1); }
  uintptr_t end() const { return begin() + size; }
};

namespace {

// The first chunk holds a small item's whole expansion; later ones double, so that a large item
// asks the system a few times, not once per kilobyte.
constexpr size_t kFirstChunkBytes = 32 * 1024;
constexpr size_t kLargestChunkBytes = 4 * 1024 * 1024;

thread_local Arena* current_arena = nullptr;

}  // namespace

Arena::~Arena() {
  while (chunks_ != nullptr) {
    Chunk* previous = chunks_->previous;
    // The allocator poisons what it frees itself; it must find the memory as it handed it out.
    QV_UNPOISON(chunks_->begin(), chunks_->size);
    ::operator delete(chunks_);
    chunks_ = previous;
  }
}

void* Arena::allocate_in_new_chunk(size_t bytes, size_t align) {
  size_t grown = current_chunk_bytes_ == 0 ? kFirstChunkBytes : current_chunk_bytes_ * 2;
  if (grown > kLargestChunkBytes) grown = kLargestChunkBytes;
  // Room for the piece wherever the chunk's memory starts, and for its gap.
  size_t needed = bytes + align + kGapBytes;
  // A request larger than the grown chunk gets a chunk of its own, which no other request
  // shares. Made current, it would leave the current chunk's free tail unused, and the chunks
  // after it would double from its size.
  bool alone = needed > grown;
  size_t size = alone ? needed : grown;
  // Throws std::bad_alloc when the system has no more memory.
  auto* chunk = static_cast<Chunk*>(::operator new(sizeof(Chunk) + size));
  chunk->previous = chunks_;
  chunk->size = size;
  chunks_ = chunk;
  QV_POISON(chunk->begin(), size);
  uintptr_t at = (chunk->begin() + (align - 1)) & ~uintptr_t{align - 1};
  QV_UNPOISON(at, bytes);
  if (!alone) {
    current_chunk_bytes_ = size;
    cursor_ = at + bytes + kGapBytes;
    limit_ = chunk->end();
  }
  return reinterpret_cast<void*>(at);
}

bool Arena::extend(const void* block, size_t old_bytes, size_t new_bytes) {
  auto at = reinterpret_cast<uintptr_t>(block);
  if (at + old_bytes + kGapBytes != cursor_ || new_bytes - old_bytes > limit_ - cursor_) {
    return false;
  }
  cursor_ = at + new_bytes + kGapBytes;
  QV_UNPOISON(at + old_bytes, new_bytes - old_bytes);
  return true;
}

#ifndef NDEBUG
bool Arena::holds(const void* block) const {
  auto at = reinterpret_cast<uintptr_t>(block);
  for (const Chunk* chunk = chunks_; chunk != nullptr; chunk = chunk->previous) {
    if (at >= chunk->begin() && at < chunk->end()) return true;
  }
  return false;
}
#endif

void* grow_storage(void* data, size_t used_bytes, size_t old_capacity_bytes, size_t capacity_bytes,
                   size_t align) {
  Arena& memory = arena();
  QV_ASSERT(data == nullptr || memory.holds(data));
  if (data != nullptr && memory.extend(data, old_capacity_bytes, capacity_bytes)) return data;
  void* grown = memory.allocate(capacity_bytes, align);
  if (used_bytes > 0) copy_bytes(grown, data, used_bytes);
  return grown;
}

Arena& arena() {
  QV_ASSERT(current_arena != nullptr);
  return *current_arena;
}

ArenaScope::ArenaScope(Arena& arena) : previous_(current_arena) {
  current_arena = &arena;
}

ArenaScope::~ArenaScope() {
  current_arena = previous_;
}

}  // namespace quorvex::platform
