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

// What one expansion produced: the tokens for the compiler, and the derive's own diagnostic when
// it reported one (its rendering then comes first in the tokens).
struct Expansion {
  platform::TokenStream tokens;
  platform::Opt<platform::Error> diagnostic;
};

// Runs the expansion of an item that parsed; never fails.
Expansion derive(const platform::DeriveInput& item);
// Model, validate, generate.
platform::Result<platform::TokenStream> try_expand(const platform::DeriveInput& item);
// The error's rendering, then stand-by error and Display implementations for the item.
platform::TokenStream fallback(const platform::DeriveInput& item, const platform::Error& error);
// `::core::compile_error! { "MESSAGE" }`, the path at the start of the error's range and the
// literal and braces at its end, so that the compiler underlines the whole range.
void append_compile_error(platform::TokenStream& out, const platform::Error& error);

// The generators consume a validated model and cannot fail.
platform::TokenStream impl_struct(const Struct& input);
platform::TokenStream impl_enum(const Enum& input);

}  // namespace quorvex::derive
