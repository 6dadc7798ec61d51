// Token builders and type tests shared by the struct and enum generators. None of them fails.
//
// Functions that read the text of a type take the item's token stream, which every type of the
// model indexes into.
#pragma once

#include "derive/ast.h"
#include "derive/generics.h"
#include "derive/prop.h"
#include "platform/syntax.h"
#include "platform/token.h"

namespace quorvex::derive {

// The pattern that binds every field of a struct or variant: `{ a, b }` for named fields (each
// bound under its own name), `(_0, _1)` for positional ones (the names `.0` shorthand in display
// arguments was rewritten to), `{}` for none.
TokenStream fields_pat(Fields fields);
// The braced initializer of a generated `from(source)`: the from field gets `source` (wrapped in
// `Some` for an `Option` field) and the backtrace field, when given, a freshly captured backtrace.
TokenStream from_initializer(const TokenStream& tokens, const Field& from_field,
                             const Field* backtrace_field);
// `use quorvex::__private::AsDisplay as _;` when `needed`, else no tokens at all.
TokenStream use_as_display(bool needed);

// The argument of a one-argument `Option<T>` path type (only the last segment's name counts, so
// `std::option::Option<T>` and `my::Option<T>` qualify), as written; else null.
const Type* type_parameter_of_option(const TokenStream& tokens, const Type& type);
bool type_is_option(const TokenStream& tokens, const Type& type);
// The tokens of `Option`'s argument for an `Option` type, else of the type itself.
TokenStream unoptional_type(const TokenStream& tokens, const Type& type);

// The variable `fields_pat` binds a field to: its name, or `_N` at the span of position N.
TokenStream field_binding(const Member& member);
// How a generated expression names a field (`self.#member`, a pattern's `#member: binding`).
TokenStream member_tokens(const Member& member);
TokenStream type_tokens(const TokenStream& tokens, const Type& type);

// The item's name and the three parts of its generics, as every implementation header writes
// them: `impl #impl_generics Trait for #ty #ty_generics #where_clause`.
struct ImplHeader {
  TokenStream ty;
  TokenStream impl_generics;
  TokenStream ty_generics;
  TokenStream where_clause;  // The item's own; nothing when it has no predicates.
};
ImplHeader impl_header(const DeriveInput& item);

// `fn source(&self) -> ...` with the `AsDynError` import ahead of `body`.
TokenStream source_method(const TokenStream& body);
// `fn provide<'_request>(&'_request self, request: ...) { #body }`.
TokenStream provide_method(const TokenStream& body);
// Forwards the request to a source: `#place.quorvex_provide(request);`, or for an `Option`
// source the same on its content, matched through `option_place`. The template is spanned at
// `span`; the places are interpolated as given, so a caller whose places belong to the spanned
// text builds them at `span` too.
TokenStream provide_from_source(SpanId span, bool is_option, const TokenStream& option_place,
                                const TokenStream& place);
// Offers the backtrace that `place` refers to (an `Option` is looked into).
TokenStream provide_backtrace(bool is_option, const TokenStream& place);

// Bounds a transparent field's type by the error trait when it involves the item's type
// parameters: the `source()` forwarded to it needs that bound.
void insert_transparent_bound(InferredBounds& bounds, const TokenStream& tokens, const Field& only);
// What a source method returns `Some` of for the source field bound at `place`:
// `#place.as_dyn_error()`, through `.as_ref()?` for an `Option` field, spanned at the source. The
// field's type is bounded by the error trait when it involves the item's type parameters.
TokenStream source_as_dyn_error(InferredBounds& bounds, const TokenStream& tokens,
                                const Field& source, const TokenStream& place);

// For each (position, trait) a display formats, bounds the field's type by the trait when the type
// involves the item's type parameters.
void insert_display_bounds(InferredBounds& bounds, const TokenStream& tokens, Fields fields,
                           const FieldTraits& traits);

// `impl #impl_generics #trait for #ty #ty_generics #where_clause { #body }` under the attributes
// every generated implementation carries.
TokenStream trait_impl(const ImplHeader& header, const TokenStream& trait,
                       const TokenStream& where_clause, const TokenStream& body);
// `From` the from field's type (an `Option`'s argument for an `Option` field), building
// `#constructor` with the `from_initializer` of the two fields.
TokenStream from_impl(const ImplHeader& header, const TokenStream& tokens,
                      const TokenStream& constructor, const Field& from_field,
                      const Field* backtrace_field);

// The pieces a struct or an enum derives, each empty when it has none.
struct DerivedParts {
  TokenStream source_method;
  TokenStream provide_method;
  TokenStream display_impl;
  TokenStream from_impls;
};
// The whole expansion: the error-trait implementation around its methods, bounded by
// `error_bounds` (which the methods' construction filled) and the supertraits, then `Display` and
// `From`.
TokenStream derived_impls(const ImplHeader& header, const DeriveInput& item,
                          InferredBounds& error_bounds, const DerivedParts& parts);

}  // namespace quorvex::derive
