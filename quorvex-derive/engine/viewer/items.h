// Finding the items of a source file that the compiler hands to `#[derive(Error)]`, and the token
// stream it hands over for each of them: the item configured (cfg applied, cfg_attr expanded),
// without the derive attributes already consumed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/token.h"
#include "viewer/cfg.h"

namespace quorvex::viewer {

// One struct, enum or union that the compiler runs this derive on.
struct DeriveSite {
  // Marked as input, as the bridge marks the compiler's tokens; its spans are the file's.
  platform::TokenStream input;
  size_t derive_name = 0;  // In the file: the derive's name in its attribute, the call site.
  size_t item_name = 0;    // In the file: the item's name.
  // `a::f::Name`: the modules, functions and constants it is declared in, and its name, as
  // `std::any::type_name` spells it within the crate.
  std::string path;
  // When every branch is shown: the predicate of this one (`all(unix, not(windows))`, empty for
  // an item that no predicate touches), and how many branches the item has in all.
  std::string condition;
  size_t branches = 1;
};

// A derive that the viewer cannot follow: the compiler decides its item only when it expands a
// macro. Also an `include!`, whose items the viewer does not read.
struct SkippedDerive {
  size_t at = 0;       // In the file: the derive's name, the `include` word, or an item's name.
  std::string reason;  // One line: `derive(Error) not shown: it is inside ...`.
};

struct FileScan {
  std::vector<DeriveSite> sites;  // In source order.
  std::vector<SkippedDerive> skipped;
};

// Items at any depth: modules, function and method bodies, closures, initialiser blocks, nested
// blocks. The derive is recognised as `quorvex::Error`, `::quorvex::Error`, a name a `use` of
// the scope gives it (`Error`, `use quorvex::Error as E`, `use quorvex::{self, Error}`, globs),
// a crate alias's path, and `Error` wherever nothing else was imported as `Error`.
FileScan scan_file(const platform::TokenStream& file, const CfgSet& cfg);

}  // namespace quorvex::viewer
