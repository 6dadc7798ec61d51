// The input model: the derive's own view of the item, built once per invocation from the parsed
// item, which it borrows from (declarations, types, attributes) and which outlives it.
#pragma once

#include <cstdint>

#include "derive/attr.h"
#include "platform/assert.h"
#include "platform/move.h"
#include "platform/result.h"
#include "platform/syntax.h"

namespace quorvex::derive {

using platform::DeriveInput;
using platform::Type;

// How generated code names a field: by name (an identifier token of the item) or by position.
struct Member {
  // Named: the index of the name's identifier token in the item's stream.
  platform::Opt<uint32_t> name_token;
  uint32_t index = 0;  // Positional: the position.
  // Positional: one span shared by the whole list, so that every `self.N` points where the user
  // wrote the message: the node's display literal, else its `transparent` keyword, else (for a
  // variant) the enum's, else the call site.
  SpanId span = platform::kCallSite;
  const TokenStream* tokens = nullptr;

  bool is_named() const { return name_token.has_value(); }
  // Named only: the identifier's text (without `r#`) and whether it is raw.
  Str name() const { return (*tokens)[*name_token].text; }
  bool raw() const { return (*tokens)[*name_token].raw; }
  // Names with the same text (raw-ness included), or positions with the same number.
  friend bool operator==(const Member& a, const Member& b);
  // The member as generated code writes it: the name, or the position as an unsuffixed integer.
  void append_to(TokenStream& out) const;
};

struct Field {
  const platform::Field* declaration = nullptr;
  Attrs attrs;
  Member member;
  const Type* field_type = nullptr;
  bool mentions_type_param = false;
};

struct Variant {
  const platform::Variant* declaration = nullptr;
  Attrs attrs;
  uint32_t name = 0;  // Identifier token of the variant's name.
  Vec<Field> fields;
};

struct Struct {
  Attrs attrs;
  uint32_t name = 0;                  // Identifier token of the item's name.
  const DeriveInput* item = nullptr;  // Its generics and tokens.
  Vec<Field> fields;
};

struct Enum {
  Attrs attrs;
  uint32_t name = 0;
  const DeriveInput* item = nullptr;
  Vec<Variant> variants;
};

// The modelled item: a struct or an enum; the other member stays empty, and asking for it is a
// fault that test builds stop at. Plain members rather than a std::variant, whose generic
// machinery weighed on the engine's object code wherever a model was moved.
class Input {
 public:
  Input() = default;
  explicit Input(Struct item) : struct_(move(item)) {}
  explicit Input(Enum item) : is_enum_(true), enum_(move(item)) {}

  bool is_enum() const { return is_enum_; }
  Struct& as_struct() {
    QV_ASSERT(!is_enum_);
    return struct_;
  }
  const Struct& as_struct() const {
    QV_ASSERT(!is_enum_);
    return struct_;
  }
  Enum& as_enum() {
    QV_ASSERT(is_enum_);
    return enum_;
  }
  const Enum& as_enum() const {
    QV_ASSERT(is_enum_);
    return enum_;
  }

 private:
  bool is_enum_ = false;
  Struct struct_;
  Enum enum_;
};

Result<Input> input_from_parsed(const DeriveInput& item);

}  // namespace quorvex::derive
