// The members of SortedSet (derive/attr.h) that sort and search. Only attr.cpp, which makes the
// engine's one instance, and the tests that count the work of a set include them.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "derive/attr.h"

namespace quorvex::derive {

template <typename Entry>
SortedSet<Entry>::SortedSet(std::initializer_list<Entry> entries)
    : SortedSet(std::vector<Entry>(entries)) {}

template <typename Entry>
SortedSet<Entry>::SortedSet(std::vector<Entry> entries) : entries_(std::move(entries)) {
  std::sort(entries_.begin(), entries_.end());
  entries_.erase(std::unique(entries_.begin(), entries_.end()), entries_.end());
}

// Entries come mostly in order, so the common insertion is at the end.
template <typename Entry>
bool SortedSet<Entry>::insert(Entry entry) {
  if (entries_.empty() || entries_.back() < entry) {
    entries_.push_back(std::move(entry));
    return true;
  }
  auto at = std::lower_bound(entries_.begin(), entries_.end(), entry);
  if (*at == entry) return false;
  entries_.insert(at, std::move(entry));
  return true;
}

}  // namespace quorvex::derive
