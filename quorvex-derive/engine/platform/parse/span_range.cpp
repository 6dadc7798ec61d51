// The spans of a range's first and last tree, a group's own delimiters at either end.
#include "platform/parse/span_range.h"

namespace quorvex::platform {

SpanRange span_range(const TokenStream& tokens, TokenRange range) {
  if (range.empty()) return {};
  size_t last = range.begin.value;
  while (tokens.tree_end(last) < range.end.value) last = tokens.tree_end(last);
  const Token& first_token = tokens[range.begin];
  const Token& last_token = tokens[last];
  return {first_token.is_group() ? first_token.open() : first_token.span,
          last_token.is_group() ? last_token.close() : last_token.span};
}

}  // namespace quorvex::platform
