// Format strings: the `{field}` shorthand of display attributes, and the discovery of the names
// that a display attribute passes as its own `name = value` arguments.
#pragma once

#include "derive/attr.h"
#include "derive/field.h"
#include "platform/parse/parse_stream.h"

namespace quorvex::derive {

// What one rewrite did, counted so that tests can hold its cost linear in the string without
// timing it: the bytes of the string's value that its searches for `{` and `}` read.
struct RewriteWork {
  size_t bytes_searched = 0;
};

// Rewrites `display` in place against the fields of its struct or variant; cannot fail. A string
// it cannot make sense of is left as written, for the formatting macro to report. The work done
// is added to `work` when one is given.
void expand_shorthand(Display& display, platform::Slice<Field> fields, RewriteWork* work = nullptr);

// Removes the ASCII digits at the front of `rest` and returns them.
platform::Str take_int(platform::Str& rest);
// Removes an optional `r#` and the ASCII letters, digits and `_` after it from the front of
// `rest`, and returns that text (`r#` kept). The text need not be a valid identifier.
platform::Str take_ident(platform::Str& rest);

struct FmtArguments {
  // Identifiers as written (a raw identifier keeps its `r#`), sorted, each once.
  platform::Vec<platform::Str> explicit_names;
  // How many arguments come without a name, when the list was walked argument by argument.
  platform::Opt<size_t> positional_count;
};

// Consumes the whole stream and always succeeds.
FmtArguments explicit_named_args(platform::ParseStream& input);
// The argument-by-argument walk: fails where an argument does not end at a top-level comma.
platform::Result<FmtArguments> try_explicit_named_args(platform::ParseStream& input);
// Every top-level `, name =` of the stream, whether or not it begins an argument.
platform::Result<FmtArguments> fallback_explicit_named_args(platform::ParseStream& input);

}  // namespace quorvex::derive
