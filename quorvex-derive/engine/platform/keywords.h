// Rust's keywords, strict and reserved, of every edition, in one table with what each use of the
// set needs to know about a word.
#pragma once

#include <cstdint>

#include "platform/str.h"

namespace quorvex::platform {

enum KeywordFlag : uint8_t {
  // A keyword at all; every word in the table has it. A keyword names no field, no argument and
  // no item, unless written raw.
  kKeyword = 1,
  // `crate`, `self`, `Self`, `super`: keywords that still make up paths.
  kPathKeyword = 2,
  // `_`, `crate`, `self`, `Self`, `super`: words without a raw form, which the compiler refuses
  // as `r#` identifiers.
  kNeverRaw = 4,
  // After these an expression begins (`if .x`, `return .0`), so a leading dot is member shorthand.
  kBeginsExpression = 8,
  // `async`, `await`, `dyn`, `try`: keywords only from the 2018 edition on.
  kSince2018 = 16,
};

// The flags of `word` (without `r#`); 0 for a word that is no keyword.
uint8_t keyword_flags(Str word);

inline bool is_keyword(Str word) {
  return keyword_flags(word) != 0;
}

}  // namespace quorvex::platform
