#include "derive/lib.h"

namespace quorvex::derive {

// Placeholder until the spine lands: a valid item expands to nothing.
platform::TokenStream derive_error(const platform::TokenStream&) { return {}; }

}  // namespace quorvex::derive
