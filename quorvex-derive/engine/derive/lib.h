// The engine's entry: one derive input in, the generated items out.
#pragma once

#include "derive/expand.h"
#include "platform/tokens/token.h"

namespace quorvex::derive {

// Never fails: every problem is expressed in the returned tokens, as a compile error, and given
// as a value beside them for tools that show diagnostics themselves.
Expansion derive_error(const platform::TokenStream& input);

}  // namespace quorvex::derive
