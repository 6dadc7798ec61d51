// Rust source text to tokens, as the compiler tokenizes it, for the viewer and the tests (the proc
// macro gets its tokens from the compiler and never lexes): identifiers (raw ones too), lifetimes
// (an apostrophe joined to an identifier), punctuation with its spacing, literals of every kind
// with their suffixes, and groups. Comments are dropped, except that doc comments become the
// attributes the compiler makes of them (`/// x` is `#[doc = " x"]`, `//! x` is `#![doc = " x"]`).
//
// Every token gets a span of its own, numbered from 1; `spans[id]` is the byte range it covers
// (entry 0, the call site, covers nothing).
//
// Token texts are views of `source`, which must outlive the stream; only the literals made from doc
// comments are texts that the stream keeps itself.
#pragma once

#include <cstdint>

#include "platform/base/vec.h"
#include "platform/text/str.h"
#include "platform/tokens/result.h"
#include "platform/tokens/token.h"

namespace quorvex::platform {

struct ByteRange {
  uint32_t begin = 0;
  uint32_t end = 0;
};

struct LexedSource {
  TokenStream tokens;    // Marked as input: every record is its own origin.
  Vec<ByteRange> spans;  // Indexed by span id.
};

// Fails on text the compiler would not tokenize (an unterminated literal or comment, an unbalanced
// delimiter, a character that is no token), at the offending bytes; the error's spans index the
// same table, so `spans` is returned through `spans_out` even on failure.
Result<LexedSource> lex(Str source, Vec<ByteRange>* spans_out = nullptr);

}  // namespace quorvex::platform
