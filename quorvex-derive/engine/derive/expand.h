// The expansion driver, the fallback, and the struct and enum generators.
//
// Generated code names its runtime `::quorvex::__private::...`. The derive's own tokens resolve at
// its call site in the derive crate's edition (2021), where a leading `::` names crates only: the
// path finds the `quorvex` dependency beside a local `mod quorvex` or `use x as quorvex` too, in
// crates of every edition (tried through rustc in 2015, 2018, 2021 and 2024, the 2015 ones with
// and without `extern crate quorvex;`). Without the `::` such an item shadows the crate; with the
// user's own span a 2015 crate would read `::quorvex` as an item of its root, which only
// `extern crate quorvex;` makes.
#pragma once

#include "derive/ast.h"
#include "platform/parse/syntax.h"
#include "platform/tokens/result.h"
#include "platform/tokens/token.h"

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
