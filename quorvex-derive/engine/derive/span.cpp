// A member's span: the name token of a named field, the span the model gave a positional one.
#include "derive/span.h"

namespace quorvex::derive {

using platform::SpanId;

SpanId member_span(const Member& member) {
  return member.is_named() ? (*member.tokens)[*member.name_token].span : member.span;
}

}  // namespace quorvex::derive
