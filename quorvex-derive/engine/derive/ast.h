// The input model: the derive's own view of the item, built once per invocation from the parsed
// item, which it borrows from (declarations, types, attributes) and which outlives it.
#pragma once

#include <cstdint>

#include "derive/attr.h"
#include "derive/field.h"
#include "platform/base/assert.h"
#include "platform/parse/syntax.h"
#include "platform/tokens/result.h"

namespace quorvex::derive {

struct Variant {
  const platform::Variant* declaration = nullptr;
  Attrs attrs;
  platform::TokenIndex name;  // Identifier token of the variant's name.
  platform::Vec<Field> fields;
};

struct Struct {
  Attrs attrs;
  platform::TokenIndex name;                    // Identifier token of the item's name.
  const platform::DeriveInput* item = nullptr;  // Its generics and tokens.
  platform::Vec<Field> fields;
};

struct Enum {
  Attrs attrs;
  platform::TokenIndex name;
  const platform::DeriveInput* item = nullptr;
  platform::Vec<Variant> variants;
};

// The modelled item: a struct or an enum; the other member stays empty, and asking for it is a
// fault that test builds stop at. Plain members rather than a std::variant, whose generic
// machinery weighed on the engine's object code wherever a model was moved.
class Input {
 public:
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
  // Makes this the enum that the model's builder then fills in.
  Enum& become_enum() {
    is_enum_ = true;
    return enum_;
  }

 private:
  bool is_enum_ = false;
  Struct struct_;
  Enum enum_;
};

// Builds the model of `item` into `out`, which starts empty; on an error `out` holds a part of it.
platform::Status input_from_parsed(const platform::DeriveInput& item, Input& out);

}  // namespace quorvex::derive
