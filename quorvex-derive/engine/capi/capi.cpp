// The door's two functions: one expansion per call, in an arena of its own, its answer encoded
// into memory of the C allocator, and every C++ exception caught before it can reach Rust.
#include "capi/capi.h"

#include <cstdlib>

#include "derive/lib.h"
#include "platform/base/arena.h"
#include "platform/wire/wire.h"

namespace {

// Everything one expansion builds lives in its arena and is released on return; only the answer,
// in the C allocator's memory, outlives it.
int expand(quorvex::platform::Slice<uint8_t> input, QuorvexBuffer* output) {
  quorvex::platform::Arena arena;
  quorvex::platform::ArenaScope scope(arena);
  auto tokens = quorvex::platform::decode_input(input);
  if (!tokens.ok()) return QUORVEX_MALFORMED_INPUT;
  quorvex::platform::TokenStream answer = quorvex::derive::derive_error(tokens.value()).tokens;
  // The C allocator's memory, which the bridge hands back to `quorvex_buffer_free`; the answer is
  // written straight into it.
  auto* data = static_cast<uint8_t*>(std::malloc(quorvex::platform::output_size_bound(answer)));
  if (data == nullptr) return QUORVEX_INTERNAL_FAULT;
  *output = {data, quorvex::platform::encode_output(answer, data)};
  return QUORVEX_OK;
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
