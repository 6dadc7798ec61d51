// A set of texts, each numbered in the order it was first added: a hash table in the arena, for
// the places that look texts up by the thousand (argument names, bounded types, source types).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/vec.h"
#include "platform/text/str.h"

namespace quorvex::platform {

class TextIndex {
 public:
  static constexpr uint32_t kAbsent = UINT32_MAX;

  // The number of `text`, added as the next number when it is new. `text` must last as long as
  // the index (a constant, input text or a text in the arena).
  uint32_t insert(Str text, bool& added);
  uint32_t insert(Str text) {
    bool added = false;
    return insert(text, added);
  }
  // The number of `text`, or kAbsent.
  uint32_t find(Str text) const;

  size_t size() const { return texts_.size(); }
  // The text numbered `number`.
  Str operator[](size_t number) const { return texts_[number]; }

 private:
  size_t slot_of(Str text, uint64_t hash) const;
  void grow();

  Vec<Str> texts_;       // By number.
  Vec<uint32_t> slots_;  // Open addressing: a text's number + 1, or 0 for an empty slot.
};

}  // namespace quorvex::platform
