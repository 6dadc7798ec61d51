// The rules the model must obey, each a `check_` function for one rule, listed in the order they
// are met in `validate`, and the spans their diagnostics are reported over.
#include "derive/valid.h"

#include "derive/prop.h"
#include "platform/parse/span_range.h"
#include "platform/quote/printer.h"
#include "platform/text/text_index.h"

namespace quorvex::derive {

using platform::Attribute;
using platform::Error;
using platform::Ok;
using platform::Opt;
using platform::Status;
using platform::Str;
using platform::TokenIndex;
using platform::TokenStream;
using platform::Type;

namespace {

// The parts of the item that diagnostics point at, each from its first to its last token.
class Spans {
 public:
  explicit Spans(const TokenStream& tokens) : tokens_(tokens) {}

  const TokenStream& tokens() const { return tokens_; }
  Error at_attribute(const Attribute& attribute, Str message) const {
    return over(attribute.range, message);
  }
  Error at_variant(const Variant& variant, Str message) const {
    return over(variant.declaration->range, message);
  }
  Error at_field(const Field& field, Str message) const {
    return over(field.declaration->range, message);
  }
  Error at_type(const Field& field, Str message) const {
    return over(field.field_type->range, message);
  }

 private:
  Error over(platform::TokenRange range, Str message) const {
    return Error::over(platform::span_range(tokens_, range), message);
  }

  // Held by reference, so the item's token stream must outlive this object.
  const TokenStream& tokens_;
};

bool same_member(const Field& one, const Field& two) {
  return one.member == two.member;
}

// A lifetime is two tokens, the apostrophe and then its identifier, so the name is read one past
// the given index. The index must be that of the apostrophe.
bool is_non_static_lifetime(const TokenStream& tokens, TokenIndex apostrophe) {
  return !tokens[apostrophe.value + 1].is_ident("static");
}

// Looks at a reference's lifetime and at the arguments of a path's last segment only: trait
// objects and tuples are left to the compiler, so `Box<dyn Error + 'a>` passes here. Recursion is
// bounded by the parser's nesting limit on types.
bool contains_non_static_lifetime(const TokenStream& tokens, const Type& type) {
  using Kind = platform::GenericArgument::Kind;
  // A reference with no written lifetime, such as `&str`, counts as having none and passes. The
  // type behind the reference is not examined.
  if (type.kind == Type::Kind::Reference) {
    return type.lifetime && is_non_static_lifetime(tokens, *type.lifetime);
  }
  if (type.kind != Type::Kind::Path || type.path.segments.empty()) return false;
  // For `Vec<&'a str>` the one argument is a type, so the call recurses, meets the reference and
  // returns true for `'a`.
  for (const platform::GenericArgument& arg : type.path.segments.back().args) {
    if (arg.kind == Kind::Lifetime && is_non_static_lifetime(tokens, arg.range.begin)) return true;
    if (arg.kind == Kind::Type && contains_non_static_lifetime(tokens, *arg.type())) return true;
  }
  return false;
}

// A struct, or one variant of an enum: fields under attributes of their own.
struct Body {
  const Attrs& attrs;
  Fields fields;
  const Variant* variant;  // Null for a struct.

