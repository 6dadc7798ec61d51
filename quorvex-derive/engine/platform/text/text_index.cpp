// The text set's open-addressing table: probed slot by slot, kept at most half full.
#include "platform/text/text_index.h"

namespace quorvex::platform {
// The slot that holds `text`, or the empty slot where it would go.
size_t TextIndex::slot_of(Str text, uint64_t hash) const {
  size_t mask = slots_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    uint32_t entry = slots_[slot];
    if (entry == 0 || texts_[entry - 1] == text) return slot;
  }
}

// Keeps the table at most half full, so that a probe ends soon.
void TextIndex::grow() {
  size_t capacity = slots_.empty() ? 16 : slots_.size() * 2;
  slots_.clear();
  slots_.reserve(capacity);
  for (size_t i = 0; i < capacity; ++i) slots_.push_back(0);
  for (size_t number = 0; number < texts_.size(); ++number) {
    slots_[slot_of(texts_[number], text_hash(texts_[number]))] = static_cast<uint32_t>(number + 1);
  }
}

uint32_t TextIndex::insert(Str text, bool& added) {
  if (2 * (texts_.size() + 1) > slots_.size()) grow();
  size_t slot = slot_of(text, text_hash(text));
  added = slots_[slot] == 0;
  if (added) {
    texts_.push_back(text);
    slots_[slot] = static_cast<uint32_t>(texts_.size());
  }
  return slots_[slot] - 1;
}

uint32_t TextIndex::find(Str text) const {
  if (slots_.empty()) return kAbsent;
  uint32_t entry = slots_[slot_of(text, text_hash(text))];
  return entry == 0 ? kAbsent : entry - 1;
}

}  // namespace quorvex::platform
