// Replaces the global allocation functions of the binaries that link it: the benchmark and the
// text ownership tests. The array and nothrow forms of the standard library forward to the ones
// replaced here, so every allocation the engine makes through new is seen once.
#include "bench/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>
#if defined(_WIN32)
#include <malloc.h>
#endif

namespace {

std::atomic<size_t> allocated_bytes{0};
std::atomic<size_t> allocation_calls{0};
std::atomic<size_t> release_calls{0};

void count(size_t size) {
  allocated_bytes.fetch_add(size, std::memory_order_relaxed);
  allocation_calls.fetch_add(1, std::memory_order_relaxed);
}

bool is_over_aligned(size_t alignment) {
  return alignment > alignof(std::max_align_t);
}

// The Windows C runtime has no aligned_alloc: its aligned blocks come from _aligned_malloc and
// must go back to _aligned_free, never to free.
void* allocate_over_aligned(size_t size, size_t alignment) {
#if defined(_WIN32)
  return _aligned_malloc(size == 0 ? alignment : size, alignment);
#else
  // aligned_alloc wants a size that is a multiple of the alignment, and some C libraries refuse
  // a zero size.
  size_t rounded = (size + alignment - 1) / alignment * alignment;
  return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
#endif
}

void* allocate(size_t size, size_t alignment) {
  count(size);
  void* memory = is_over_aligned(alignment) ? allocate_over_aligned(size, alignment)
                                            : std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void release(void* memory, size_t alignment = alignof(std::max_align_t)) {
  if (memory != nullptr) release_calls.fetch_add(1, std::memory_order_relaxed);
#if defined(_WIN32)
  if (is_over_aligned(alignment)) {
    _aligned_free(memory);
    return;
  }
#else
  (void)alignment;
#endif
  std::free(memory);
}

}  // namespace

namespace quorvex::bench {

AllocationCount allocations_so_far() {
  return {allocated_bytes.load(std::memory_order_relaxed),
          allocation_calls.load(std::memory_order_relaxed),
          release_calls.load(std::memory_order_relaxed)};
}

}  // namespace quorvex::bench

void* operator new(size_t size) {
  return allocate(size, alignof(std::max_align_t));
}
void* operator new(size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<size_t>(alignment));
}
void operator delete(void* memory) noexcept {
  release(memory);
}
void operator delete(void* memory, size_t) noexcept {
  release(memory);
}
void operator delete(void* memory, std::align_val_t alignment) noexcept {
  release(memory, static_cast<size_t>(alignment));
}
void operator delete(void* memory, size_t, std::align_val_t alignment) noexcept {
  release(memory, static_cast<size_t>(alignment));
}
