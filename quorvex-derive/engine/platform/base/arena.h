// The memory of one expansion. Everything the engine builds while it expands an item (token
// records, generated texts, syntax nodes, the model, messages) is carved out of one arena and
// released at once when the expansion ends, so no engine type has a destructor and nothing is
// freed piecemeal: no reference counts, no owning pointers, no cleanup code on the error paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/base/assert.h"
#include "platform/base/compiler.h"

// Under AddressSanitizer every byte of a chunk that no piece holds is poisoned, and each piece is
// followed by a poisoned gap, so that a read past a piece or into released memory is reported.
// Other builds include nothing for it and leave no gap.
#if QV_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#define QV_POISON(at, bytes) ASAN_POISON_MEMORY_REGION(reinterpret_cast<const void*>(at), bytes)
#define QV_UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<const void*>(at), bytes)
#else
#define QV_POISON(at, bytes) static_cast<void>(0)
#define QV_UNPOISON(at, bytes) static_cast<void>(0)
#endif

namespace quorvex::platform {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  // `bytes` of memory aligned to `align` (a power of two no larger than 16, the most any engine
  // type asks). Throws std::bad_alloc when the system has no more memory: the C door turns that
  // into a fault code.
  //
  // Requests are carved in turn out of the current chunk. One that does not fit starts a new
  // current chunk, twice as large as the one before it up to a limit, and the old one's free tail
  // is left unused; one larger than that new chunk would be gets a chunk of its own instead, and
  // the current chunk stays current, its free space still serving the requests after it.
  void* allocate(size_t bytes, size_t align) {
    QV_ASSERT(align != 0 && (align & (align - 1)) == 0 && align <= 16);
    if constexpr (kPieceAlign > 1) align = align < kPieceAlign ? kPieceAlign : align;
    uintptr_t at = (cursor_ + (align - 1)) & ~uintptr_t{align - 1};
    if (at > limit_ || bytes + kGapBytes > limit_ - at) return allocate_in_new_chunk(bytes, align);
    cursor_ = at + bytes + kGapBytes;
    QV_UNPOISON(at, bytes);
    return reinterpret_cast<void*>(at);
  }

  // Grows the block that `allocate` returned last in the current chunk from `old_bytes` to
  // `new_bytes` where it stands; false when another block came after it there or the chunk has no
  // room. A vector that grows while nothing else is allocated then never moves.
  bool extend(const void* block, size_t old_bytes, size_t new_bytes);

#ifndef NDEBUG
  // Whether `block` lies in one of this arena's chunks: a test build's check, a walk of them all.
  bool holds(const void* block) const;
#endif

 private:
  // The sanitizer's shadow describes memory in 8-byte granules, each addressable from its start:
  // a piece that starts on a granule and a gap of one granule after it make every byte past the
  // piece unaddressable.
  static constexpr size_t kPieceAlign = QV_ADDRESS_SANITIZER ? 8 : 1;
  static constexpr size_t kGapBytes = QV_ADDRESS_SANITIZER ? 8 : 0;

  struct Chunk;
  void* allocate_in_new_chunk(size_t bytes, size_t align);

  Chunk* chunks_ = nullptr;  // All of them, the newest first; each holds the one before it.
  uintptr_t cursor_ = 0;     // The current chunk's free space is [cursor_, limit_).
  uintptr_t limit_ = 0;
  size_t current_chunk_bytes_ = 0;  // 0 until there is a current chunk.
};

// The arena that engine values on this thread are built in: the one an ArenaScope made current.
// Building a value with none is a fault (test builds stop there): it would have no owner to
// release it.
Arena& arena();

// Makes `arena` the current one for this thread while the scope lives; scopes nest.
class ArenaScope {
 public:
  explicit ArenaScope(Arena& arena);
  ArenaScope(const ArenaScope&) = delete;
  ArenaScope& operator=(const ArenaScope&) = delete;
  ~ArenaScope();

 private:
  Arena* previous_;
};

// Uninitialized room for `count` values of T in the current arena.
template <class T>
T* allocate_array(size_t count) {
  static_assert(QV_TRIVIALLY_DESTRUCTIBLE(T), "arena values are never destroyed");
  return static_cast<T*>(arena().allocate(sizeof(T) * count, alignof(T)));
}

// Returns storage for `capacity_bytes` holding the first `used_bytes` of `data`: `data` itself
// grown where it stands when the arena allows, else a copy. `data` must be null or in the current
// arena (test builds check), so that a container never spreads over two arenas of different
// lifetimes. Untyped and out of line, so that each element type costs only the few inline lines of
// a container.
void* grow_storage(void* data, size_t used_bytes, size_t old_capacity_bytes, size_t capacity_bytes,
                   size_t align);

// A new T in the current arena.
template <class T, class... Args>
T* make(Args&&... args) {
  return new (allocate_array<T>(1)) T(static_cast<Args&&>(args)...);
}

}  // namespace quorvex::platform
