// The span range a diagnostic about a node of the input is reported over.
#pragma once

#include "platform/parse/syntax.h"
#include "platform/tokens/token.h"

namespace quorvex::platform {

// From the first token of `range` to its last top-level tree. A group contributes its opening
// delimiter at the start and its closing delimiter at the end, so that the compiler underlines
// exactly the text the node was written as. An empty range is reported at the call site.
SpanRange span_range(const TokenStream& tokens, TokenRange range);

}  // namespace quorvex::platform
