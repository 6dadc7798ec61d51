// The engine's entry: one derive input in, the generated items out.
#pragma once

#include "platform/token.h"

namespace quorvex::derive {

// Never fails: every problem is expressed in the returned tokens, as a compile error.
platform::TokenStream derive_error(const platform::TokenStream& input);

}  // namespace quorvex::derive
