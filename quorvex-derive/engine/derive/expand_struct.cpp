// The implementations derived for a struct: the error trait, `Display` when the struct has a
// display or transparent attribute, and `From` for a `#[from]` field.
#include "derive/expand.h"
#include "derive/expand_helpers.h"
#include "derive/span.h"
#include "platform/quote/quote.h"

namespace quorvex::derive {

using platform::FieldPosition;
using platform::quote;
using platform::quote_spanned;
using platform::SpanId;
using platform::TokenStream;

namespace {

// Generates one struct's impls from a borrowed `Struct`. Several methods choose by attribute
// first: a transparent struct forwards to its only field, and otherwise the fields' roles (source,
// backtrace, from) and the display attribute decide which impls and methods are written.
class StructExpansion {
 public:
  explicit StructExpansion(const Struct& input)
      : input_(input), tokens_(*input.item->tokens), header_(impl_header(*input.item)) {}

  // Every impl is written straight into the one output: built apart, each would be copied into it.
  // The bounds that the source method needs are gathered first, since the where clause of the
  // error-trait impl precedes its methods.
  TokenStream expand() {
    insert_source_bound(error_bounds_, tokens_, input_.attrs, input_.fields);
    auto methods = [this](TokenStream& body) {
      append_source_method_if_any(body);
      append_provide_method_if_any(body);
    };
    TokenStream out = expansion_stream(*input_.item);
    append_error_impl(out, header_, *input_.item, error_bounds_,
                      platform::Fragment::written_by(methods));
    append_display_impl_if_any(out);
    append_from_impl_if_any(out);
    return out;
  }

 private:
  // With neither a transparent attribute nor a source field no method is written, so the error
  // trait's default `source()`, which returns `None`, applies.
  void append_source_method_if_any(TokenStream& out) const {
    if (input_.attrs.transparent) return append_source_method(out, transparent_source());
    if (const Field* source = source_field(input_)) {
      append_source_method(out, field_source(*source));
    }
  }

  // Forwards to the only field's own source: a transparent error is its field, seen through.
  TokenStream transparent_source() const {
    // `front()` is read unchecked, so a transparent struct must arrive here with its field
    // present. For a tuple struct the argument becomes `Field(&self.0).as_dyn_error()`.
    const Field& only = input_.fields.front();
    return quote_spanned(input_.attrs.transparent->keyword_span,
                         "::quorvex::__private::Error::source("
                         "::quorvex::__private::Field(&self.#member).as_dyn_error())",
                         {member_tokens(only.member)});
  }

  TokenStream field_source(const Field& source) const {
    SpanId span = source_span(tokens_, source);
    TokenStream member = member_tokens(source.member);
    // The first place serves an `Option` source, the second any other: for a field `cause` they
    // are `self.cause` and `&self.cause`.
    return some_source(tokens_, source, quote_spanned(span, "self.#source", {member}),
                       quote_spanned(span, "&self.#source", {member}));
  }

  void append_provide_method_if_any(TokenStream& out) const {
    const Field* backtrace = backtrace_field(input_);
    // Without a backtrace field there is no `provide` at all, even when there is a source that
    // could be asked.
    if (!backtrace) return;
    TokenStream offer_backtrace =
        provide_backtrace(tokens_, *backtrace,
                          quote_spanned(member_span(backtrace->member), "&self.#backtrace",
                                        {member_tokens(backtrace->member)}));
    const Field* source = source_field(input_);
    if (!source) return append_provide_method(out, offer_backtrace);
    // A field that is both source and backtrace is only forwarded to; the empty stream makes
    // `#self_provide` vanish.
    if (source->member == backtrace->member) offer_backtrace = TokenStream();
    // The import brings `quorvex_provide` into scope for the forwarded call. The source is asked
    // before the struct offers its own backtrace, so the order matters to a request that keeps the
    // first value it is given.
    TokenStream body =
        quote("use ::quorvex::__private::QuorvexProvide as _; #source_provide #self_provide",
              {forward_to_source(*source), offer_backtrace});
    append_provide_method(out, body);
  }

  TokenStream forward_to_source(const Field& source) const {
    SpanId span = member_span(source.member);
    TokenStream member = member_tokens(source.member);
    return provide_from_source(tokens_, source, span,
                               quote_spanned(span, "&self.#source", {member}));
  }

  void append_display_impl_if_any(TokenStream& out) const {
    if (input_.attrs.transparent) {
      // The formatter is handed on unchanged, so width and precision reach the field. Position 0
      // matches `front()`: a generic `struct W<T>(T)` gets the bound `T: Display`.
      return append_display_impl(out,
                                 quote("::core::fmt::Display::fmt(&self.#only_field, __formatter)",
                                       {member_tokens(input_.fields.front().member)}),
                                 FieldTraits{{FieldPosition{0}, Trait::Display}});
    }
    if (!input_.attrs.display) return;
    const Display& display = *input_.attrs.display;
    TokenStream rendered;
    display.render(rendered);
    // `self` is a reference, so the pattern binds each field by reference. It binds them all,
    // though the message may use only some, hence `unused_variables`.
    TokenStream body = quote(
        "#use_as_display #[allow(unused_variables, deprecated)] let Self #pat = self; #display",
        {use_as_display(display.uses_as_display), fields_pat(input_.fields), rendered});
    append_display_impl(out, body, display.field_traits);
  }

  void append_display_impl(TokenStream& out, const TokenStream& body,
                           const FieldTraits& traits) const {
    // Collected apart from `error_bounds_`, for this impl alone: `{0:?}` on a field of type `T`
    // adds `T: Debug` here.
    InferredBounds display_bounds;
    insert_display_bounds(display_bounds, tokens_, input_.fields, traits);
    append_trait_impl(out, header_, quote("::core::fmt::Display"),
                      display_bounds.augment_where_clause(*input_.item),
                      quote("#[allow(clippy::used_underscore_binding)] "
                            "fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) "
                            "-> ::core::fmt::Result { #body }",
                            {body}));
  }

  void append_from_impl_if_any(TokenStream& out) const {
    const Field* from = from_field(input_);
    if (!from) return;
    // The from field and the backtrace get separate initializers, so a backtrace that is the from
    // field itself must not be passed, or the field would be initialized twice.
    append_from_impl(out, header_, tokens_, header_.ty, *from, distinct_backtrace_field(input_),
                     location_field(input_));
  }

  // Both references borrow from the caller's input, which must outlive this object.
  const Struct& input_;
  const TokenStream& tokens_;
  ImplHeader header_;
  // Filled by `expand()` and not cleared there, so an object is meant for one expansion.
  InferredBounds error_bounds_;
};

}  // namespace

TokenStream impl_struct(const Struct& input) {
  return StructExpansion(input).expand();
}

}  // namespace quorvex::derive
