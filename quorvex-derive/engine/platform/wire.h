// The wire format: how token streams cross the C ABI between the bridge and the engine.
//
// All numbers are little-endian. A stream is a sequence of records in pre-order; a token's index
// is its position among the records with tags 1 to 4 (close records are not counted).
//
// Input (bridge to engine): a 4-byte header "QVX1", then records:
//   1 identifier   u32 span, u8 raw, u32 length, bytes (without `r#`)
//   2 punctuation  u32 span, u8 character, u8 joint
//   3 literal      u32 span, u32 length, bytes (the spelling, as the compiler prints it)
//   4 group open   u8 delimiter (0 parentheses, 1 brackets, 2 braces, 3 none),
//                  u32 whole span, u32 open span, u32 close span
//   5 group close
//   Span ids are numbered by the bridge; 0 is the call site.
//
// Output (engine to bridge): the same header, then records 1 to 5 (a group open carries one span,
// u8 delimiter and u32 span), and:
//   6 copy         u32 index of an input token, handed back as the compiler's own token (for a
//                  group, the whole group with its contents).
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "platform/token.h"
#include "platform/vec.h"

namespace quorvex::platform {

// Rejects malformed input (bad header or tag, truncated record, unbalanced groups, invalid UTF-8
// in a text) with an error at the call site. The returned stream is marked as input; its texts
// point into `bytes`, which must outlive it.
Result<TokenStream> decode_input(Slice<uint8_t> bytes);
Vec<uint8_t> encode_output(const TokenStream& tokens);

}  // namespace quorvex::platform
