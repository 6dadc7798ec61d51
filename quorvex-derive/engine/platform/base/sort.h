// Sorting and searching over arrays, for the few places that keep values in order.
#pragma once

#include <cstddef>

#include "platform/base/move.h"

namespace quorvex::platform {

// The first of `values` that `matches`, or null: the lookup of a small constant table.
template <class T, size_t N, class Match>
constexpr const T* find_first(const T (&values)[N], Match matches) {
  for (const T& value : values) {
    if (matches(value)) return &value;
  }
  return nullptr;
}

// The first element of the sorted [first, last) that is not less than `value`.
template <class T, class Key, class Less>
T* lower_bound(T* first, T* last, const Key& value, Less less) {
  size_t count = static_cast<size_t>(last - first);
  while (count > 0) {
    size_t half = count / 2;
    if (less(first[half], value)) {
      first += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return first;
}

// Sorts [first, last) by `less` in n log n steps, in place (a heap sort: no memory, and no
// quadratic worst case whatever order the values come in).
template <class T, class Less>
void sort(T* first, T* last, Less less) {
  size_t count = static_cast<size_t>(last - first);
  auto sift_down = [&](size_t root, size_t end) {
    while (2 * root + 1 < end) {
      size_t child = 2 * root + 1;
      if (child + 1 < end && less(first[child], first[child + 1])) ++child;
      if (!less(first[root], first[child])) return;
      T held = move(first[root]);
      first[root] = move(first[child]);
      first[child] = move(held);
      root = child;
    }
  };
  for (size_t root = count / 2; root-- > 0;) sift_down(root, count);
  for (size_t end = count; end > 1; --end) {
    T held = move(first[0]);
    first[0] = move(first[end - 1]);
    first[end - 1] = move(held);
    sift_down(0, end - 1);
  }
}

// Sorts [first, last) by `less` and keeps the first of each run of equal values at the front;
// returns how many values are kept.
template <class T, class Less>
size_t sort_unique(T* first, T* last, Less less) {
  sort(first, last, less);
  size_t kept = 0;
  for (T* at = first; at != last; ++at) {
    if (kept == 0 || less(first[kept - 1], *at)) first[kept++] = *at;
  }
  return kept;
}

}  // namespace quorvex::platform
