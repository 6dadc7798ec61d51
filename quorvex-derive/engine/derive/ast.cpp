/*
 * Turns a parsed item into the model of a struct or an enum. Each builder reads the item's
 * attributes first, then its fields or variants, and rewrites the message shorthand only once the
 * fields it refers to are built. Spans pass downward: an item's display or transparent attribute
 * gives the span for its members, with the call site as fallback, and a variant without such an
 * attribute uses the enum's span.
 */
#include "derive/ast.h"

#include "derive/fmt.h"
#include "derive/generics.h"
#include "platform/keywords.h"
#include "platform/move.h"
#include "platform/span_range.h"

namespace quorvex::derive {

using platform::Error;

namespace {

// `span` is what positional members of the list are spanned at (see Member::span).
Result<Field> field_from_parsed(const TokenStream& tokens, FieldPosition position,
                                const platform::Field& field, const ParamsInScope& scope,
                                SpanId span) {
  QV_TRY(Attrs attrs, get(tokens, field.attrs));
  Member member;
  member.tokens = &tokens;
  member.name_token = field.name;
  member.position = position;
  member.span = span;
  return Field{&field, move(attrs), member, &field.type, scope.intersects(field.type)};
}

Result<Vec<Field>> fields_from_parsed(const TokenStream& tokens, const platform::Fields& declared,
                                      const ParamsInScope& scope, SpanId span) {
  Vec<Field> fields;
  fields.reserve(declared.fields.size());
  for (const platform::Field& field : declared.fields) {
    // The count of fields built so far is the declaration index, so the third field gets position
    // 2.
    FieldPosition position{static_cast<uint32_t>(fields.size())};
    QV_TRY(Field built, field_from_parsed(tokens, position, field, scope, span));
    fields.push_back(move(built));
  }
  return fields;
}

Result<Variant> variant_from_parsed(const TokenStream& tokens, const platform::Variant& variant,
                                    const ParamsInScope& scope, SpanId enum_span) {
  QV_TRY(Attrs attrs, get(tokens, variant.attrs));
  // Taken before inherit runs, so only the variant's own attributes can replace the enum's span
  // here.
  SpanId span = attrs.span().value_or(enum_span);
  QV_TRY(Vec<Field> fields, fields_from_parsed(tokens, variant.fields, scope, span));
  return Variant{&variant, move(attrs), variant.name, move(fields)};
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

Result<Struct> struct_from_parsed(const DeriveInput& item) {
  const TokenStream& tokens = *item.tokens;
  QV_TRY(Attrs attrs, get(tokens, item.attrs));
  ParamsInScope scope(item);
  SpanId span = attrs.span().value_or(platform::kCallSite);
  QV_TRY(Vec<Field> fields, fields_from_parsed(tokens, item.fields, scope, span));
  // Must come before the return below, which moves both the attributes and the fields away.
  if (attrs.display) expand_shorthand(*attrs.display, fields);
  return Struct{move(attrs), item.name, &item, move(fields)};
}

Result<Enum> enum_from_parsed(const DeriveInput& item) {
  const TokenStream& tokens = *item.tokens;
  QV_TRY(Attrs attrs, get(tokens, item.attrs));
  ParamsInScope scope(item);
  SpanId span = attrs.span().value_or(platform::kCallSite);
  Vec<Variant> variants;
  variants.reserve(item.variants.size());
  for (const platform::Variant& declared : item.variants) {
    QV_TRY(Variant variant, variant_from_parsed(tokens, declared, scope, span));
    // Needs the variant's finished fields, and must run before the enum's attributes are moved
    // into the result. The enum's own display keeps its shorthand, since an enum has no fields to
    // resolve it against.
    inherit(variant, attrs);
    variants.push_back(move(variant));
  }
  return Enum{move(attrs), item.name, &item, move(variants)};
}

}  // namespace

// A union leaves the switch without its attributes being read, so a malformed helper attribute on
// it goes unreported and the error covers the whole item.
Result<Input> input_from_parsed(const DeriveInput& item) {
  switch (item.body) {
    case DeriveInput::Body::Struct: {
      QV_TRY(Struct built, struct_from_parsed(item));
      return Input(move(built));
    }
    case DeriveInput::Body::Enum: {
      QV_TRY(Enum built, enum_from_parsed(item));
      return Input(move(built));
    }
    case DeriveInput::Body::Union:
      break;
  }
  return Error::over(platform::span_range(*item.tokens, item.range),
                     "union as errors are not supported");
}

}  // namespace quorvex::derive
