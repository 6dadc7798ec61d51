// The helper attributes of one node (the item, a variant or a field): their grammar, the records
// they yield, and the rendering of a display attribute and of a formatting trait.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/base/move.h"
#include "platform/base/opt.h"
#include "platform/parse/parse_stream.h"
#include "platform/parse/syntax.h"
#include "platform/tokens/result.h"
#include "platform/tokens/token.h"

namespace quorvex::derive {

using platform::Attribute;
using platform::FieldPosition;
using platform::move;
using platform::Opt;
using platform::Result;
using platform::Slice;
using platform::SpanId;
using platform::Status;
using platform::Str;
using platform::TokenIndex;
using platform::TokenStream;
using platform::Vec;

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

// A set of (field position, trait), ordered by position and then by trait: a sorted array, which
// a display holds a handful of and copies cheaply.
struct FieldTrait {
  FieldPosition position;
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
  explicit FieldTraits(Vec<value_type> entries);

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
  Vec<value_type> entries_;  // Sorted, without repeats.
};

// A field as a message refers to it: by its name as written (`r#` kept), or by its position.
struct FieldReference {
  Str name;  // Empty for a position.
  uint32_t position = 0;
};

// One parsed `#[error("...")]`.
struct Display {
  const Attribute* attribute = nullptr;
  // The format string: a stream holding exactly one string-literal token (its spelling and span).
  TokenStream format_literal;
  // Every token after the literal, leading comma included, with member shorthand rewritten;
  // empty when nothing, or a single trailing comma, follows the literal.
  TokenStream arguments;
  bool needs_formatting = false;
  bool uses_as_display = false;
  FieldTraits field_traits;
  // What the message refers to that is neither a field of its struct or variant nor an argument
  // of the attribute, in the order met: a variant sharing the enum's message may lack a field
  // that another variant has.
  Vec<FieldReference> missing_fields;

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
  Opt<Display> display;
  const Attribute* source = nullptr;
  const Attribute* backtrace = nullptr;
  const Attribute* from = nullptr;
  Opt<Transparent> transparent;

  // The display literal's span, else the transparent keyword's span, else nothing.
  Opt<SpanId> span() const;
};

// The helper attributes written bare on a field, `#[from]`, `#[source]` and `#[backtrace]`: where
// Attrs keeps each and the messages that name it, in the order their faults are reported.
struct FieldAttribute {
  Str name;
  const Attribute* Attrs::*slot;
  Str duplicate;
  Str misplaced;  // On the item or a variant.
  // `#[from(...)]` and `#[from = ...]` belong to other derives and are left alone.
  bool skip_when_not_bare;
};
inline constexpr FieldAttribute kFieldAttributes[] = {
    {"from", &Attrs::from, "duplicate #[from] attribute",
     "not expected here; the #[from] attribute belongs on a specific field", true},
    {"source", &Attrs::source, "duplicate #[source] attribute",
     "not expected here; the #[source] attribute belongs on a specific field", false},
    {"backtrace", &Attrs::backtrace, "duplicate #[backtrace] attribute",
     "not expected here; the #[backtrace] attribute belongs on a specific field", false},
};
inline constexpr size_t kFieldAttributeCount =
    sizeof(kFieldAttributes) / sizeof(kFieldAttributes[0]);

// `_N`, the variable that generated code binds positional field N to.
Str positional_binding(FieldPosition position);

// The variable that generated code binds a named field to, raw when `raw`.
struct NamedBinding {
  Str text;
  bool raw;
};
// A field is bound under its own name, as hand-written code would, so that the message's
// arguments can name it too, except where the name is written like a constant, a static or a unit
// struct or variant (capitalized): one of those in scope would turn the binding into a pattern
// matching it. Such a field is bound as `__field_NAME`, which only the derive's own references
// (`{NAME}`, `.NAME`) use. So is a field that the compiler refuses but still hands to the
// derive, `r#self` and the other words that have no raw form: the binding must be an identifier
// the compiler accepts, so that the user reads only the compiler's own error about the name.
bool binds_under_own_name(Str name, bool raw);
NamedBinding named_binding(Str name, bool raw);

// The whole attribute, from its `#` to its closing `]`.
platform::SpanRange whole_attribute(const TokenStream& tokens, const Attribute& attribute);

// Collects the helper attributes of one node, in source order, from the item's token stream,
// into `attrs`, which starts empty.
Status get(const TokenStream& tokens, Slice<Attribute> attributes, Attrs& attrs);
Status parse_error_attribute(Attrs& attrs, const TokenStream& tokens, const Attribute& attribute);
// Copies the rest of `input` with `.name`, `.0` and `.0.1` member shorthand rewritten.
Result<TokenStream> parse_token_expr(platform::ParseStream& input, bool begin_expr);

}  // namespace quorvex::derive
