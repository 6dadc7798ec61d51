// Rust's keywords, strict and reserved, of every edition, in one table with what each use of the
// set needs to know about a word.
#pragma once

#include <cstdint>

#include "platform/text/str.h"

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

// The questions the engine asks of a word (without `r#`), each one lookup.
inline bool is_keyword(Str word) {
  return keyword_flags(word) != 0;
}
// A keyword in the 2015 edition already, and so in every edition.
inline bool is_keyword_of_every_edition(Str word) {
  uint8_t flags = keyword_flags(word);
  return flags != 0 && (flags & kSince2018) == 0;
}
inline bool is_keyword_since_2018(Str word) {
  return (keyword_flags(word) & kSince2018) != 0;
}
inline bool is_path_keyword(Str word) {
  return (keyword_flags(word) & kPathKeyword) != 0;
}
inline bool has_raw_form(Str word) {
  return (keyword_flags(word) & kNeverRaw) == 0;
}
inline bool begins_expression(Str word) {
  return (keyword_flags(word) & kBeginsExpression) != 0;
}

}  // namespace quorvex::platform
