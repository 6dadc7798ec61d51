// How generated code names a field: its member as written (`self.name`, `self.0`) and the
// variable a pattern binds it to. Below the helper attributes, whose display arguments name the
// fields by those variables.
#pragma once

#include <cstdint>

#include "platform/base/opt.h"
#include "platform/parse/parse_stream.h"
#include "platform/parse/syntax.h"
#include "platform/tokens/result.h"
#include "platform/tokens/token.h"

namespace quorvex::derive {

// How generated code names a field: by name (an identifier token of the item) or by position.
struct Member {
  // Named: the index of the name's identifier token in the item's stream.
  platform::Opt<platform::TokenIndex> name_token;
  platform::FieldPosition position;  // Positional: the position.
  // Positional: one span shared by the whole list, so that every `self.N` points where the user
  // wrote the message: the node's display literal, else its `transparent` keyword, else (for a
  // variant) the enum's, else the call site.
  platform::SpanId span = platform::kCallSite;
  const platform::TokenStream* tokens = nullptr;

  bool is_named() const { return name_token.has_value(); }
  // Named only: the identifier's text (without `r#`) and whether it is raw.
  platform::Str name() const { return (*tokens)[*name_token].text; }
  bool raw() const { return (*tokens)[*name_token].raw(); }
  // Names with the same text (raw-ness included), or positions with the same number.
  friend bool operator==(const Member& a, const Member& b);
  // The member as generated code writes it: the name, or the position as an unsuffixed integer.
  void append_to(platform::TokenStream& out) const;
};

// Appends the variable generated code binds `member` to, at `span`: `_N` for a position, else the
// name's binding (below).
void append_binding(platform::TokenStream& out, const Member& member, platform::SpanId span);

// `_N`, the variable that generated code binds positional field N to.
platform::Str positional_binding(platform::FieldPosition position);

// The variable that generated code binds a named field to, raw when `raw`.
struct NamedBinding {
  platform::Str text;
  bool raw;
};
// A field is bound under its own name, as hand-written code would, so that the message's
// arguments can name it too, except where the name is written like a constant, a static or a unit
// struct or variant (capitalized): one of those in scope would turn the binding into a pattern
// matching it. Such a field is bound as `__field_NAME`, which only the derive's own references
// (`{NAME}`, `.NAME`) use. So is a field that the compiler refuses but still hands to the
// derive, `r#self` and the other words that have no raw form: the binding must be an identifier
// the compiler accepts, so that the user reads only the compiler's own error about the name.
bool binds_under_own_name(platform::Str name, bool raw);
NamedBinding named_binding(platform::Str name, bool raw);

}  // namespace quorvex::derive
