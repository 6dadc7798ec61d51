#include "platform/arena.h"

#include <cstring>
#include <new>

#include "platform/vec.h"

namespace quorvex::platform {

// A chunk's header; its memory follows it.
struct Arena::Chunk {
  Chunk* previous;
  size_t size;
};

namespace {

// The first chunk holds a small item's whole expansion; later ones double, so that a large item
// asks the system a few times, not once per kilobyte.
constexpr size_t kFirstChunkBytes = 32 * 1024;
constexpr size_t kLargestChunkBytes = 4 * 1024 * 1024;

thread_local Arena* current_arena = nullptr;

Arena& thread_arena() {
  thread_local Arena arena;
  return arena;
}

}  // namespace

Arena::~Arena() {
  while (chunks_ != nullptr) {
    Chunk* previous = chunks_->previous;
    ::operator delete(chunks_);
    chunks_ = previous;
  }
}

void* Arena::allocate_in_new_chunk(size_t bytes, size_t align) {
  size_t grown = chunks_ == nullptr ? kFirstChunkBytes : chunks_->size * 2;
  if (grown > kLargestChunkBytes) grown = kLargestChunkBytes;
  size_t size = bytes + align > grown ? bytes + align : grown;
  // Throws std::bad_alloc when the system has no more memory.
  auto* chunk = static_cast<Chunk*>(::operator new(sizeof(Chunk) + size));
  chunk->previous = chunks_;
  chunk->size = size;
  chunks_ = chunk;
  cursor_ = reinterpret_cast<uintptr_t>(chunk + 1);
  limit_ = cursor_ + size;
  return allocate(bytes, align);
}

bool Arena::extend(const void* block, size_t old_bytes, size_t new_bytes) {
  auto at = reinterpret_cast<uintptr_t>(block);
  if (at + old_bytes != cursor_ || new_bytes - old_bytes > limit_ - cursor_) return false;
  cursor_ = at + new_bytes;
  return true;
}

void* grow_storage(void* data, size_t used_bytes, size_t old_capacity_bytes, size_t capacity_bytes,
                   size_t align) {
  Arena& memory = arena();
  if (data != nullptr && memory.extend(data, old_capacity_bytes, capacity_bytes)) return data;
  void* grown = memory.allocate(capacity_bytes, align);
  if (used_bytes > 0) std::memcpy(grown, data, used_bytes);
  return grown;
}

Arena& arena() {
  return current_arena != nullptr ? *current_arena : thread_arena();
}

ArenaScope::ArenaScope(Arena& arena) : previous_(current_arena) {
  current_arena = &arena;
}

ArenaScope::~ArenaScope() {
  current_arena = previous_;
}

}  // namespace quorvex::platform
