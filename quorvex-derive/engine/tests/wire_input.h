// The wire format (platform/wire/wire.h) as tests, fuzzing and benchmarks use it: the bridge's side
// of the input, to feed the engine the bytes the bridge would send, and the engine's answer as
// bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/tokens/token.h"
#include "tests/text.h"

namespace quorvex::testing {

// The input records of `tokens`, header included, with the tokens' own span ids.
std::vector<uint8_t> encode_input(const platform::TokenStream& tokens);

// The answer `platform::encode_output` writes for `tokens`, in a buffer of the size it promised.
std::vector<uint8_t> encode_answer(const platform::TokenStream& tokens);

// The answer as one line: `@N` copies input token N, new leaves show `text@span` (`~` marks joint
// punctuation, `*` an identifier written again, shown with the text of the record it refers to),
// new groups `(@span ... )` with `<@span ... >` for an invisible one.
std::string describe_answer(std::span<const uint8_t> answer);

}  // namespace quorvex::testing
