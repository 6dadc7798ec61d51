// How generated code writes a field: its member as written, its binding as a pattern's name, and
// when two members are the same.
#include "derive/member.h"

#include "platform/quote/quote.h"
#include "platform/text/keywords.h"

namespace quorvex::derive {

using platform::FieldPosition;
using platform::SpanId;
using platform::Str;
using platform::TokenStream;

// Compares members and writes them into generated code, either as the member itself or as the
// variable a pattern binds it to. append_binding joins the two naming rules: a position goes
// through positional_binding, a name through named_binding, which asks binds_under_own_name. Spans
// play no part in equality.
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

void append_binding(TokenStream& out, const Member& member, SpanId span) {
  if (member.is_named()) {
    NamedBinding binding = named_binding(member.name(), member.raw());
    return platform::push_generated_ident(out, binding.text, span, binding.raw);
  }
  platform::push_generated_ident(out, positional_binding(member.position), span);
}

Str positional_binding(FieldPosition position) {
  platform::TextBuffer name;
  name += '_';
  name.append_decimal(position.value);
  return name.text();
}

// Only the first byte counts, and only ASCII capitals: `Code` fails, while `_Code` and an empty
// name pass.
bool binds_under_own_name(Str name, bool raw) {
  if (raw && !platform::has_raw_form(name)) return false;
  return name.empty() || name[0] < 'A' || name[0] > 'Z';
}

NamedBinding named_binding(Str name, bool raw) {
  if (binds_under_own_name(name, raw)) return {name, raw};
  // The prefixed text needs no `r#`, so rawness is dropped: `r#self` becomes plain `__field_self`.
  return {platform::concat("__field_", name), false};
}

}  // namespace quorvex::derive
