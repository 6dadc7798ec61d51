// Steps over one Rust expression without building it: enough to find where an argument of a
// display attribute ends, so that a `=` or `,` inside it is not taken for the next argument.
#pragma once

#include "platform/parse/parse_stream.h"
#include "platform/tokens/result.h"

namespace quorvex::derive {

// Reads one expression. On success the stream stands at the `,` that ends it (not consumed) or at
// its end; on failure its position is meaningless and the caller drops it (run it on a fork).
platform::Status scan_expr(platform::ParseStream& input);

}  // namespace quorvex::derive
