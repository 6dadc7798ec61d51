// The implementations derived for an enum: the error trait whose methods match over the variants,
// `Display` when the enum has a display (Enum::has_display), and `From` per `#[from]` variant.
#include <algorithm>

#include "derive/expand.h"
#include "derive/expand_helpers.h"
#include "derive/span.h"
#include "platform/quote.h"

namespace quorvex::derive {
namespace {

using platform::quote;
using platform::quote_spanned;

class EnumExpansion {
 public:
  explicit EnumExpansion(const Enum& input)
      : input_(input), tokens_(*input.item->tokens), header_(impl_header(*input.item)) {}

  TokenStream expand() {
    DerivedParts parts{
        .source_method = has_source(input_) ? source_method(source_match()) : TokenStream(),
        .provide_method = has_backtrace(input_) ? provide_method(provide_match()) : TokenStream(),
        .display_impl = has_display(input_) ? display_impl() : TokenStream(),
        .from_impls = from_impls()};
    return derived_impls(header_, *input_.item, error_bounds_, parts);
  }

 private:
  // `#ty::#ident`, the path of a variant.
  TokenStream variant_path(const Variant& variant) const {
    TokenStream name;
    name.append_tree(tokens_, variant.name);
    return quote("#ty::#ident", {header_.ty, name});
  }

  TokenStream source_match() {
    TokenStream arms;
    for (const Variant& variant : input_.variants) arms.append(source_arm(variant));
    return quote("#[allow(deprecated)] match self { #arms }", {arms});
  }

  TokenStream source_arm(const Variant& variant) {
    TokenStream path = variant_path(variant);
    if (variant.attrs.transparent) return transparent_source_arm(variant, path);
    if (const Field* source = source_field(variant)) return field_source_arm(*source, path);
    return quote("#path {..} => ::core::option::Option::None,", {path});
  }

  // Forwards to the only field's own source: a transparent variant is its field, seen through.
  TokenStream transparent_source_arm(const Variant& variant, const TokenStream& path) {
    const Field& only = variant.fields.front();
    insert_transparent_bound(error_bounds_, tokens_, only);
    // The binding is placed at the keyword like the call around it, but resolves where the
    // pattern that binds it was written, which a keyword from another macro's arguments does not.
    SpanId keyword = variant.attrs.transparent->keyword_span;
    TokenStream binding;
    binding.push_ident("transparent", platform::located_at(keyword));
    TokenStream source_call =
        quote_spanned(keyword, "std::error::Error::source(#binding.as_dyn_error())", {binding});
    return quote("#path {#member: transparent} => #source_call,",
                 {path, member_tokens(only.member), source_call});
  }

  TokenStream field_source_arm(const Field& source, const TokenStream& path) {
    TokenStream binding = quote("source");
    TokenStream dyn_error = source_as_dyn_error(error_bounds_, tokens_, source, binding);
    return quote("#path {#source: #varsource, ..} => ::core::option::Option::Some(#dyn_error),",
                 {path, member_tokens(source.member), binding, dyn_error});
  }

  TokenStream provide_match() const {
    TokenStream arms;
    for (const Variant& variant : input_.variants) arms.append(provide_arm(variant));
    return quote("#[allow(deprecated)] match self { #arms }", {arms});
  }

  // A backtrace found only by its type leaves the source to offer its own values first; an
  // explicit `#[backtrace]` on another field means this variant's backtrace is the one to offer.
  TokenStream provide_arm(const Variant& variant) const {
    TokenStream path = variant_path(variant);
    const Field* backtrace = backtrace_field(tokens_, variant);
    if (!backtrace) return quote("#path {..} => {}", {path});
    const Field* source = source_field(variant);
    bool explicit_backtrace = backtrace->attrs.backtrace != nullptr;
    TokenStream backtrace_member = member_tokens(backtrace->member);
    TokenStream binding = quote("source");
    // One field that is both the source and the backtrace is bound once and asked once, even when
    // only its type made it the backtrace: binding it under two names would not compile.
    if (source && source->member == backtrace->member) {
      return quote(
          "#path {#backtrace: #varsource, ..} => { "
          "use quorvex::__private::QuorvexProvide as _; #source_provide }",
          {path, backtrace_member, binding,
           forward_to_source(*source, member_span(backtrace->member))});
    }
    if (source && !explicit_backtrace) {
      return quote(
          "#path { #backtrace: backtrace, #source: #varsource, .. } => { "
          "use quorvex::__private::QuorvexProvide as _; #source_provide #self_provide }",
          {path, backtrace_member, member_tokens(source->member), binding,
           forward_to_source(*source, member_span(source->member)), offer_backtrace(*backtrace)});
    }
    return quote("#path {#backtrace: backtrace, ..} => { #self_provide }",
                 {path, backtrace_member, offer_backtrace(*backtrace)});
  }

  TokenStream forward_to_source(const Field& source, SpanId span) const {
    TokenStream binding = quote("source");
    return provide_from_source(span, type_is_option(tokens_, *source.field_type), binding, binding);
  }

  TokenStream offer_backtrace(const Field& backtrace) const {
    return provide_backtrace(type_is_option(tokens_, *backtrace.field_type), quote("backtrace"));
  }

  TokenStream display_impl() const {
    InferredBounds display_bounds;
    TokenStream arms;
    for (const Variant& variant : input_.variants) {
      arms.append(display_arm(variant, display_bounds));
    }
    bool any_as_display =
        std::any_of(input_.variants.begin(), input_.variants.end(), [](const Variant& variant) {
          return variant.attrs.display && variant.attrs.display->uses_as_display;
        });
    // Matching on `*self` makes the match over no variants exhaustive for an uninhabited type.
    TokenStream void_deref = input_.variants.empty() ? quote("*") : TokenStream();
    return trait_impl(
        header_, quote("::core::fmt::Display"), display_bounds.augment_where_clause(*input_.item),
        quote("fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result { "
              "#use_as_display "
              "#[allow(unused_variables, deprecated, clippy::used_underscore_binding)] "
              "match #void_deref self { #arms } }",
              {use_as_display(any_as_display), void_deref, arms}));
  }

  TokenStream display_arm(const Variant& variant, InferredBounds& display_bounds) const {
    TokenStream rendered;
    FieldTraits traits;
    if (variant.attrs.display) {
      variant.attrs.display->render(rendered);
      traits = variant.attrs.display->field_traits;
    } else {
      rendered = quote("::core::fmt::Display::fmt(#only_field, __formatter)",
                       {field_binding(variant.fields.front().member)});
      traits = {{0, Trait::Display}};
    }
    insert_display_bounds(display_bounds, tokens_, variant.fields, traits);
    return quote("#path #pat => #display,",
                 {variant_path(variant), fields_pat(variant.fields), rendered});
  }

  TokenStream from_impls() const {
    TokenStream out;
    for (const Variant& variant : input_.variants) {
      const Field* from = from_field(variant);
      if (!from) continue;
      out.append(from_impl(header_, tokens_, variant_path(variant), *from,
                           distinct_backtrace_field(tokens_, variant)));
    }
    return out;
  }

  const Enum& input_;
  const TokenStream& tokens_;
  ImplHeader header_;
  InferredBounds error_bounds_;
};

}  // namespace

TokenStream impl_enum(Enum input) {
  return EnumExpansion(input).expand();
}

}  // namespace quorvex::derive
