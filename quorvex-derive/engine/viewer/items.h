// Finding the items of a source file that derive `Error`, and the token stream the compiler would
// hand the derive for each of them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/token.h"

namespace quorvex::viewer {

// One struct, enum or union with `Error` in one of its derive attributes.
struct DeriveSite {
  size_t begin = 0;  // The item's first outer attribute (or first token).
  size_t end = 0;    // One past its last tree.
  // The `#` of every derive attribute the compiler has consumed by the time it runs this derive:
  // the one naming `Error` and those before it. Later ones stay on the item.
  std::vector<size_t> consumed_attributes;
  size_t derive_name = 0;  // The `Error` identifier: where the call site points.
  std::string path;        // `a::b::Name`, the modules it is declared in and its name.
};

// Items at the file's top level and inside inline modules, at any depth, in source order. Only the
// paths `Error`, `quorvex::Error` and `::quorvex::Error` in a `#[derive(...)]` count.
std::vector<DeriveSite> find_derive_sites(const platform::TokenStream& file);

// The item without the consumed derive attributes, marked as input as the bridge marks the
// compiler's tokens. Its spans are the file's.
platform::TokenStream derive_input_of(const platform::TokenStream& file, const DeriveSite& site);

}  // namespace quorvex::viewer