  static Body of(const Struct& input) { return {input.attrs, input.fields, nullptr}; }
  static Body of(const Variant& variant) { return {variant.attrs, variant.fields, &variant}; }
};

// Where `slot`'s attribute stands in kFieldAttributes, found when the engine is compiled.
constexpr size_t field_attribute_index(const Attribute* Attrs::*slot) {
  size_t index = 0;
  while (kFieldAttributes[index].slot != slot) ++index;
  return index;
}
constexpr size_t kFrom = field_attribute_index(&Attrs::from);
constexpr size_t kSource = field_attribute_index(&Attrs::source);
constexpr size_t kBacktrace = field_attribute_index(&Attrs::backtrace);

// The first field of a body seen with each field attribute.
struct MarkedFields {
  const Field* first_with[kFieldAttributeCount] = {};  // In kFieldAttributes' order.
  bool has_backtrace = false;                          // Some field's type is a backtrace.
  bool has_location = false;                           // Some field is a location (prop.h).
};

// ---- The checks, each one rule ----------------------------------------------------------------

// `#[from]`, `#[source]` and `#[backtrace]` belong on a field, not on the item or a variant.
Status check_no_field_attributes(const Spans& spans, const Attrs& attrs) {
  for (const FieldAttribute& helper : kFieldAttributes) {
    if (const Attribute* attribute = attrs.*helper.slot) {
      return spans.at_attribute(*attribute, helper.misplaced);
    }
  }
  return Ok{};
}

Status check_not_display_and_transparent(const Spans& spans, const Attrs& attrs) {
  if (attrs.display && attrs.transparent) {
    return spans.at_attribute(*attrs.display->attribute,
                              "cannot have both #[error(transparent)] and a display attribute");
  }
  return Ok{};
}

Status check_transparent_has_one_field(const Spans& spans, const Body& body) {
  if (!body.attrs.transparent || body.fields.size() == 1) return Ok{};
  Str message = "#[error(transparent)] requires exactly one field";
  if (body.variant) return spans.at_variant(*body.variant, message);
  return spans.at_attribute(*body.attrs.transparent->attribute, message);
}

Status check_transparent_has_no_source(const Spans& spans, const Body& body) {
  if (!body.attrs.transparent) return Ok{};
  for (const Field& field : body.fields) {
    if (!field.attrs.source) continue;
    return spans.at_attribute(*field.attrs.source,
                              body.variant ? "transparent variant can't contain #[source]"
                                           : "transparent error struct can't contain #[source]");
  }
  return Ok{};
}

Status mark_field(const Spans& spans, const Field& field, MarkedFields& marked) {
  for (size_t i = 0; i < kFieldAttributeCount; ++i) {
    const Attribute* attribute = field.attrs.*kFieldAttributes[i].slot;
    if (!attribute) continue;
    if (marked.first_with[i]) {
      return spans.at_attribute(*attribute, kFieldAttributes[i].duplicate);
    }
    marked.first_with[i] = &field;
  }
  if (field.attrs.transparent) {
    return spans.at_attribute(
        *field.attrs.transparent->attribute,
        "#[error(transparent)] needs to go outside the enum or struct, not on an individual field");
  }
  if (is_backtrace(spans.tokens(), field)) marked.has_backtrace = true;
  if (is_location(spans.tokens(), field)) marked.has_location = true;
  return Ok{};
}

// Each field attribute on one field of a body at most, and `#[error(transparent)]` on none, field
// by field: the first field at fault is the one reported. Marks the fields for the checks after.
Status check_field_attributes(const Spans& spans, Fields fields, MarkedFields& marked) {
  for (const Field& field : fields) QV_CHECK(mark_field(spans, field, marked));
  return Ok{};
}

Status check_from_is_the_source(const Spans& spans, const MarkedFields& marked) {
  const Field* from = marked.first_with[kFrom];
  const Field* source = marked.first_with[kSource];
  if (from && source && !same_member(*from, *source)) {
    return spans.at_attribute(*from->attrs.from,
                              "#[from] is only supported on the source field, not any other field");
  }
  return Ok{};
}

// How many fields a `From` conversion tolerates: the source, a backtrace it can capture, and a
// location it can fill with its caller's.
size_t max_fields_for_from(const MarkedFields& marked) {
  size_t location = marked.has_location ? 1 : 0;
  const Field* backtrace = marked.first_with[kBacktrace];
  if (backtrace) return location + (same_member(*backtrace, *marked.first_with[kFrom]) ? 1 : 2);
  return location + (marked.has_backtrace ? 2 : 1);
}

Status check_from_has_no_other_fields(const Spans& spans, Fields fields,
                                      const MarkedFields& marked) {
  const Field* from = marked.first_with[kFrom];
  if (from && fields.size() > max_fields_for_from(marked)) {
    return spans.at_attribute(*from->attrs.from,
                              "deriving From requires no fields other than source and backtrace");
  }
  return Ok{};
}

// The source, or the from field that is the source without saying so.
Status check_source_is_static(const Spans& spans, const MarkedFields& marked) {
  const Field* source = marked.first_with[kSource];
  if (!source) source = marked.first_with[kFrom];
  if (source && contains_non_static_lifetime(spans.tokens(), *source->field_type)) {
    return spans.at_type(*source,
                         "non-static lifetimes are not allowed in the source of an error, because "
                         "std::error::Error requires the source is dyn Error + 'static");
  }
  return Ok{};
}

Status check_no_display_on_fields(const Spans& spans, Fields fields) {
  for (const Field& field : fields) {
    if (!field.attrs.display) continue;
    return spans.at_attribute(*field.attrs.display->attribute,
                              "not expected here; the #[error(...)] attribute belongs on top of a "
                              "struct or an enum variant");
  }
  return Ok{};
}

// Once the enum derives Display, each variant needs a message of its own or to be transparent.
Status check_variant_has_display(const Spans& spans, const Variant& variant, bool derives_display) {
  if (derives_display && !variant.attrs.display && !variant.attrs.transparent) {
    return spans.at_variant(variant, "missing #[error(\"...\")] display attribute");
  }
  return Ok{};
}

bool has_field(Fields fields, const FieldReference& reference) {
  for (const Field& field : fields) {
    const Member& member = field.member;
    if (reference.name.empty()) {
      if (!member.is_named() && member.position.value == reference.position) return true;
    } else if (member.is_named()) {
      bool raw = reference.name.starts_with("r#");
      Str name = raw ? reference.name.substr(2) : reference.name;
      if (member.raw() == raw && member.name() == name) return true;
    }
  }
  return false;
}

// `variant NAME has no field REFERENCE, which the enum's #[error("...")] names`.
Str missing_field_message(const TokenStream& tokens, const Variant& variant,
                          const FieldReference& reference) {
  platform::TextBuffer message;
  message += "variant `";
  if (tokens[variant.name].raw()) message += "r#";
  message += tokens[variant.name].text;
  message += "` has no field `";
  if (reference.name.empty()) {
    message.append_decimal(reference.position);
  } else {
    message += reference.name;
  }
  message += "`, which the enum's #[error(\"...\")] names";
  return message.text();
}

// A variant that shares the enum's message must have what the message refers to: a field that
// another variant has and this one lacks is this variant's mistake, not the message's.
Status check_shared_message_fields(const Spans& spans, const Enum& input, const Variant& variant) {
  const Opt<Display>& shared = input.attrs.display;
  const Opt<Display>& display = variant.attrs.display;
  if (!shared || !display || display->attribute != shared->attribute) return Ok{};
  for (const FieldReference& reference : display->missing_fields) {
    for (const Variant& other : input.variants) {
      if (has_field(other.fields, reference)) {
        return spans.at_variant(variant, missing_field_message(spans.tokens(), variant, reference));
      }
    }
  }
  return Ok{};
}

// Two `From` implementations for one type would conflict; types are compared as written.
Status check_distinct_from_types(const Spans& spans, const Enum& input) {
  platform::TextIndex seen;
  for (const Variant& variant : input.variants) {
    const Field* from = from_field(variant);
    if (!from) continue;
    platform::TokenRange range = from->field_type->range;
    // Set by the insertion; it stays false when an earlier variant already had the same text.
    bool added = false;
    seen.insert(platform::to_string(spans.tokens(), range.begin.value, range.end.value), added);
    if (!added) {
      return spans.at_field(*from,
                            "cannot derive From because another variant has the same source type");
    }
  }
  return Ok{};
}

}  // namespace

// Every rule, in the order the user meets them: the first one broken is the diagnostic, so this
// order is behaviour. A struct is one body of fields; an enum's own attributes come first, then
// each variant as a body in turn, then the variants together.
Status validate(const Input& input) {
  const Enum* enumeration = input.is_enum() ? &input.as_enum() : nullptr;
  Spans spans(enumeration ? *enumeration->item->tokens : *input.as_struct().item->tokens);
  if (enumeration) {
    QV_CHECK(check_no_field_attributes(spans, enumeration->attrs));
    QV_CHECK(check_not_display_and_transparent(spans, enumeration->attrs));
  }
  bool derives_display = enumeration && has_display(*enumeration);
  size_t bodies = enumeration ? enumeration->variants.size() : 1;
  for (size_t i = 0; i < bodies; ++i) {
    Body body = enumeration ? Body::of(enumeration->variants[i]) : Body::of(input.as_struct());
    QV_CHECK(check_no_field_attributes(spans, body.attrs));
    QV_CHECK(check_not_display_and_transparent(spans, body.attrs));
    QV_CHECK(check_transparent_has_one_field(spans, body));
    QV_CHECK(check_transparent_has_no_source(spans, body));
    MarkedFields marked;
    QV_CHECK(check_field_attributes(spans, body.fields, marked));
    QV_CHECK(check_from_is_the_source(spans, marked));
    QV_CHECK(check_from_has_no_other_fields(spans, body.fields, marked));
    QV_CHECK(check_source_is_static(spans, marked));
    QV_CHECK(check_no_display_on_fields(spans, body.fields));
    if (body.variant) {
      QV_CHECK(check_variant_has_display(spans, *body.variant, derives_display));
      QV_CHECK(check_shared_message_fields(spans, *enumeration, *body.variant));
    }
  }
  if (enumeration) QV_CHECK(check_distinct_from_types(spans, *enumeration));
  return Ok{};
}

}  // namespace quorvex::derive
