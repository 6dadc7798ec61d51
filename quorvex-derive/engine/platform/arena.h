// The memory of one expansion. Everything the engine builds while it expands an item (token
// records, generated texts, syntax nodes, the model, messages) is carved out of one arena and
// released at once when the expansion ends, so no engine type has a destructor and nothing is
// freed piecemeal: no reference counts, no owning pointers, no cleanup code on the error paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// Whether T may live in the arena, whose values are never destroyed. A builtin rather than
// <type_traits>, which every unit would parse for this one question.
#if defined(__clang__) || defined(_MSC_VER)
#define QV_TRIVIALLY_DESTRUCTIBLE(T) __is_trivially_destructible(T)
#else
#define QV_TRIVIALLY_DESTRUCTIBLE(T) __has_trivial_destructor(T)
#endif

namespace quorvex::platform {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  // `bytes` of memory aligned to `align` (a power of two no larger than 16). Throws
  // std::bad_alloc when the system has no more memory: the C door turns that into a fault code.
  void* allocate(size_t bytes, size_t align) {
    uintptr_t at = (cursor_ + (align - 1)) & ~uintptr_t{align - 1};
    if (at > limit_ || bytes > limit_ - at) return allocate_in_new_chunk(bytes, align);
    cursor_ = at + bytes;
    return reinterpret_cast<void*>(at);
  }

  // Grows the block that `allocate` returned last from `old_bytes` to `new_bytes` where it
  // stands; false when another block came after it or its chunk has no room. A vector that grows
  // while nothing else is allocated then never moves.
  bool extend(const void* block, size_t old_bytes, size_t new_bytes);

 private:
  struct Chunk;
  void* allocate_in_new_chunk(size_t bytes, size_t align);

  Chunk* chunks_ = nullptr;  // The newest first; each holds the one before it.
  uintptr_t cursor_ = 0;     // The newest chunk's free space is [cursor_, limit_).
  uintptr_t limit_ = 0;
};

// The arena that engine values on this thread are built in: the one an ArenaScope made current,
// or else one that lives as long as the thread (tests and tools that build values outside an
// expansion).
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

// A new T in the current arena.
template <class T, class... Args>
T* make(Args&&... args) {
  return new (allocate_array<T>(1)) T(static_cast<Args&&>(args)...);
}

}  // namespace quorvex::platform
