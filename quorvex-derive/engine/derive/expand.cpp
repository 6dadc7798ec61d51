// The expansion of one item: the model built, validated and handed to its generator, or the
// diagnostic rendered with stand-by implementations that keep the type usable.
#include "derive/expand.h"

#include "derive/generics.h"
#include "derive/valid.h"
#include "platform/quote/quote.h"

namespace quorvex::derive {

using platform::DeriveInput;
using platform::Error;
using platform::Result;
using platform::SpanId;
using platform::TokenStream;

Expansion derive(const DeriveInput& item) {
  Result<TokenStream> expanded = try_expand(item);
  if (expanded.ok()) return {expanded.take(), platform::nothing};
  return {fallback(item, expanded.error()), expanded.error()};
}

Result<TokenStream> try_expand(const DeriveInput& item) {
  Input input;
  QV_CHECK(input_from_parsed(item, input));
  QV_CHECK(validate(input));
  if (input.is_enum()) return impl_enum(input.as_enum());
  return impl_struct(input.as_struct());
}

// Stand-by implementations keep the type usable as an error while the user fixes the diagnostic,
// so that it is the only error the compiler reports. The `'workaround` predicate makes the
// error-trait impl's `Debug` requirement a bound rather than an immediate error.
TokenStream fallback(const DeriveInput& item, const Error& error) {
  TokenStream out;
  append_compile_error(out, error);
  TokenStream ty, impl_generics, ty_generics, item_predicates, where_clause;
  ty.append_tree(*item.tokens, item.name);
  platform::append_impl_generics(impl_generics, item);
  platform::append_type_generics(ty_generics, item);
  append_item_predicates(item_predicates, item);
  platform::append_where_clause(where_clause, item);
  platform::quote(out,
                  "#[allow(unused_qualifications)] #[automatically_derived] "
                  "impl # ::quorvex::__private::Error for # # "
                  "where # for<'workaround> # #: ::core::fmt::Debug, {}",
                  {impl_generics, ty, ty_generics, item_predicates, ty, ty_generics});
  platform::quote(out,
                  "#[allow(unused_qualifications)] #[automatically_derived] "
                  "impl # ::core::fmt::Display for # # # { "
                  "fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result "
                  "{ ::core::unreachable!() } }",
                  {impl_generics, ty, ty_generics, where_clause});
  return out;
}

void append_compile_error(TokenStream& out, const Error& error) {
  // A brace-delimited macro call needs no semicolon, so the impls can follow it directly.
  platform::quote_spanned(out, error.range.first, "::core::compile_error!");
  SpanId last = platform::located_at(error.range.last);
  size_t braces = out.open_group(platform::Delimiter::Brace, last, last, last);
  platform::push_string(out, error.message, last);
  out.close_group(braces);
}

}  // namespace quorvex::derive
