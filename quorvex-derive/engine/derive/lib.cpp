#include "derive/lib.h"

#include "derive/expand.h"
#include "platform/syntax.h"

namespace quorvex::derive {

platform::TokenStream derive_error(const platform::TokenStream& input) {
  Result<DeriveInput> parsed = platform::parse_derive_input(input);
  TokenStream out;
  if (!parsed.ok()) {
    append_compile_error(out, parsed.error());
    return out;
  }
  // Every index in the model points into the stream the item records; a parser that recorded
  // another one would make the whole expansion read the wrong tokens.
  if (parsed.value().tokens != &input) {
    append_compile_error(
        out, Error::at(platform::kCallSite, "internal error: the parsed item lost its tokens"));
    return out;
  }
  return derive(parsed.value());
}

}  // namespace quorvex::derive
