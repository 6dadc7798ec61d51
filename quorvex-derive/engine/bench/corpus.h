// The inputs the engine benchmark runs: error types as users write them, and inputs grown along
// one dimension to show how the cost grows with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::bench {

// One derive input as Rust text. `units` is what its size counts (variants, fields, references,
// levels of nesting): the benchmark reports the time per unit, so that inputs of different sizes
// compare.
struct Input {
  std::string_view name;
  std::string source;
  size_t units = 1;
};

std::vector<Input> realistic_corpus();

// An input that grows along one dimension; `make(n)` builds it with `n` units.
struct Growth {
  std::string_view name;
  std::string (*make)(size_t n);
  size_t smallest;
  size_t largest;
};

std::span<const Growth> growth_cases();

// The wire input the bridge would send for `source`: lexed as the compiler would tokenize it, then
// encoded record by record. A source that does not lex is a broken benchmark and aborts.
std::vector<uint8_t> wire_input(std::string_view source);

}  // namespace quorvex::bench
