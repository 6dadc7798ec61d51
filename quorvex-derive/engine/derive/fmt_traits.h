// The nine formatting traits a message can use, and the set of (field, trait) pairs that says
// which fields a display formats by which trait: what the format-string rewriter finds and the
// generators bound and implement. Defined in fmt.cpp, beside the rewriter that fills the set.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/base/vec.h"
#include "platform/parse/syntax.h"
#include "platform/tokens/token.h"

namespace quorvex::derive {

// The nine formatting traits, in their comparison order.
enum class Trait : uint8_t {
  Debug,
  Display,
  Octal,
  LowerHex,
  UpperHex,
  Pointer,
  Binary,
  LowerExp,
  UpperExp,
};

// `::core::fmt::NAME`, at the call site.
void append_trait(platform::TokenStream& out, Trait trait);
platform::TokenStream trait_tokens(Trait trait);

// A set of (field position, trait), ordered by position and then by trait: a sorted array, which
// a display holds a handful of and copies cheaply.
struct FieldTrait {
  platform::FieldPosition position;
  Trait trait;

  friend bool operator==(const FieldTrait& a, const FieldTrait& b) = default;
  friend bool operator<(const FieldTrait& a, const FieldTrait& b) {
    return a.position != b.position ? a.position < b.position : a.trait < b.trait;
  }
};

class FieldTraits {
 public:
  using value_type = FieldTrait;

  FieldTraits() = default;
  FieldTraits(std::initializer_list<value_type> entries);
  // The set of `entries`, which may come in any order and repeat: sorted once, n log n, so that a
  // message naming a hundred thousand fields last first costs no shift per reference.
  explicit FieldTraits(platform::Vec<value_type> entries);

  // Adds `entry` unless present; returns whether it was added. An entry out of order moves every
  // one after it, so many entries are made into a set at once, by the constructor above.
  bool insert(value_type entry);
  bool contains(value_type entry) const;
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  const value_type* begin() const { return entries_.begin(); }
  const value_type* end() const { return entries_.end(); }
  friend bool operator==(const FieldTraits& a, const FieldTraits& b);

 private:
  platform::Vec<value_type> entries_;  // Sorted, without repeats.
};

}  // namespace quorvex::derive
