// The helper attributes of one node (the item, a variant or a field): their grammar, the records
// they yield, and the rendering of a display attribute and of a formatting trait.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <utility>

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

// (field position, trait), ordered by position and then by trait.
using FieldTraits = std::set<std::pair<uint32_t, Trait>>;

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
