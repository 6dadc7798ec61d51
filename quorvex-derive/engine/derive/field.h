// A field of the input model: what the derive knows of it. Below the rest of the model, so that
// the format-string rewriter, which the model's builder calls, needs no more of it.
#pragma once

#include <cstdint>

#include "derive/attr.h"
#include "derive/member.h"
#include "platform/parse/syntax.h"

namespace quorvex::derive {

struct Field {
  const platform::Field* declaration = nullptr;
  Attrs attrs;
  Member member;
  const platform::Type* field_type = nullptr;
  bool mentions_type_param = false;
};

}  // namespace quorvex::derive
