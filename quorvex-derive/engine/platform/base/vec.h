// A growable array in the current arena: the engine's one container.
//
// Elements are relocated bitwise when the array grows and never destroyed, so an element type
// must hold no pointer into itself and need no destructor; every engine type is such. The old
// storage of a grown array stays valid until the arena ends, so a reference taken before a
// push_back still reads the same value after it; one to an element that pop_back, truncate or
// clear dropped reads whatever is written there next.
//
// What it costs. A vector is a pointer and two 32-bit counts, 16 bytes on a 64-bit host and 12 on
// a 32-bit one (pinned below), since the model and the streams hold many and none comes near 2^31
// elements, past which doubling no longer fits 32 bits: test builds check that where the capacity
// narrows. Growing doubles the capacity, in place when the storage is the newest piece of the
// arena's current chunk and the chunk has room, else into new storage: the old storage is not
// reused but stays in the arena until the expansion ends, so a vector grown from empty to a
// capacity of c elements leaves fewer than c behind (4 + 8 + ... + c/2). A `reserve` of the size
// to come leaves nothing.
//
// A move is a plain copy of the three members, which leaves the source as it was: a type made of
// Vecs then moves as one block copy, where a move that emptied its source would be copied member
// by member (in g++ 12 at -O1, 6% of the engine's compile). So a moved-from Vec still views the
// elements it moved, and one pushed to or cleared and refilled would write over them: a moved-from
// Vec is only assigned to, or left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/base/arena.h"
#include "platform/base/assert.h"
#include "platform/base/compiler.h"

namespace quorvex::platform {

template <class T>
class Vec {
 public:
  Vec() = default;
  Vec(std::initializer_list<T> items) { append(items.begin(), items.end()); }
  Vec(const Vec& other) { append(other.begin(), other.end()); }
  Vec(Vec&& other) noexcept = default;
  Vec& operator=(const Vec& other) {
    if (this != &other) {
      clear();
      append(other.begin(), other.end());
    }
    return *this;
  }
  Vec& operator=(Vec&& other) noexcept = default;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t index) {
    QV_ASSERT(index < size_);
    return data_[index];
  }
  const T& operator[](size_t index) const {
    QV_ASSERT(index < size_);
    return data_[index];
  }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& front() { return (*this)[0]; }
  const T& front() const { return (*this)[0]; }
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }

  void reserve(size_t capacity) {
    if (capacity > capacity_) grow_to(capacity);
  }
  void push_back(const T& value) {
    if (size_ == capacity_) grow_to(size_ + 1);
    new (data_ + size_) T(value);
    ++size_;
  }
  void push_back(T&& value) {
    if (size_ == capacity_) grow_to(size_ + 1);
    new (data_ + size_) T(static_cast<T&&>(value));
    ++size_;
  }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == capacity_) grow_to(size_ + 1);
    T* slot = new (data_ + size_) T(static_cast<Args&&>(args)...);
    ++size_;
    return *slot;
  }
  // Copies of [first, last), which may lie in this very array: growing keeps old storage readable.
  void append(const T* first, const T* last) {
    reserve(size_ + static_cast<size_t>(last - first));
    if constexpr (QV_TRIVIALLY_COPYABLE(T)) {
      if (first != last) copy_bytes(data_ + size_, first, sizeof(T) * (last - first));
      size_ += static_cast<uint32_t>(last - first);
    } else {
      for (; first != last; ++first) new (data_ + size_++) T(*first);
    }
  }
  // Inserts `value` before `at` and returns where it now stands.
  T* insert(const T* at, T value) {
    QV_ASSERT(at >= data_ && at <= data_ + size_);
    size_t index = static_cast<size_t>(at - data_);
    if (size_ == capacity_) grow_to(size_ + 1);
    move_bytes(static_cast<void*>(data_ + index + 1), data_ + index, sizeof(T) * (size_ - index));
    new (data_ + index) T(static_cast<T&&>(value));
    ++size_;
    return data_ + index;
  }
  void pop_back() {
    QV_ASSERT(size_ > 0);
    --size_;
  }
  // Keeps the first `size` elements.
  void truncate(size_t size) {
    QV_ASSERT(size <= size_);
    size_ = static_cast<uint32_t>(size);
  }
  void clear() { size_ = 0; }

 private:
  // Checked here rather than at the class, which may be declared while T is incomplete (a type
  // that holds a Vec of its own kind).
  void grow_to(size_t needed) {
    static_assert(QV_TRIVIALLY_DESTRUCTIBLE(T), "arena values are never destroyed");
    size_t capacity = capacity_ < 4 ? 4 : capacity_ * size_t{2};
    if (capacity < needed) capacity = needed;
    // Where the counts narrow: every size stays within the capacity, so this one check keeps
    // them all in 32 bits.
    QV_ASSERT(static_cast<uint32_t>(capacity) == capacity);
    data_ = static_cast<T*>(grow_storage(data_, sizeof(T) * size_, sizeof(T) * capacity_,
                                         sizeof(T) * capacity, alignof(T)));
    capacity_ = static_cast<uint32_t>(capacity);
  }

  T* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};
static_assert(sizeof(Vec<char>) == sizeof(void*) + 2 * sizeof(uint32_t),
              "a vector is a pointer and two 32-bit counts: the model and the streams hold many");

// A view of consecutive values that something else holds: a Vec, or a part of one.
template <class T>
class Slice {
 public:
  constexpr Slice() = default;
  constexpr Slice(const T* data, size_t size) : data_(data), size_(size) {}
  Slice(const Vec<T>& values QV_LIFETIMEBOUND)  // NOLINT
      : data_(values.data()), size_(values.size()) {}
  template <size_t N>
  constexpr Slice(const T (&values QV_LIFETIMEBOUND)[N]) : data_(values), size_(N) {}  // NOLINT
  // Any other contiguous values, such as a std::vector of a test or a tool.
  template <class Values>
  requires requires(const Values& values) {
    static_cast<const T*>(values.data());
    static_cast<size_t>(values.size());
  }
  constexpr Slice(const Values& values QV_LIFETIMEBOUND)  // NOLINT
      : data_(values.data()), size_(values.size()) {}

  constexpr size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr const T* data() const { return data_; }
  constexpr const T& operator[](size_t index) const {
    QV_ASSERT(index < size_);
    return data_[index];
  }
  constexpr const T* begin() const { return data_; }
  constexpr const T* end() const { return data_ + size_; }
  constexpr const T& front() const { return (*this)[0]; }
  constexpr const T& back() const { return (*this)[size_ - 1]; }

 private:
  const T* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace quorvex::platform
