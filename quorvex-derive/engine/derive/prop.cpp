// The field-role queries over a field list, the struct, variant and enum forms built on them, and
// the type tests they use, which read a type's last path segment as written.
#include "derive/prop.h"

#include "derive/span.h"

namespace quorvex::derive {

using platform::Attribute;
using platform::SpanId;
using platform::TokenIndex;
using platform::TokenStream;
using platform::Type;

namespace {

// Finds which field of a struct or variant plays each role: `from`, source, backtrace or location.
// The queries scan the field list in order through first_field and give the first match, or null
// when no field fits. Source and backtrace scan for an attribute first, and fall back to the
// field's name or type only when no field is marked. The struct and variant overloads forward to
// the list queries, and the enum predicates combine results over the variants. Types are judged by
// their tokens alone, so an alias is not seen through.
template <class Predicate>
const Field* first_field(Fields fields, Predicate predicate) {
  for (const Field& field : fields) {
    if (predicate(field)) return &field;
  }
  return nullptr;
}

// The span of the single identifier that names a helper attribute.
SpanId attribute_name_span(const TokenStream& tokens, const Attribute& attribute) {
  // The path must have a segment, as the first is taken unchecked.
  return tokens[attribute.path.segments.front().ident].span;
}

// The last segment of a path type, or null for any other type.
const platform::PathSegment* last_segment(const Type& type) {
  if (type.kind != Type::Kind::Path || type.path.segments.empty()) return nullptr;
  return &type.path.segments.back();
}

// Whether the lifetime whose `'` is at `apostrophe` is `'static`.
bool is_static_lifetime(const TokenStream& tokens, TokenIndex apostrophe) {
  // A lifetime is two tokens, the `'` and then its name, so the name sits one past the apostrophe.
  return tokens[apostrophe.value + 1].is_ident("static");
}

}  // namespace

const Field* from_field(Fields fields) {
  return first_field(fields, [](const Field& field) { return field.attrs.from != nullptr; });
}

const Field* source_field(Fields fields) {
  // A marked field beats one that is merely named `source`: given `source` and `#[from] cause`,
  // the result is `cause`. Of several marked fields the first in the list wins, whichever of the
  // two attributes it has.
  if (const Field* marked = first_field(fields, [](const Field& field) {
        return field.attrs.from != nullptr || field.attrs.source != nullptr;
      })) {
    return marked;
  }
  return first_field(fields, [](const Field& field) {
    // A raw `r#source` does not match by name and takes the role only through an attribute.
    return field.member.is_named() && !field.member.raw() && field.member.name() == "source";
  });
}

const Field* backtrace_field(const TokenStream& tokens, Fields fields) {
  // The attribute wins even over an earlier field whose type is `Backtrace`.
  if (const Field* marked = first_field(
          fields, [](const Field& field) { return field.attrs.backtrace != nullptr; })) {
    return marked;
  }
  return first_field(fields, [&](const Field& field) { return is_backtrace(tokens, field); });
}

// Null means either that there is no backtrace field or that the `from` field is also the
// backtrace field. The two are compared by member and not by address, so both must come from the
// same field list: position 0 of two different variants would compare equal.
const Field* distinct_backtrace_field(const Field* backtrace_field, const Field* from_field) {
  if (backtrace_field && from_field && from_field->member == backtrace_field->member) {
    return nullptr;
  }
  return backtrace_field;
}

const Field* location_field(const TokenStream& tokens, Fields fields) {
  return first_field(fields, [&](const Field& field) { return is_location(tokens, field); });
}

bool type_is_backtrace(const TokenStream& tokens, const Type& type) {
  using platform::PathSegment;
  const PathSegment* last = last_segment(type);
  if (!last) return false;
  // `Backtrace` and `Backtrace<>` both pass, under whatever path prefix; `Backtrace<T>` does not.
  bool no_arguments =
      last->arguments == PathSegment::Arguments::None ||
      (last->arguments == PathSegment::Arguments::AngleBracketed && last->args.empty());
  return no_arguments && tokens[last->ident].is_ident("Backtrace");
}

// Takes off one layer only: `Option<Option<T>>` gives `Option<T>`. A single argument that is not a
// type, such as a lifetime, gives null.
const Type* type_parameter_of_option(const TokenStream& tokens, const Type& type) {
  using platform::GenericArgument;
  using platform::PathSegment;
  const PathSegment* last = last_segment(type);
  if (!last || !tokens[last->ident].is_ident("Option")) return nullptr;
  if (last->arguments != PathSegment::Arguments::AngleBracketed || last->args.size() != 1) {
    return nullptr;
  }
  const GenericArgument& argument = last->args.front();
  return argument.kind == GenericArgument::Kind::Type ? argument.type() : nullptr;
}

bool type_is_option(const TokenStream& tokens, const Type& type) {
  return type_parameter_of_option(tokens, type) != nullptr;
}

bool is_backtrace(const TokenStream& tokens, const Field& field) {
  return type_is_backtrace(tokens, *field.field_type);
}

bool type_is_location(const TokenStream& tokens, const Type& type) {
  using platform::GenericArgument;
  if (type.kind != Type::Kind::Reference || !type.lifetime || type.elems.empty()) return false;
  const Type& referent = type.elems.front();
  // `&'static mut` has a token between the lifetime's name and the referent.
  bool shared = referent.range.begin.value == type.lifetime->value + 2;
  // With the apostrophe at token 5, `static` is token 6 and a shared referent begins at 7; a `mut`
  // would push it to 8 and fail the test.
  if (!shared || !is_static_lifetime(tokens, *type.lifetime)) return false;
  const platform::PathSegment* last = last_segment(referent);
  if (!last || !tokens[last->ident].is_ident("Location") || last->args.size() != 1) return false;
  const GenericArgument& argument = last->args.front();
  // The argument's range begins at its apostrophe. `Location<'static>` passes, while
  // `Location<'a>` and a bare `Location` do not.
  return argument.kind == GenericArgument::Kind::Lifetime &&
         is_static_lifetime(tokens, argument.range.begin);
}

bool is_location(const TokenStream& tokens, const Field& field) {
  // A `from` or `backtrace` attribute rules the field out even when its type fits; a `source`
  // attribute does not.
  return !field.attrs.from && !field.attrs.backtrace && type_is_location(tokens, *field.field_type);
}

SpanId source_span(const TokenStream& tokens, const Field& field) {
  // When a field has both attributes, the span is that of `source`. The member's own span serves a
  // field with neither, such as one chosen by its name.
  if (field.attrs.source) return attribute_name_span(tokens, *field.attrs.source);
  if (field.attrs.from) return attribute_name_span(tokens, *field.attrs.from);
  return member_span(field.member);
}

const Field* from_field(const Struct& input) {
  return from_field(input.fields);
}
const Field* source_field(const Struct& input) {
  return source_field(input.fields);
}
const Field* backtrace_field(const Struct& input) {
  return backtrace_field(*input.item->tokens, input.fields);
}
const Field* distinct_backtrace_field(const Struct& input) {
  return distinct_backtrace_field(backtrace_field(input), from_field(input));
}
const Field* location_field(const Struct& input) {
  return location_field(*input.item->tokens, input.fields);
}

const Field* from_field(const Variant& variant) {
  return from_field(variant.fields);
}
const Field* source_field(const Variant& variant) {
  return source_field(variant.fields);
}
// `tokens` must be the stream of the item that holds the variant, because the types refer to their
// identifiers by index into it.
const Field* backtrace_field(const TokenStream& tokens, const Variant& variant) {
  return backtrace_field(tokens, variant.fields);
}
const Field* distinct_backtrace_field(const TokenStream& tokens, const Variant& variant) {
  return distinct_backtrace_field(backtrace_field(tokens, variant), from_field(variant));
}
const Field* location_field(const TokenStream& tokens, const Variant& variant) {
  return location_field(tokens, variant.fields);
}

bool has_source(const Enum& input) {
  for (const Variant& variant : input.variants) {
    // A transparent variant counts whatever its fields are.
    if (variant.attrs.transparent || source_field(variant)) return true;
  }
  return false;
}

bool has_display(const Enum& input) {
  if (input.attrs.display || input.attrs.transparent) return true;
  // Starting from true makes an enum without variants count as having a display.
  bool all_transparent = true;
  for (const Variant& variant : input.variants) {
    if (variant.attrs.display) return true;
    // A variant that is not transparent does not end the loop, since a later one may still carry a
    // display attribute, and one such variant is enough.
    all_transparent = all_transparent && variant.attrs.transparent;
  }
  return all_transparent;
}

bool has_backtrace(const Enum& input) {
  for (const Variant& variant : input.variants) {
    if (backtrace_field(*input.item->tokens, variant) != nullptr) return true;
  }
  return false;
}

}  // namespace quorvex::derive
