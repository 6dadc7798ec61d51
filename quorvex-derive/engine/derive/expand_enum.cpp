// The implementations derived for an enum: the error trait whose methods match over the variants,
// `Display` when the enum has a display (Enum::has_display), and `From` per `#[from]` variant.
#include "derive/expand.h"
#include "derive/expand_helpers.h"
#include "derive/span.h"
#include "platform/quote/quote.h"

namespace quorvex::derive {

using platform::FieldPosition;
using platform::Fragment;
using platform::quote;
using platform::quote_spanned;
using platform::SpanId;
using platform::TokenStream;

namespace {

class EnumExpansion {
 public:
  explicit EnumExpansion(const Enum& input)
      : input_(input), tokens_(*input.item->tokens), header_(impl_header(*input.item)) {}

  // Every arm is written straight into the match that holds it, and every impl into the one
  // output: a stream built apart per piece would be copied once more into each piece around it.
  TokenStream expand();

 private:
  // A writer of one arm per variant, in order, each appended by the member `append_arm`.
  template <typename AppendArm>
  auto each_arm(AppendArm append_arm) const {
    return [this, append_arm](TokenStream& out) {
      for (const Variant& variant : input_.variants) (this->*append_arm)(out, variant);
    };
  }

  // A writer of `#[allow(deprecated)] match self { ... }` over the arms of `append_arm`.
  template <typename AppendArm>
  auto match_over(AppendArm append_arm) const {
    return [this, append_arm](TokenStream& out) {
      quote(out, "#[allow(deprecated)] match self { #arms }",
            {Fragment::written_by(each_arm(append_arm))});
    };
  }

  // `#ty::#ident`, the path of a variant.
  TokenStream variant_path(const Variant& variant) const {
    TokenStream path;
    path.reserve_more(header_.ty.size() + 3);
    quote(path, "#ty::", {header_.ty});
    path.append_tree(tokens_, variant.name);
    return path;
  }

  // The where clause of the error-trait impl precedes its methods, so the bounds that the source
  // method needs are gathered ahead of it.
  void insert_source_bounds() {
    for (const Variant& variant : input_.variants) {
      insert_source_bound(error_bounds_, tokens_, variant.attrs, variant.fields);
    }
  }

  void append_methods(TokenStream& out) const {
    if (has_source(input_)) {
      append_source_method(out,
                           Fragment::written_by(match_over(&EnumExpansion::append_source_arm)));
    }
    if (has_backtrace(input_)) {
      append_provide_method(out,
                            Fragment::written_by(match_over(&EnumExpansion::append_provide_arm)));
    }
  }

  void append_source_arm(TokenStream& out, const Variant& variant) const {
    TokenStream path = variant_path(variant);
    if (variant.attrs.transparent) return append_transparent_source_arm(out, variant, path);
    if (const Field* source = source_field(variant)) {
      return append_field_source_arm(out, *source, path);
    }
    quote(out, "#path {..} => ::core::option::Option::None,", {path});
  }

  // Forwards to the only field's own source: a transparent variant is its field, seen through.
  void append_transparent_source_arm(TokenStream& out, const Variant& variant,
                                     const TokenStream& path) const {
    const Field& only = variant.fields.front();
    TokenStream source_call =
        quote_spanned(variant.attrs.transparent->keyword_span,
                      "::quorvex::__private::Error::source("
                      "::quorvex::__private::Field(transparent).as_dyn_error())");
    quote(out, "#path {#member: transparent} => #source_call,",
          {path, member_tokens(only.member), source_call});
  }

  void append_field_source_arm(TokenStream& out, const Field& source,
                               const TokenStream& path) const {
    TokenStream binding = quote("source");
    quote(out, "#path {#source: #varsource, ..} => #some_source,",
          {path, member_tokens(source.member), binding,
           some_source(tokens_, source, binding, binding)});
  }

