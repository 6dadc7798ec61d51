// The helper attributes of one node (the item, a variant or a field): their grammar, the records
// they yield, and the rendering of a display attribute and of a formatting trait.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/parse_stream.h"
#include "platform/result.h"
#include "platform/syntax.h"
#include "platform/token.h"

namespace quorvex::derive {

using platform::Attribute;
using platform::Result;
using platform::SpanId;
using platform::Status;
using platform::TokenStream;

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
void append_trait(TokenStream& out, Trait trait);
TokenStream trait_tokens(Trait trait);

// An ordered set kept as a sorted vector rather than a std::set: a display holds a handful of
// entries, and displays are copied and moved through every step of the model, where a tree's code
// weighs on each. A template only so that a test can count the work of building one: the engine's
// one instance, FieldTraits, is made in attr.cpp, and the members that sort are defined in
// derive/sorted_set.h, so that the units that only hold a set do not compile <algorithm> (with
// g++ 12 it adds some 11,000 lines and 90 ms to every unit that includes this header).
template <typename Entry>
class SortedSet {
 public:
  using value_type = Entry;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  SortedSet() = default;
  SortedSet(std::initializer_list<Entry> entries);
  // The set of `entries`, which may come in any order and repeat: sorted once, n log n.
  explicit SortedSet(std::vector<Entry> entries);

  // Adds `entry` unless present; returns whether it was added. An entry out of order moves every
  // one after it, so many entries are made into a set at once, by the constructor above.
  bool insert(Entry entry);
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  friend bool operator==(const SortedSet& a, const SortedSet& b) = default;

 private:
  std::vector<Entry> entries_;  // Sorted, without repeats.
};

// The (field position, trait) pairs a display formats, ordered by position and then by trait.
using FieldTraits = SortedSet<std::pair<uint32_t, Trait>>;
extern template class SortedSet<FieldTraits::value_type>;

// One parsed `#[error("...")]`.
struct Display {
  // Defined out of line: a display travels by value through every step of the model, and its
  // members' moves and destructors written out at each step added to the code of every one.
  Display();
  Display(const Display& other);
  Display(Display&& other) noexcept;
  Display& operator=(const Display& other);
  Display& operator=(Display&& other) noexcept;
  ~Display();

  const Attribute* attribute = nullptr;
  // The format string: a stream holding exactly one string-literal token (its spelling and span).
  TokenStream format_literal;
  // Every token after the literal, leading comma included, with member shorthand rewritten;
  // empty when nothing, or a single trailing comma, follows the literal.
  TokenStream arguments;
  bool needs_formatting = false;
  bool uses_as_display = false;
  FieldTraits field_traits;

  SpanId literal_span() const { return format_literal[0].span; }
  // `::core::write!(__formatter, LITERAL ARGUMENTS)` or `__formatter.write_str(LITERAL)`.
  void render(TokenStream& out) const;
};

// One parsed `#[error(transparent)]`.
struct Transparent {
  const Attribute* attribute = nullptr;
  SpanId keyword_span = platform::kCallSite;
};

struct Attrs {
  // Out of line, as for Display.
  Attrs();
  Attrs(const Attrs& other);
  Attrs(Attrs&& other) noexcept;
  Attrs& operator=(const Attrs& other);
  Attrs& operator=(Attrs&& other) noexcept;
  ~Attrs();

  std::optional<Display> display;
  const Attribute* source = nullptr;
  const Attribute* backtrace = nullptr;
  const Attribute* from = nullptr;
  std::optional<Transparent> transparent;

  // The display literal's span, else the transparent keyword's span, else nothing.
  std::optional<SpanId> span() const;
};

// The whole attribute, from its `#` to its closing `]`.
platform::SpanRange whole_attribute(const TokenStream& tokens, const Attribute& attribute);

// Collects the helper attributes of one node, in source order, from the item's token stream.
Result<Attrs> get(const TokenStream& tokens, std::span<const Attribute> attributes);
Status parse_error_attribute(Attrs& attrs, const TokenStream& tokens, const Attribute& attribute);
// Copies the rest of `input` with `.name`, `.0` and `.0.1` member shorthand rewritten.
Result<TokenStream> parse_token_expr(platform::ParseStream& input, bool begin_expr);

}  // namespace quorvex::derive
