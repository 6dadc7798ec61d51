// Finding the items of a source file that the compiler hands to `#[derive(Error)]`, and the token
// stream it hands over for each of them: the item configured (cfg applied, cfg_attr expanded),
// without the derive attributes already consumed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/tokens/token.h"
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
  // `a`: the module whose items it is among (empty at the crate root); within a function, the
  // module of the function.
  std::string module;
  // When every branch is shown: the predicate of this one (`all(unix, not(windows))`, empty for
  // an item that no predicate touches); how many branches the item has in all; and the predicate
  // of the modules and functions around it (a `cfg`, `#[test]`), which every branch has.
  std::string condition;
  size_t branches = 1;
  std::string enclosing;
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
// blocks. The derive is recognised under every path that names it as the compiler resolves
// paths (viewer/modules.h): `quorvex::Error`, a name a `use` gives it, in any module, re-exports
// and globs included, a crate alias's path, and `Error` wherever nothing is named `Error`. The
// items of a function marked `#[test]` are read as `cfg(test)` items are. In edition 2015 a
// `use` path starts at the crate root.
FileScan scan_file(const platform::TokenStream& file, const CfgSet& cfg, bool edition_2015 = false);

}  // namespace quorvex::viewer
