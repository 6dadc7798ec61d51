// A field of the input model: how generated code names it, and what the derive knows of it. Below
// the rest of the model, so that the format-string rewriter, which the model's builder calls,
// needs no more of it.
#pragma once

#include <cstdint>

#include "derive/attr.h"
#include "platform/parse/syntax.h"

namespace quorvex::derive {

using platform::Type;

// How generated code names a field: by name (an identifier token of the item) or by position.
struct Member {
  // Named: the index of the name's identifier token in the item's stream.
  platform::Opt<TokenIndex> name_token;
  FieldPosition position;  // Positional: the position.
  // Positional: one span shared by the whole list, so that every `self.N` points where the user
  // wrote the message: the node's display literal, else its `transparent` keyword, else (for a
  // variant) the enum's, else the call site.
  SpanId span = platform::kCallSite;
  const TokenStream* tokens = nullptr;

  bool is_named() const { return name_token.has_value(); }
  // Named only: the identifier's text (without `r#`) and whether it is raw.
  Str name() const { return (*tokens)[*name_token].text; }
  bool raw() const { return (*tokens)[*name_token].raw(); }
  // Names with the same text (raw-ness included), or positions with the same number.
  friend bool operator==(const Member& a, const Member& b);
  // The member as generated code writes it: the name, or the position as an unsuffixed integer.
  void append_to(TokenStream& out) const;
};

// Appends the variable generated code binds `member` to, at `span`: `_N` for a position, else the
// name's binding (attr.h).
void append_binding(TokenStream& out, const Member& member, SpanId span);

struct Field {
  const platform::Field* declaration = nullptr;
  Attrs attrs;
  Member member;
  const Type* field_type = nullptr;
  bool mentions_type_param = false;
};

}  // namespace quorvex::derive
