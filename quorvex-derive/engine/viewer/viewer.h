// The expansion viewer: every item of a Rust source file that the compiler hands to
// `#[derive(Error)]` under a configuration, run through the same engine as the proc macro on
// spans that are byte ranges of the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "viewer/cfg.h"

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
  std::string path;  // `a::f::Name`.
  Location at;       // The item's name; for a skipped derive, the derive's name.
  std::string text;  // One line of canonical text (raw), or code or a diagnostic (readable).
  // When every branch is shown: the predicate under which the item expands to `text`; empty in
  // every configuration (and when one configuration is shown).
  std::string condition;
};

// The text as the compiler reads it: a leading byte-order mark dropped, every CRLF made LF (in
// string literals too).
std::string normalized_source(std::string_view source);

// Expanded and rejected items in source order, then the skipped derives in source order; with
// every branch shown (`cfg.all_branches()`), an item's branches that expand alike are one view.
// `source` is normalized already. Fails with a one-line message naming `file_name` when the text
// does not lex or when no item in it derives `Error` (not even one skipped); never returns a
// partial list.
platform::Result<std::vector<ItemView>> view_source(std::string_view source,
                                                    std::string_view file_name, Form form,
                                                    const CfgSet& cfg = CfgSet());

}  // namespace quorvex::viewer
