// The checks on the model, each a small function that returns at the first rule broken, and the
// spans their diagnostics are reported over.
#include "derive/valid.h"

#include "derive/prop.h"
#include "platform/parse/span_range.h"
#include "platform/quote/printer.h"
#include "platform/text/text_index.h"

namespace quorvex::derive {
namespace {

using platform::Error;
using platform::Ok;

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

  const TokenStream& tokens_;
};

bool same_member(const Field& one, const Field& two) {
  return one.member == two.member;
}

bool is_non_static_lifetime(const TokenStream& tokens, TokenIndex apostrophe) {
  return !tokens[apostrophe.value + 1].is_ident("static");
}

// Looks at a reference's lifetime and at the arguments of a path's last segment only: trait
// objects and tuples are left to the compiler, so `Box<dyn Error + 'a>` passes here. Recursion is
// bounded by the parser's nesting limit on types.
bool contains_non_static_lifetime(const TokenStream& tokens, const Type& type) {
  using Kind = platform::GenericArgument::Kind;
  if (type.kind == Type::Kind::Reference) {
    return type.lifetime && is_non_static_lifetime(tokens, *type.lifetime);
  }
  if (type.kind != Type::Kind::Path || type.path.segments.empty()) return false;
  for (const platform::GenericArgument& arg : type.path.segments.back().args) {
    if (arg.kind == Kind::Lifetime && is_non_static_lifetime(tokens, arg.range.begin)) return true;
    if (arg.kind == Kind::Type && contains_non_static_lifetime(tokens, *arg.type())) return true;
  }
  return false;
}

Status check_non_field_attrs(const Spans& spans, const Attrs& attrs) {
  for (const FieldAttribute& helper : kFieldAttributes) {
    if (const Attribute* attribute = attrs.*helper.slot) {
      return spans.at_attribute(*attribute, helper.misplaced);
    }
  }
  if (attrs.display && attrs.transparent) {
    return spans.at_attribute(*attrs.display->attribute,
                              "cannot have both #[error(transparent)] and a display attribute");
  }
  return Ok{};
}

const Field* first_with_source_attribute(Fields fields) {
  for (const Field& field : fields) {
    if (field.attrs.source) return &field;
  }
  return nullptr;
}

// The first field of a list seen with each field attribute.
struct MarkedFields {
  const Field* first[kFieldAttributeCount] = {};  // In kFieldAttributes' order.
  bool has_backtrace = false;                     // Some field's type is a backtrace.
  bool has_location = false;                      // Some field is a location (prop.h).

  const Field* with(const Attribute* Attrs::*slot) const {
    for (size_t i = 0; i < kFieldAttributeCount; ++i) {
      if (kFieldAttributes[i].slot == slot) return first[i];
    }
    return nullptr;
  }
};

Status mark_field(const Spans& spans, const Field& field, MarkedFields& marked) {
  for (size_t i = 0; i < kFieldAttributeCount; ++i) {
    const Attribute* attribute = field.attrs.*kFieldAttributes[i].slot;
    if (!attribute) continue;
    if (marked.first[i]) return spans.at_attribute(*attribute, kFieldAttributes[i].duplicate);
    marked.first[i] = &field;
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

// How many fields a `From` conversion tolerates: the source, a backtrace it can capture, and a
// location it can fill with its caller's.
size_t max_fields_for_from(const MarkedFields& marked) {
  size_t location = marked.has_location ? 1 : 0;
  const Field* backtrace = marked.with(&Attrs::backtrace);
  if (backtrace) return location + (same_member(*backtrace, *marked.with(&Attrs::from)) ? 1 : 2);
  return location + (marked.has_backtrace ? 2 : 1);
}

Status check_field_attrs(const Spans& spans, Fields fields) {
  MarkedFields marked;
  for (const Field& field : fields) QV_CHECK(mark_field(spans, field, marked));
  const Field* from = marked.with(&Attrs::from);
  const Field* source = marked.with(&Attrs::source);
  if (from && source && !same_member(*from, *source)) {
    return spans.at_attribute(*from->attrs.from,
                              "#[from] is only supported on the source field, not any other field");
  }
  if (from && fields.size() > max_fields_for_from(marked)) {
    return spans.at_attribute(*from->attrs.from,
                              "deriving From requires no fields other than source and backtrace");
  }
  if (!source) source = from;
  if (source && contains_non_static_lifetime(spans.tokens(), *source->field_type)) {
    return spans.at_type(*source,
                         "non-static lifetimes are not allowed in the source of an error, because "
                         "std::error::Error requires the source is dyn Error + 'static");
  }
  return Ok{};
}

Status validate_field(const Spans& spans, const Field& field) {
  if (field.attrs.display) {
    return spans.at_attribute(*field.attrs.display->attribute,
                              "not expected here; the #[error(...)] attribute belongs on top of a "
                              "struct or an enum variant");
  }
  return Ok{};
}

Status check_fields(const Spans& spans, Fields fields) {
  QV_CHECK(check_field_attrs(spans, fields));
  for (const Field& field : fields) QV_CHECK(validate_field(spans, field));
  return Ok{};
}

Status validate_struct(const Struct& input) {
  Spans spans(*input.item->tokens);
  QV_CHECK(check_non_field_attrs(spans, input.attrs));
  if (input.attrs.transparent) {
    if (input.fields.size() != 1) {
      return spans.at_attribute(*input.attrs.transparent->attribute,
                                "#[error(transparent)] requires exactly one field");
    }
    if (const Field* marked = first_with_source_attribute(input.fields)) {
      return spans.at_attribute(*marked->attrs.source,
                                "transparent error struct can't contain #[source]");
    }
  }
  return check_fields(spans, input.fields);
}

Status validate_variant(const Spans& spans, const Variant& variant) {
  QV_CHECK(check_non_field_attrs(spans, variant.attrs));
  if (variant.attrs.transparent) {
    if (variant.fields.size() != 1) {
      return spans.at_variant(variant, "#[error(transparent)] requires exactly one field");
    }
    if (const Field* marked = first_with_source_attribute(variant.fields)) {
      return spans.at_attribute(*marked->attrs.source,
                                "transparent variant can't contain #[source]");
    }
  }
  return check_fields(spans, variant.fields);
}

// Two `From` implementations for one type would conflict; types are compared as written.
Status check_distinct_from_types(const Spans& spans, const Enum& input) {
  platform::TextIndex seen;
  for (const Variant& variant : input.variants) {
    const Field* from = from_field(variant);
    if (!from) continue;
    platform::TokenRange range = from->field_type->range;
    bool added = false;
    seen.insert(platform::to_string(spans.tokens(), range.begin.value, range.end.value), added);
    if (!added) {
      return spans.at_field(*from,
                            "cannot derive From because another variant has the same source type");
    }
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

Status validate_enum(const Enum& input) {
  Spans spans(*input.item->tokens);
  QV_CHECK(check_non_field_attrs(spans, input.attrs));
  bool display_derived = has_display(input);
  for (const Variant& variant : input.variants) {
    QV_CHECK(validate_variant(spans, variant));
    if (display_derived && !variant.attrs.display && !variant.attrs.transparent) {
      return spans.at_variant(variant, "missing #[error(\"...\")] display attribute");
    }
    QV_CHECK(check_shared_message_fields(spans, input, variant));
  }
  return check_distinct_from_types(spans, input);
}

}  // namespace

Status validate(const Input& input) {
  if (input.is_enum()) return validate_enum(input.as_enum());
  return validate_struct(input.as_struct());
}

}  // namespace quorvex::derive
