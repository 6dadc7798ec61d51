// The rules that the helper attributes must obey, checked on the finished model before anything
// is generated. The first rule broken is the diagnostic, so the order they are met in is
// behaviour: `validate` lists them in it.
#pragma once

#include "derive/ast.h"
#include "platform/tokens/result.h"

namespace quorvex::derive {

platform::Status validate(const Input& input);

}  // namespace quorvex::derive
