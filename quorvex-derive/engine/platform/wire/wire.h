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
// Output (engine to bridge): the same header, then records. A span record sets the span of the
// records after it (the call site before the first one), which carry none of their own:
//   1 identifier   u8 raw, u32 length, bytes (without `r#`)
//   2 punctuation  u8 character, u8 joint
//   3 string       u32 length, bytes: the value of a plain string literal, which the bridge has
//                  the compiler spell
//   4 group open   u8 delimiter
//   5 group close
//   6 copy         u32 index of an input token, handed back as the compiler's own token (for a
//                  group, the whole group with its contents); its spans are its own.
//   7 identifier   u32 ordinal of an earlier identifier record (tag 1) of this answer, counted
//     again        from 0: the same text and rawness, so that the bridge checks and builds each
//                  distinct identifier once.
//   8 span         u32 span id, which may have kResolvedAtCallSite set (platform/tokens/token.h).
//   9 integer      u32 value of an unsuffixed integer literal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/vec.h"
#include "platform/tokens/result.h"
#include "platform/tokens/token.h"

namespace quorvex::platform {

// Rejects malformed input (bad header or tag, truncated record, unbalanced groups, invalid UTF-8
// in a text) with an error at the call site. The returned stream is marked as input; its texts
// point into `bytes`, which must outlive it.
Result<TokenStream> decode_input(Slice<uint8_t> bytes);
// The answer is written in one pass into memory the caller provides: at least
// `output_size_bound(tokens)` bytes, of which `encode_output` returns how many it wrote.
size_t output_size_bound(const TokenStream& tokens);
size_t encode_output(const TokenStream& tokens, uint8_t* out);

}  // namespace quorvex::platform
