// Invariants of the derive's output that hold for every input, checked independently of the code
// that produced it: the engine tests and the fuzz targets share them.
//
// The compiler accepts a generated token only if its constructor would: an identifier that the
// lexer would read as one identifier (and that may be raw), a punctuation character of its closed
// set, a literal that lexes as exactly one literal token. A token copied from the input must be
// an unchanged copy, because the bridge hands the compiler its own token in its place.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/tokens/token.h"
#include "tests/text.h"

namespace quorvex::testing {

bool is_valid_identifier(std::string_view text, bool raw);
bool is_valid_punctuation(std::string_view text);
// A literal token the compiler would accept as written by the macro itself: suffixes are limited
// to the numeric types, and escapes must be ones the literal's kind allows.
bool is_valid_literal(std::string_view spelling);

// The first violation in `output`, described for a human, or nothing. `input` is the stream the
// derive was called with: copied tokens are checked against it, and an identifier outside ASCII
// is accepted only when the input holds the same text (the checker knows no Unicode tables). A
// literal the macro made never holds a raw bidirectional formatting character, even one the
// input holds: the compiler would deny it at a place the user cannot see.
std::optional<std::string> check_output(const platform::TokenStream& output,
                                        const platform::TokenStream& input);

// At most one diagnostic of the macro's own, and only as the first item of the output: a
// `compile_error` identifier that the macro wrote itself (a copy from the input does not count)
// appears nowhere else, at any depth.
std::optional<std::string> check_diagnostics(const platform::TokenStream& output);

// Both checks above.
std::optional<std::string> check_expansion(const platform::TokenStream& output,
                                           const platform::TokenStream& input);

// The engine's wire output is well-formed: header, known tags, whole records, balanced groups,
// copy indices below `input_tokens`, identifiers written again only after their first record.
std::optional<std::string> check_wire_output(std::span<const uint8_t> bytes, size_t input_tokens);

}  // namespace quorvex::testing
