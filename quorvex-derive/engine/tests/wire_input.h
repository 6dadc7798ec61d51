// The bridge's side of the wire input format (platform/wire.h), for tests, fuzzing and benchmarks
// that feed the engine the bytes the bridge would send.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/token.h"
#include "tests/text.h"

namespace quorvex::testing {

// The input records of `tokens`, header included, with the tokens' own span ids.
std::vector<uint8_t> encode_input(const platform::TokenStream& tokens);

}  // namespace quorvex::testing
