// Format strings: the `{field}` shorthand of display attributes, and the discovery of the names
// that a display attribute passes as its own `name = value` arguments.
#pragma once

#include <set>
#include <span>
#include <string>

#include "derive/ast.h"
#include "platform/parse_stream.h"

namespace quorvex::derive {

// Rewrites `display` in place against the fields of its struct or variant; cannot fail.
void expand_shorthand(Display& display, std::span<const Field> fields);

struct FmtArguments {
  // Identifiers as written: a raw identifier keeps its `r#`.
  std::set<std::string> explicit_names;
};

// Consumes the whole stream and always succeeds.
FmtArguments explicit_named_args(platform::ParseStream& input);

}  // namespace quorvex::derive