  // A backtrace found only by its type leaves the source to offer its own values first; an
  // explicit `#[backtrace]` on another field means this variant's backtrace is the one to offer.
  void append_provide_arm(TokenStream& out, const Variant& variant) const {
    TokenStream path = variant_path(variant);
    const Field* backtrace = backtrace_field(tokens_, variant);
    if (!backtrace) return quote(out, "#path {..} => {}", {path});
    const Field* source = source_field(variant);
    bool explicit_backtrace = backtrace->attrs.backtrace != nullptr;
    TokenStream backtrace_member = member_tokens(backtrace->member);
    TokenStream binding = quote("source");
    // One field that is both the source and the backtrace is bound once and asked once, even when
    // only its type made it the backtrace: binding it under two names would not compile.
    if (source && source->member == backtrace->member) {
      return quote(out,
                   "#path {#backtrace: #varsource, ..} => { "
                   "use ::quorvex::__private::QuorvexProvide as _; #source_provide }",
                   {path, backtrace_member, binding,
                    forward_to_source(*source, member_span(backtrace->member))});
    }
    if (source && !explicit_backtrace) {
      return quote(
          out,
          "#path { #backtrace: backtrace, #source: #varsource, .. } => { "
          "use ::quorvex::__private::QuorvexProvide as _; #source_provide #self_provide }",
          {path, backtrace_member, member_tokens(source->member), binding,
           forward_to_source(*source, member_span(source->member)), offer_backtrace(*backtrace)});
    }
    quote(out, "#path {#backtrace: backtrace, ..} => { #self_provide }",
          {path, backtrace_member, offer_backtrace(*backtrace)});
  }

  TokenStream forward_to_source(const Field& source, SpanId span) const {
    return provide_from_source(tokens_, source, span, quote("source"));
  }

  TokenStream offer_backtrace(const Field& backtrace) const {
    return provide_backtrace(tokens_, backtrace,
                             quote_spanned(member_span(backtrace.member), "backtrace"));
  }

  // The bounds are gathered ahead of the arms: the where clause they go to precedes the arms.
  void append_display_impl(TokenStream& out) const {
    InferredBounds display_bounds;
    for (const Variant& variant : input_.variants) {
      insert_display_bounds(display_bounds, tokens_, variant.fields, display_traits(variant));
    }
    bool any_as_display = false;
    for (const Variant& variant : input_.variants) {
      any_as_display =
          any_as_display || (variant.attrs.display && variant.attrs.display->uses_as_display);
    }
    // Matching on `*self` makes the match over no variants exhaustive for an uninhabited type.
    TokenStream void_deref = input_.variants.empty() ? quote("*") : TokenStream();
    auto arms = each_arm(&EnumExpansion::append_display_arm);
    auto method = [&](TokenStream& body) {
      quote(body,
            "fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result { "
            "#use_as_display "
            "#[allow(unused_variables, deprecated, clippy::used_underscore_binding)] "
            "match #void_deref self { #arms } }",
            {use_as_display(any_as_display), void_deref, Fragment::written_by(arms)});
    };
    append_trait_impl(out, header_, quote("::core::fmt::Display"),
                      display_bounds.augment_where_clause(*input_.item),
                      Fragment::written_by(method));
  }

  // A variant without a display attribute is transparent: it displays its only field. Built for
  // each call, as everything in an expansion's arena is: a static would outlive its arena.
  static FieldTraits display_traits(const Variant& variant) {
    if (variant.attrs.display) return variant.attrs.display->field_traits;
    return FieldTraits{{FieldPosition{0}, Trait::Display}};
  }

  void append_display_arm(TokenStream& out, const Variant& variant) const {
    auto pat = [&](TokenStream& pattern) { append_fields_pat(pattern, variant.fields); };
    auto display = [&](TokenStream& rendered) { append_rendered_display(rendered, variant); };
    quote(out, "#path #pat => #display,",
          {variant_path(variant), Fragment::written_by(pat), Fragment::written_by(display)});
  }

  void append_rendered_display(TokenStream& out, const Variant& variant) const {
    if (variant.attrs.display) return variant.attrs.display->render(out);
    quote(out, "::core::fmt::Display::fmt(#only_field, __formatter)",
          {field_binding(variant.fields.front().member)});
  }

  void append_from_impls(TokenStream& out) const {
    for (const Variant& variant : input_.variants) {
      const Field* from = from_field(variant);
      if (!from) continue;
      append_from_impl(out, header_, tokens_, variant_path(variant), *from,
                       distinct_backtrace_field(tokens_, variant),
                       location_field(tokens_, variant));
    }
  }

  const Enum& input_;
  const TokenStream& tokens_;
  ImplHeader header_;
  InferredBounds error_bounds_;
};

TokenStream EnumExpansion::expand() {
  insert_source_bounds();
  auto methods = [this](TokenStream& body) { append_methods(body); };
  TokenStream out = expansion_stream(*input_.item);
  append_error_impl(out, header_, *input_.item, error_bounds_, Fragment::written_by(methods));
  if (has_display(input_)) append_display_impl(out);
  append_from_impls(out);
  return out;
}

}  // namespace

TokenStream impl_enum(const Enum& input) {
  return EnumExpansion(input).expand();
}

}  // namespace quorvex::derive
