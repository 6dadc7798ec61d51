// The implementations derived for a struct: the error trait, `Display` when the struct has a
// display or transparent attribute, and `From` for a `#[from]` field.
#include "derive/expand.h"
#include "derive/expand_helpers.h"
#include "derive/span.h"
#include "platform/quote.h"

namespace quorvex::derive {
namespace {

using platform::quote;
using platform::quote_spanned;

class StructExpansion {
 public:
  explicit StructExpansion(const Struct& input)
      : input_(input), tokens_(*input.item->tokens), header_(impl_header(*input.item)) {}

  TokenStream expand() {
    DerivedParts parts{.source_method = source_method_if_any(),
                       .provide_method = provide_method_if_any(),
                       .display_impl = display_impl_if_any(),
                       .from_impls = from_impl_if_any()};
    return derived_impls(header_, *input_.item, error_bounds_, parts);
  }

 private:
  TokenStream source_method_if_any() {
    if (input_.attrs.transparent) return source_method(transparent_source());
    if (const Field* source = source_field(input_)) return source_method(field_source(*source));
    return {};
  }

  // Forwards to the only field's own source: a transparent error is its field, seen through.
  TokenStream transparent_source() {
    const Field& only = input_.fields.front();
    insert_transparent_bound(error_bounds_, tokens_, only);
    return quote_spanned(input_.attrs.transparent->keyword_span,
                         "std::error::Error::source(self.#member.as_dyn_error())",
                         {member_tokens(only.member)});
  }

  TokenStream field_source(const Field& source) {
    TokenStream place =
        quote_spanned(source_span(tokens_, source), "self.#source", {member_tokens(source.member)});
    TokenStream dyn_error = source_as_dyn_error(error_bounds_, tokens_, source, place);
    return quote("::core::option::Option::Some(#dyn_error)", {dyn_error});
  }

  TokenStream provide_method_if_any() const {
    const Field* backtrace = backtrace_field(input_);
    if (!backtrace) return {};
    TokenStream offer_backtrace =
        provide_backtrace(type_is_option(tokens_, *backtrace->field_type),
                          quote("&self.#backtrace", {member_tokens(backtrace->member)}));
    const Field* source = source_field(input_);
    if (!source) return provide_method(offer_backtrace);
    if (source->member == backtrace->member) offer_backtrace = TokenStream();
    TokenStream body =
        quote("use quorvex::__private::QuorvexProvide as _; #source_provide #self_provide",
              {forward_to_source(*source), offer_backtrace});
    return provide_method(body);
  }

  TokenStream forward_to_source(const Field& source) const {
    SpanId span = member_span(source.member);
    TokenStream member = member_tokens(source.member);
    return provide_from_source(span, type_is_option(tokens_, *source.field_type),
                               quote_spanned(span, "&self.#source", {member}),
                               quote_spanned(span, "self.#source", {member}));
  }

  TokenStream display_impl_if_any() const {
    if (input_.attrs.transparent) {
      return display_impl(quote("::core::fmt::Display::fmt(&self.#only_field, __formatter)",
                                {member_tokens(input_.fields.front().member)}),
                          FieldTraits{{0, Trait::Display}});
    }
    if (!input_.attrs.display) return {};
    const Display& display = *input_.attrs.display;
    TokenStream rendered;
    display.render(rendered);
    TokenStream body = quote(
        "#use_as_display #[allow(unused_variables, deprecated)] let Self #pat = self; #display",
        {use_as_display(display.uses_as_display), fields_pat(input_.fields), rendered});
    return display_impl(body, display.field_traits);
  }

  TokenStream display_impl(const TokenStream& body, const FieldTraits& traits) const {
    InferredBounds display_bounds;
    insert_display_bounds(display_bounds, tokens_, input_.fields, traits);
    return trait_impl(header_, quote("::core::fmt::Display"),
                      display_bounds.augment_where_clause(*input_.item),
                      quote("#[allow(clippy::used_underscore_binding)] "
                            "fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) "
                            "-> ::core::fmt::Result { #body }",
                            {body}));
  }

  TokenStream from_impl_if_any() const {
    const Field* from = from_field(input_);
    if (!from) return {};
    return from_impl(header_, tokens_, header_.ty, *from, distinct_backtrace_field(input_));
  }

  const Struct& input_;
  const TokenStream& tokens_;
  ImplHeader header_;
  InferredBounds error_bounds_;
};

}  // namespace

TokenStream impl_struct(Struct input) {
  return StructExpansion(input).expand();
}

}  // namespace quorvex::derive
