// The expansion viewer: every item of a Rust source file that the compiler hands to
// `#[derive(Error)]` under a configuration, run through the same engine as the proc macro on
// spans that are byte ranges of the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tokens/result.h"
#include "viewer/cfg.h"
#include "viewer/modules.h"

namespace quorvex::viewer {

enum class Form : uint8_t {
  // The tokens exactly as the derive returns them, as canonical text: a diagnostic shows as the
  // `compile_error!` invocation followed by the stand-by implementations.
  Raw,
  // Generated code laid out for reading; a diagnostic rendered as the compiler renders it.
  Readable,
};

// Where in the file, 1-based, columns in characters as the compiler counts them.
struct Location {
  uint32_t line = 1;
  uint32_t column = 1;
};

struct ItemView {
  enum class Kind : uint8_t {
    Expanded,  // `text` is the derive's output.
    Rejected,  // Readable form only: `text` is the derive's diagnostic.
    Skipped,   // The viewer cannot follow this derive; `text` says why, `path` is empty.
  };
  Kind kind = Kind::Expanded;
  std::string path;   // `a::f::Name`.
  uint32_t file = 0;  // Of the crate's files, the one the item is in.
  Location at;        // The item's name; for a skipped derive, the derive's name.
  std::string text;   // One line of canonical text (raw), or code or a diagnostic (readable).
  // When every branch is shown: the predicate under which the item expands to `text`; empty in
  // every configuration (and when one configuration is shown).
  std::string condition;
  std::string module;  // `a`: the module the item is among; empty at the crate root.
};

// One file of a crate. The first is the crate's root; every other one holds the contents of a
// `mod name;` of a file before it: of `parent`, the module declaration numbered `declaration`
// in `declared_modules` order, read under the same configuration.
struct CrateFile {
  static constexpr uint32_t kRoot = UINT32_MAX;
  std::string_view name;
  std::string_view text;  // Normalized already.
  uint32_t parent = kRoot;
  uint32_t declaration = 0;
};

// How the crate is compiled, besides its configuration.
struct CrateSettings {
  Form form = Form::Readable;
  bool edition_2015 = false;
};

// The text as the compiler reads it: a leading byte-order mark dropped, every CRLF made LF (in
// string literals too).
std::string normalized_source(std::string_view source);

// The `mod name;` declarations of a file whose contents are in files of their own, in source
// order, under the configuration. Fails with a one-line message when the text does not lex.
platform::Result<std::vector<ModuleDeclaration>> declared_modules(std::string_view source,
                                                                  std::string_view file_name,
                                                                  const CfgSet& cfg);

// The crate read as the compiler reads it, each file's contents in place of its `mod name;`:
// expanded and rejected items in source order, then the skipped derives in source order; with
// every branch shown (`cfg.all_branches()`), an item's branches that expand alike are one view.
// Fails with a one-line message naming the file when a text does not lex, or when no item in
// the crate derives `Error` (not even one skipped); never returns a partial list.
platform::Result<std::vector<ItemView>> view_crate(const std::vector<CrateFile>& files,
                                                   CrateSettings settings, const CfgSet& cfg);

// One file, `source` normalized already, read as a crate of its own.
platform::Result<std::vector<ItemView>> view_source(std::string_view source,
                                                    std::string_view file_name, Form form,
                                                    const CfgSet& cfg = CfgSet());

}  // namespace quorvex::viewer
