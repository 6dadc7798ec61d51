// The helper attributes of one node (the item, a variant or a field), `#[error(...)]`,
// `#[source]`, `#[from]` and `#[backtrace]`: their grammar, the records they yield, and the
// rendering of a display attribute.
#pragma once

#include <cstdint>

#include "derive/fmt_traits.h"
#include "platform/base/opt.h"
#include "platform/parse/parse_stream.h"
#include "platform/parse/syntax.h"
#include "platform/tokens/result.h"
#include "platform/tokens/token.h"

namespace quorvex::derive {

// A field as a message refers to it: by its name as written (`r#` kept), or by its position.
struct FieldReference {
  platform::Str name;  // Empty for a position.
  uint32_t position = 0;
};

// One parsed `#[error("...")]`.
struct Display {
  const platform::Attribute* attribute = nullptr;
  // The format string: a stream holding exactly one string-literal token (its spelling and span).
  platform::TokenStream format_literal;
  // Every token after the literal, leading comma included, with member shorthand rewritten;
  // empty when nothing, or a single trailing comma, follows the literal.
  platform::TokenStream arguments;
  bool needs_formatting = false;
  bool uses_as_display = false;
  FieldTraits field_traits;
  // What the message refers to that is neither a field of its struct or variant nor an argument
  // of the attribute, in the order met: a variant sharing the enum's message may lack a field
  // that another variant has.
  platform::Vec<FieldReference> missing_fields;

  platform::SpanId literal_span() const { return format_literal[0].span; }
  // `::core::write!(__formatter, LITERAL ARGUMENTS)` or `__formatter.write_str(LITERAL)`.
  void render(platform::TokenStream& out) const;
};

// One parsed `#[error(transparent)]`.
struct Transparent {
  const platform::Attribute* attribute = nullptr;
  platform::SpanId keyword_span = platform::kCallSite;
};

struct Attrs {
  platform::Opt<Display> display;
  const platform::Attribute* source = nullptr;
  const platform::Attribute* backtrace = nullptr;
  const platform::Attribute* from = nullptr;
  platform::Opt<Transparent> transparent;

  // The display literal's span, else the transparent keyword's span, else nothing.
  platform::Opt<platform::SpanId> span() const;
};

// The helper attributes written bare on a field, `#[from]`, `#[source]` and `#[backtrace]`: where
// Attrs keeps each and the messages that name it, in the order their faults are reported.
struct FieldAttribute {
  platform::Str name;
  const platform::Attribute* Attrs::*slot;
  platform::Str duplicate;
  platform::Str misplaced;  // On the item or a variant.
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

// The whole attribute, from its `#` to its closing `]`.
platform::SpanRange whole_attribute(const platform::TokenStream& tokens,
                                    const platform::Attribute& attribute);

// Collects the helper attributes of one node, in source order, from the item's token stream,
// into `attrs`, which starts empty.
platform::Status read_attributes(const platform::TokenStream& tokens,
                                 platform::Slice<platform::Attribute> attributes, Attrs& attrs);
platform::Status parse_error_attribute(Attrs& attrs, const platform::TokenStream& tokens,
                                       const platform::Attribute& attribute);

}  // namespace quorvex::derive
