// `derive_error`: the input parsed and derived, or the parser's error rendered as the whole output.
#include "derive/lib.h"

#include "derive/expand.h"
#include "platform/parse/syntax.h"

namespace quorvex::derive {

using platform::DeriveInput;
using platform::Error;
using platform::Result;

namespace {

// Only the error's rendering: no implementation is written for a stream that is no item.
Expansion compile_error_only(const Error& error) {
  Expansion expansion{{}, error};
  append_compile_error(expansion.tokens, error);
  return expansion;
}

}  // namespace

Expansion derive_error(const platform::TokenStream& input) {
  Result<DeriveInput> parsed = platform::parse_derive_input(input);
  if (!parsed.ok()) return compile_error_only(parsed.error());
  // Every index in the model points into the stream the item records; a parser that recorded
  // another one would make the whole expansion read the wrong tokens.
  if (parsed.value().tokens != &input) {
    return compile_error_only(
        Error::at(platform::kCallSite, "internal error: the parsed item lost its tokens"));
  }
  return derive(parsed.value());
}

}  // namespace quorvex::derive
