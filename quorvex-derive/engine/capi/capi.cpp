#include "capi/capi.h"

#include <cstdlib>
#include <cstring>

#include "derive/lib.h"
#include "platform/arena.h"
#include "platform/wire.h"

namespace {

using quorvex::platform::Slice;
using quorvex::platform::Vec;

// Copies the answer into memory that C can free: the arena's memory ends with the call.
int hand_over(const Vec<uint8_t>& answer, QuorvexBuffer* output) {
  auto* data = static_cast<uint8_t*>(std::malloc(answer.size()));
  if (data == nullptr) return QUORVEX_INTERNAL_FAULT;
  std::memcpy(data, answer.data(), answer.size());
  *output = {data, answer.size()};
  return QUORVEX_OK;
}

// Everything one expansion builds lives in its arena and is released on return.
int expand(Slice<uint8_t> input, QuorvexBuffer* output) {
  quorvex::platform::Arena arena;
  quorvex::platform::ArenaScope scope(arena);
  auto tokens = quorvex::platform::decode_input(input);
  if (!tokens.ok()) return QUORVEX_MALFORMED_INPUT;
  auto answer =
      quorvex::platform::encode_output(quorvex::derive::derive_error(tokens.value()).tokens);
  return hand_over(answer, output);
}

}  // namespace

extern "C" int quorvex_derive_error(const uint8_t* input, size_t input_len,
                                    QuorvexBuffer* output) noexcept {
  if (output == nullptr) return QUORVEX_BAD_ARGUMENT;
  *output = {nullptr, 0};
  if (input == nullptr && input_len != 0) return QUORVEX_BAD_ARGUMENT;
  try {
    return expand({input, input_len}, output);
  } catch (...) {
    // std::bad_alloc above all; nothing may unwind into the Rust caller.
    return QUORVEX_INTERNAL_FAULT;
  }
}

extern "C" void quorvex_buffer_free(QuorvexBuffer buffer) noexcept {
  std::free(buffer.data);
}
