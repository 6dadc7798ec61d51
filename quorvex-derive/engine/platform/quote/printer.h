// The canonical text of a token stream: the "printed text" by which types and bounds are compared,
// and the expected text of tests. Independent of spans and of the input's spacing.
//
// Tokens are separated by one space, except that a joint punctuation character is followed
// directly by the next token; groups print their delimiters around their contents (`( )` when
// empty); invisible groups print their contents alone. Identifiers print with `r#` when raw,
// literals as spelled.
#pragma once

#include "platform/text/str.h"
#include "platform/tokens/token.h"

namespace quorvex::platform {

// The text is in the arena.
Str to_string(const TokenStream& tokens);
Str to_string(const TokenStream& tokens, size_t begin, size_t end);

}  // namespace quorvex::platform
