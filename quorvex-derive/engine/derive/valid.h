// The rules that the helper attributes must obey, checked on the finished model before anything
// is generated. Each check returns at the first rule that fails.
#pragma once

#include "derive/ast.h"
#include "platform/tokens/result.h"

namespace quorvex::derive {

Status validate(const Input& input);

}  // namespace quorvex::derive
