// The expansion driver, the fallback, and the struct and enum generators.
#pragma once

#include "derive/ast.h"
#include "platform/result.h"
#include "platform/syntax.h"
#include "platform/token.h"

namespace quorvex::derive {

using platform::Error;

// What one expansion produced: the tokens for the compiler, and the derive's own diagnostic when
// it reported one (its rendering then comes first in the tokens).
struct Expansion {
  TokenStream tokens;
  Opt<Error> diagnostic;
};

// Runs the expansion of an item that parsed; never fails.
Expansion derive(const DeriveInput& item);
// Model, validate, generate.
Result<TokenStream> try_expand(const DeriveInput& item);
// The error's rendering, then stand-by error and Display implementations for the item.
TokenStream fallback(const DeriveInput& item, const Error& error);
// `::core::compile_error! { "MESSAGE" }`, the path at the start of the error's range and the
// literal and braces at its end, so that the compiler underlines the whole range.
void append_compile_error(TokenStream& out, const Error& error);

// The generators consume a validated model and cannot fail.
TokenStream impl_struct(const Struct& input);
TokenStream impl_enum(const Enum& input);

}  // namespace quorvex::derive
