// How generated code writes a field: its member as written, its binding as a pattern's name, and
// when two members are the same.
#include "derive/field.h"

#include "platform/quote/quote.h"

namespace quorvex::derive {

bool operator==(const Member& a, const Member& b) {
  if (a.is_named() != b.is_named()) return false;
  if (!a.is_named()) return a.position == b.position;
  return a.name() == b.name() && a.raw() == b.raw();
}

void Member::append_to(TokenStream& out) const {
  if (is_named()) {
    out.append_tree(*tokens, *name_token);
  } else {
    platform::push_integer(out, position.value, span);
  }
}

// The location is the caller's `span`, not the member's own: position 0 becomes `_0` at `span`.
void append_binding(TokenStream& out, const Member& member, SpanId span) {
  if (member.is_named()) {
    NamedBinding binding = named_binding(member.name(), member.raw());
    return platform::push_generated_ident(out, binding.text, span, binding.raw);
  }
  platform::push_generated_ident(out, positional_binding(member.position), span);
}

}  // namespace quorvex::derive
