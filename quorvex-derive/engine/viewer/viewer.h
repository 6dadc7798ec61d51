// The expansion viewer: every item of a Rust source file that derives `Error`, run through the
// same engine as the proc macro on spans that are byte ranges of the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace quorvex::viewer {

enum class Form : uint8_t {
  // The tokens exactly as the derive returns them, as canonical text: a diagnostic shows as the
  // `compile_error!` invocation followed by the stand-by implementations.
  Raw,
  // Generated code laid out for reading; a diagnostic rendered as the compiler renders it.
  Readable,
};

struct ItemView {
  std::string path;       // `a::b::Name`.
  std::string text;       // One line of canonical text (raw), or code or a diagnostic (readable).
  bool rejected = false;  // Readable form only: `text` is the derive's diagnostic.
};

// In source order. Fails with a one-line message naming `file_name` when the text does not lex
// or when no item in it derives `Error`; never returns a partial list.
platform::Result<std::vector<ItemView>> view_source(std::string_view source,
                                                    std::string_view file_name, Form form);

}  // namespace quorvex::viewer
