// The model's builder: each field, variant and item read from its parsed declaration and its
// helper attributes, the enum's display shared with the variants that have none, and each display
// rewritten against the fields it names.
#include "derive/ast.h"

#include "derive/fmt.h"
#include "derive/generics.h"
#include "platform/parse/span_range.h"
#include "platform/text/keywords.h"

namespace quorvex::derive {

using platform::DeriveInput;
using platform::Error;
using platform::FieldPosition;
using platform::Ok;
using platform::SpanId;
using platform::Status;
using platform::TokenStream;
using platform::Vec;

// The model is built where it will stay, each node filled in by the step that reads it: a node
// returned by value through a Result would be copied at every step.
namespace {

// `span` is what positional members of the list are spanned at (see Member::span).
Status field_from_parsed(const TokenStream& tokens, FieldPosition position,
                         const platform::Field& field, const ParamsInScope& scope, SpanId span,
                         Field& out) {
  QV_CHECK(read_attributes(tokens, field.attrs, out.attrs));
  out.declaration = &field;
  out.member.tokens = &tokens;
  out.member.name_token = field.name;
  out.member.position = position;
  out.member.span = span;
  out.field_type = &field.type;
  out.mentions_type_param = scope.intersects(field.type);
  return Ok{};
}

Status fields_from_parsed(const TokenStream& tokens, const platform::Fields& declared,
                          const ParamsInScope& scope, SpanId span, Vec<Field>& out) {
  out.reserve(declared.fields.size());
  for (const platform::Field& field : declared.fields) {
    FieldPosition position{static_cast<uint32_t>(out.size())};
    QV_CHECK(field_from_parsed(tokens, position, field, scope, span, out.emplace_back()));
  }
  return Ok{};
}

Status variant_from_parsed(const TokenStream& tokens, const platform::Variant& variant,
                           const ParamsInScope& scope, SpanId enum_span, Variant& out) {
  out.declaration = &variant;
  out.name = variant.name;
  QV_CHECK(read_attributes(tokens, variant.attrs, out.attrs));
  SpanId span = out.attrs.span().value_or(enum_span);
  return fields_from_parsed(tokens, variant.fields, scope, span, out.fields);
}

// A variant without a display of its own gets a fresh copy of the enum's, rewritten against its
// own fields; one left without any display takes the enum's transparent attribute.
void inherit(Variant& variant, const Attrs& enum_attrs) {
  if (!variant.attrs.display) variant.attrs.display = enum_attrs.display;
  if (variant.attrs.display) {
    // Runs for the variant's own display as well as for an inherited copy, which is why
    // variant_from_parsed leaves the shorthand alone.
    expand_shorthand(*variant.attrs.display, variant.fields);
  } else if (!variant.attrs.transparent) {
    variant.attrs.transparent = enum_attrs.transparent;
  }
}

Status struct_from_parsed(const DeriveInput& item, Struct& out) {
  const TokenStream& tokens = *item.tokens;
  out.name = item.name;
  out.item = &item;
  QV_CHECK(read_attributes(tokens, item.attrs, out.attrs));
  ParamsInScope scope(item);
  SpanId span = out.attrs.span().value_or(platform::kCallSite);
  QV_CHECK(fields_from_parsed(tokens, item.fields, scope, span, out.fields));
  if (out.attrs.display) expand_shorthand(*out.attrs.display, out.fields);
  return Ok{};
}

Status enum_from_parsed(const DeriveInput& item, Enum& out) {
  const TokenStream& tokens = *item.tokens;
  out.name = item.name;
  out.item = &item;
  QV_CHECK(read_attributes(tokens, item.attrs, out.attrs));
  ParamsInScope scope(item);
  SpanId span = out.attrs.span().value_or(platform::kCallSite);
  out.variants.reserve(item.variants.size());
  for (const platform::Variant& declared : item.variants) {
    Variant& variant = out.variants.emplace_back();
    QV_CHECK(variant_from_parsed(tokens, declared, scope, span, variant));
    inherit(variant, out.attrs);
  }
  return Ok{};
}

}  // namespace

Status input_from_parsed(const DeriveInput& item, Input& out) {
  switch (item.body) {
    case DeriveInput::Body::Struct:
      return struct_from_parsed(item, out.as_struct());
    case DeriveInput::Body::Enum:
      return enum_from_parsed(item, out.become_enum());
    case DeriveInput::Body::Union:
      break;
  }
  return Error::over(platform::span_range(*item.tokens, item.range),
                     "union as errors are not supported");
}

}  // namespace quorvex::derive
