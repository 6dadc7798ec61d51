// Copies of a node's tokens, and the generics as an impl header, a type's arguments and a where
// clause write them.
#include "platform/parse/syntax.h"

namespace quorvex::platform {

bool Generics::has_type_params() const {
  for (const GenericParam& param : params) {
    if (param.kind == GenericParam::Kind::Type) return true;
  }
  return false;
}

Error nesting_too_deep(SpanId span) {
  TextBuffer message;
  message += "nesting too deep: quorvex's derive reads at most ";
  message.append_decimal(kMaxNesting);
  message += " nested levels";
  return Error::at(span, message.text());
}

TokenStream tokens_of(const TokenStream& tokens, TokenRange range) {
  TokenStream out;
  append_tokens(out, tokens, range);
  return out;
}

void append_tokens(TokenStream& out, const TokenStream& tokens, TokenRange range) {
  out.append_range(tokens, range.begin.value, range.end.value);
}

namespace {

// A parameter as an impl header declares it: attributes, name and bounds, without the default.
TokenRange without_default(const GenericParam& param) {
  if (param.default_value.empty()) return param.range;
  return {param.range.begin, TokenIndex{param.default_value.begin.value - 1}};
}

// A parameter as its type's arguments name it: `'a`, `T` or `N`.
TokenRange name_of(const GenericParam& param) {
  uint32_t length = param.kind == GenericParam::Kind::Lifetime ? 2 : 1;
  return {param.name, TokenIndex{param.name.value + length}};
}

template <class Select>
void append_param_list(TokenStream& out, const DeriveInput& item, Select select) {
  const Vec<GenericParam>& params = item.generics.params;
  if (params.empty()) return;
  out.push_punct('<', Spacing::Alone, kCallSite);
  for (size_t i = 0; i < params.size(); ++i) {
    if (i > 0) out.push_punct(',', Spacing::Alone, kCallSite);
    append_tokens(out, *item.tokens, select(params[i]));
  }
  out.push_punct('>', Spacing::Alone, kCallSite);
}

}  // namespace

void append_impl_generics(TokenStream& out, const DeriveInput& item) {
  append_param_list(out, item, without_default);
}

void append_type_generics(TokenStream& out, const DeriveInput& item) {
  append_param_list(out, item, name_of);
}

void append_where_clause(TokenStream& out, const DeriveInput& item) {
  const Opt<WhereClause>& clause = item.generics.where_clause;
  if (!clause || clause->predicates.empty()) return;
  uint32_t end = clause->predicates.back().end.value + (clause->trailing_comma ? 1 : 0);
  append_tokens(out, *item.tokens, {clause->where_token, TokenIndex{end}});
}

}  // namespace quorvex::platform
