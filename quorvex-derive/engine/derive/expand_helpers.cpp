// The pieces both generators assemble: field patterns and bindings, the impl header, the `source`
// and `provide` methods, the bounds they need, and the implementations' outer shape.
#include "derive/expand_helpers.h"

#include "derive/span.h"
#include "platform/parse/span_range.h"
#include "platform/quote/quote.h"

namespace quorvex::derive {

using platform::DeriveInput;
using platform::quote;
using platform::quote_spanned;
using platform::SpanId;
using platform::TokenStream;
using platform::Type;

namespace {

// `name` where the field is bound under its own name, else `name: binding`.
void append_field_pattern(TokenStream& out, const Member& member) {
  if (member.is_named() && !binds_under_own_name(member.name(), member.raw())) {
    member.append_to(out);
    out.push_punct(':', platform::Spacing::Alone, platform::kCallSite);
  }
  append_field_binding(out, member);
}

void append_comma_separated_bindings(TokenStream& out, Fields fields) {
  for (const Field& field : fields) {
    if (&field != &fields.front())
      out.push_punct(',', platform::Spacing::Alone, platform::kCallSite);
    append_field_pattern(out, field.member);
  }
}

TokenStream captured_backtrace(const TokenStream& tokens, const Field& backtrace_field) {
  TokenStream member = member_tokens(backtrace_field.member);
  if (type_is_option(tokens, *backtrace_field.field_type)) {
    return quote("#member: ::core::option::Option::Some(std::backtrace::Backtrace::capture()),",
                 {member});
  }
  return quote("#member: ::core::convert::From::from(std::backtrace::Backtrace::capture()),",
               {member});
}

// `Self: Debug + Display` for an item with a type parameter: the error trait's supertraits, which
// the compiler cannot see hold for every instantiation otherwise.
void insert_self_bounds(InferredBounds& bounds, const DeriveInput& item) {
  if (!item.generics.has_type_params()) return;
  TokenStream self = quote("Self");
  bounds.insert(self, Trait::Debug);
  bounds.insert(self, Trait::Display);
}

// Expansions run to three to seven records per record of the item (the enums with most variants
// at the low end): a stream that grew from nothing by doubling would allocate some twenty times,
// twice the final size in all, where this allocates once or twice.
constexpr size_t kExpansionRecordsPerItemRecord = 4;

// From the field's `#[from]` to the end of its type.
platform::SpanRange from_field_range(const TokenStream& tokens, const Field& from_field) {
  return {platform::span_range(tokens, from_field.attrs.from->range).first,
          platform::span_range(tokens, from_field.field_type->range).last};
}

}  // namespace

TokenStream fields_pat(Fields fields) {
  TokenStream pat;
  append_fields_pat(pat, fields);
  return pat;
}

void append_fields_pat(TokenStream& out, Fields fields) {
  if (fields.empty()) return quote(out, "{}");
  auto bindings = [&](TokenStream& list) { append_comma_separated_bindings(list, fields); };
  quote(out, fields.front().member.is_named() ? "{#bindings}" : "(#bindings)",
        {platform::Fragment::written_by(bindings)});
}

TokenStream from_initializer(const TokenStream& tokens, const Field& from_field,
                             const Field* backtrace_field, const Field* location_field) {
  TokenStream some_source = type_is_option(tokens, *from_field.field_type)
                                ? quote("::core::option::Option::Some(source)")
                                : quote("source");
  TokenStream backtrace =
      backtrace_field ? captured_backtrace(tokens, *backtrace_field) : TokenStream();
  // Spanned at the field, where the compiler reports a type that only looks like a location.
  TokenStream location;
  if (location_field) {
    quote_spanned(location, member_span(location_field->member),
                  "#member: ::core::panic::Location::caller(),",
                  {member_tokens(location_field->member)});
  }
  return quote("{ #from_member: #some_source, #backtrace #location }",
               {member_tokens(from_field.member), some_source, backtrace, location});
}

TokenStream use_as_display(bool needed) {
  return needed ? quote("use ::quorvex::__private::AsDisplay as _;") : TokenStream();
}

TokenStream unoptional_type(const TokenStream& tokens, const Type& type) {
  const Type* inner = type_parameter_of_option(tokens, type);
  return type_tokens(tokens, inner ? *inner : type);
}

TokenStream field_binding(const Member& member) {
  TokenStream binding;
  append_field_binding(binding, member);
  return binding;
}

// A named field's binding is a name of the generated code, not a copy of the field's name: it
// must resolve where the uses of it that the derive writes do, which for a field declared in a
// macro's body and a message passed in by its caller is neither's own context. A struct pattern
// still matches it to the field, whose name is not hygienic.
void append_field_binding(TokenStream& out, const Member& member) {
  append_binding(out, member, member_span(member));
}

TokenStream member_tokens(const Member& member) {
  TokenStream out;
  member.append_to(out);
  return out;
}

TokenStream type_tokens(const TokenStream& tokens, const Type& type) {
  return platform::tokens_of(tokens, type.range);
}

ImplHeader impl_header(const DeriveInput& item) {
  ImplHeader header;
  header.ty.append_tree(*item.tokens, item.name);
  platform::append_impl_generics(header.impl_generics, item);
  platform::append_type_generics(header.ty_generics, item);
  platform::append_where_clause(header.where_clause, item);
  return header;
}

void append_source_method(TokenStream& out, platform::Fragment body) {
  quote(
      out,
      "fn source(&self) -> ::core::option::Option<&(dyn ::quorvex::__private::Error + 'static)> { "
      "use ::quorvex::__private::AsDynError as _; #body }",
      {body});
}

void append_provide_method(TokenStream& out, platform::Fragment body) {
  quote(out,
        "fn provide<'_request>(&'_request self, request: &mut ::core::error::Request<'_request>) "
        "{ #body }",
        {body});
}

TokenStream provide_from_source(const TokenStream& tokens, const Field& source, SpanId span,
                                const TokenStream& place) {
  // `request` is interpolated so that it keeps the call-site span inside the spanned template,
  // like the method's parameter it names.
  TokenStream request = quote("request");
  if (type_is_option(tokens, *source.field_type)) {
    return quote_spanned(span,
                         "if let ::core::option::Option::Some(source) = #place { "
                         "::quorvex::__private::Field(source).quorvex_provide(#request); }",
                         {place, request});
  }
  return quote_spanned(span, "::quorvex::__private::Field(#place).quorvex_provide(#request);",
                       {place, request});
}

TokenStream provide_backtrace(const TokenStream& tokens, const Field& backtrace,
                              const TokenStream& place) {
  SpanId span = member_span(backtrace.member);
  TokenStream request = quote("request");
  if (type_is_option(tokens, *backtrace.field_type)) {
    return quote_spanned(span,
                         "if let ::core::option::Option::Some(backtrace) = #place { "
                         "#request.provide_ref::<std::backtrace::Backtrace>(backtrace); }",
                         {place, request});
  }
  return quote_spanned(span, "#request.provide_ref::<std::backtrace::Backtrace>(#place);",
                       {request, place});
}

void insert_source_bound(InferredBounds& bounds, const TokenStream& tokens, const Attrs& attrs,
                         Fields fields) {
  if (attrs.transparent) {
    const Field& only = fields.front();
    if (only.mentions_type_param) {
      bounds.insert(type_tokens(tokens, *only.field_type), quote("::quorvex::__private::Error"));
    }
    return;
  }
  const Field* source = source_field(fields);
  if (source && source->mentions_type_param) {
    bounds.insert(unoptional_type(tokens, *source->field_type),
                  quote("::quorvex::__private::Error + 'static"));
  }
}

TokenStream some_source(const TokenStream& tokens, const Field& source,
                        const TokenStream& option_place, const TokenStream& place) {
  SpanId span = source_span(tokens, source);
  // Two templates rather than one with an empty `#asref`: a template is read at every call.
  if (!type_is_option(tokens, *source.field_type)) {
    return quote_spanned(
        span, "::core::option::Option::Some(::quorvex::__private::Field(#place).as_dyn_error())",
        {place});
  }
  TokenStream as_ref = quote_spanned(member_span(source.member), ".as_ref()?");
  return quote_spanned(
      span,
      "::core::option::Option::Some(::quorvex::__private::Field(#place #asref).as_dyn_error())",
      {option_place, as_ref});
}

void insert_display_bounds(InferredBounds& bounds, const TokenStream& tokens, Fields fields,
                           const FieldTraits& traits) {
  for (const auto& [position, bound] : traits) {
    const Field& field = fields[position.value];
    if (field.mentions_type_param) bounds.insert(type_tokens(tokens, *field.field_type), bound);
  }
}

TokenStream expansion_stream(const DeriveInput& item) {
  TokenStream out;
  out.reserve_more(kExpansionRecordsPerItemRecord * item.tokens->size());
  return out;
}

void append_trait_impl(TokenStream& out, const ImplHeader& header, const TokenStream& trait,
                       const TokenStream& where_clause, platform::Fragment body) {
  quote(out,
        "#[allow(unused_qualifications)] #[automatically_derived] "
        "impl #impl_generics #trait for #ty #ty_generics #where_clause { #body }",
        {header.impl_generics, trait, header.ty, header.ty_generics, where_clause, body});
}

void append_from_impl(TokenStream& out, const ImplHeader& header, const TokenStream& tokens,
                      const TokenStream& constructor, const Field& from_field,
                      const Field* backtrace_field, const Field* location_field) {
  TokenStream from_type = unoptional_type(tokens, *from_field.field_type);
  TokenStream initializer = from_initializer(tokens, from_field, backtrace_field, location_field);
  // `?` passes its own place through a `#[track_caller]` `from`, which `Location::caller()` reads.
  TokenStream track_caller = location_field ? quote("#[track_caller]") : TokenStream();
  // The compiler reports two conflicting implementations (E0119) over each one's span, from its
  // `impl` to the end of its body. With those at the `#[from]` field, a conflict that only the
  // compiler can see (two spellings of one type, two type parameters) points at the fields of
  // both conversions, not twice at the derive.
  platform::SpanRange field = from_field_range(tokens, from_field);
  quote(out, "#[allow(unused_qualifications)] #[automatically_derived]");
  quote_spanned(out, field.first, "impl");
  quote(out, "#impl_generics ::core::convert::From<#from> for #ty #ty_generics #where_clause",
        {header.impl_generics, from_type, header.ty, header.ty_generics, header.where_clause});
  SpanId last = platform::located_at(field.last);
  size_t body = out.open_group(platform::Delimiter::Brace, last, last, last);
  quote(out,
        "#[allow(deprecated)] #track_caller fn from(source: #from) -> Self { "
        "#constructor #initializer }",
        {track_caller, from_type, constructor, initializer});
  out.close_group(body);
}

void append_error_impl(TokenStream& out, const ImplHeader& header, const DeriveInput& item,
                       InferredBounds& error_bounds, platform::Fragment methods) {
  insert_self_bounds(error_bounds, item);
  append_trait_impl(out, header, quote("::quorvex::__private::Error"),
                    error_bounds.augment_where_clause(item), methods);
}

}  // namespace quorvex::derive
