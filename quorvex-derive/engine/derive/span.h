// Where generated code that names a field points: the compiler reports a missing trait of the
// field's type there.
#pragma once

#include "derive/ast.h"

namespace quorvex::derive {

// A named member's identifier span; a positional member's span (shared by its whole list).
platform::SpanId member_span(const Member& member);

}  // namespace quorvex::derive
