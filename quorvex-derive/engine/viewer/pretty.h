// A readable rendering of generated code for when rustfmt is not at hand: one statement, item or
// attribute per line, braces that open a block indented, and the spacing a person would write
// around paths, generics, calls and macro invocations. The text is Rust with the same tokens as the
// canonical text, so rustfmt can still be run on it afterwards.
#pragma once

#include <string>

#include "platform/tokens/token.h"

namespace quorvex::viewer {

std::string pretty_print(const platform::TokenStream& tokens);

}  // namespace quorvex::viewer
