// Token builders and type tests shared by the struct and enum generators. None of them fails.
//
// Functions that read the text of a type take the item's token stream, which every type of the
// model indexes into.
#pragma once

#include "derive/ast.h"
#include "derive/generics.h"
#include "derive/prop.h"
#include "platform/parse/syntax.h"
#include "platform/quote/quote.h"
#include "platform/tokens/token.h"

namespace quorvex::derive {

// The pattern that binds every field of a struct or variant: `{ a, b }` for named fields (each
// bound under its own name), `(_0, _1)` for positional ones (the names `.0` shorthand in display
// arguments was rewritten to), `{}` for none.
platform::TokenStream fields_pat(Fields fields);
void append_fields_pat(platform::TokenStream& out, Fields fields);
// The braced initializer of a generated `from(source)`: the from field gets `source` (wrapped in
// `Some` for an `Option` field), the backtrace field, when given, a freshly captured backtrace,
// and the location field, when given, the place `from` was called from.
platform::TokenStream from_initializer(const platform::TokenStream& tokens, const Field& from_field,
                                       const Field* backtrace_field, const Field* location_field);
// `use ::quorvex::__private::AsDisplay as _;` when `needed`, else no tokens at all.
platform::TokenStream use_as_display(bool needed);

// The tokens of `Option`'s argument for an `Option` type, else of the type itself.
platform::TokenStream unoptional_type(const platform::TokenStream& tokens,
                                      const platform::Type& type);

// The variable `fields_pat` binds a field to: its name at the name's location, or `_N` at the
// span of position N, either resolving at the call site.
platform::TokenStream field_binding(const Member& member);
void append_field_binding(platform::TokenStream& out, const Member& member);
// How a generated expression names a field (`self.#member`, a pattern's `#member: binding`).
platform::TokenStream member_tokens(const Member& member);
platform::TokenStream type_tokens(const platform::TokenStream& tokens, const platform::Type& type);

// The item's name and the three parts of its generics, as every implementation header writes
// them: `impl #impl_generics Trait for #ty #ty_generics #where_clause`.
struct ImplHeader {
  platform::TokenStream ty;
  platform::TokenStream impl_generics;
  platform::TokenStream ty_generics;
  platform::TokenStream where_clause;  // The item's own; nothing when it has no predicates.
};
ImplHeader impl_header(const platform::DeriveInput& item);

// `fn source(&self) -> ...` with the `AsDynError` import ahead of `body`.
void append_source_method(platform::TokenStream& out, platform::Fragment body);
// `fn provide<'_request>(&'_request self, request: ...) { #body }`.
void append_provide_method(platform::TokenStream& out, platform::Fragment body);
// Forwards the request to the source field, which `place` refers to:
// `::quorvex::__private::Field(#place).quorvex_provide(request);`, or for an `Option` source the
// same on its content. The template is spanned at `span`; the place is interpolated as given, so a
// caller whose place belongs to the spanned text builds it at `span` too.
platform::TokenStream provide_from_source(const platform::TokenStream& tokens, const Field& source,
                                          platform::SpanId span,
                                          const platform::TokenStream& place);
// Offers the backtrace field that `place` refers to (an `Option` is looked into), spanned at the
// field, where the compiler reports a type that is no backtrace.
platform::TokenStream provide_backtrace(const platform::TokenStream& tokens, const Field& backtrace,
                                        const platform::TokenStream& place);

// The bound the source method needs for a struct or variant with these attributes and fields, when
// the field's type involves the item's type parameters: a transparent one's only field is bounded
// by the error trait (the `source()` forwarded to it needs it), else its source field, if any, by
// the error trait and `'static` (it is handed out as a `dyn Error`).
void insert_source_bound(InferredBounds& bounds, const platform::TokenStream& tokens,
                         const Attrs& attrs, Fields fields);
// What a source method returns for the source field: `Some` of the field, which `place` refers
// to, or for an `Option` field of the content of `option_place`, wrapped in the runtime's `Field`
// and seen as `dyn Error` (a method called on the field itself could be taken by an inherent
// method of the field's type). All of it is spanned at the source, where the compiler then reports
// a source that is not an error or not `'static`.
platform::TokenStream some_source(const platform::TokenStream& tokens, const Field& source,
                                  const platform::TokenStream& option_place,
                                  const platform::TokenStream& place);

// For each (position, trait) a display formats, bounds the field's type by the trait when the type
// involves the item's type parameters.
void insert_display_bounds(InferredBounds& bounds, const platform::TokenStream& tokens,
                           Fields fields, const FieldTraits& traits);

// The implementations are appended to the one stream that becomes the expansion: each built apart
// would be copied once more into it. This makes that stream, empty, with room for what an item of
// that size usually expands to.
platform::TokenStream expansion_stream(const platform::DeriveInput& item);

// `impl #impl_generics #trait for #ty #ty_generics #where_clause { #body }` under the attributes
// every generated implementation carries.
void append_trait_impl(platform::TokenStream& out, const ImplHeader& header,
                       const platform::TokenStream& trait,
                       const platform::TokenStream& where_clause, platform::Fragment body);
// `From` the from field's type (an `Option`'s argument for an `Option` field), building
// `#constructor` with the `from_initializer` of the fields; `#[track_caller]` when there is a
// location field to fill.
void append_from_impl(platform::TokenStream& out, const ImplHeader& header,
                      const platform::TokenStream& tokens, const platform::TokenStream& constructor,
                      const Field& from_field, const Field* backtrace_field,
                      const Field* location_field);
// The error-trait implementation around `methods`, bounded by `error_bounds` (gathered before: the
// where clause precedes the methods) and the supertraits.
void append_error_impl(platform::TokenStream& out, const ImplHeader& header,
                       const platform::DeriveInput& item, InferredBounds& error_bounds,
                       platform::Fragment methods);

}  // namespace quorvex::derive
