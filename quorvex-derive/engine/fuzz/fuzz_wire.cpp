// Bytes as the bridge's wire input, through the C ABI: malformed input is refused with its own
// return code, anything that decodes expands to a well-formed answer that names only input tokens
// it has.
#include <cstddef>
#include <cstdint>
#include <span>

#include "capi/capi.h"
#include "fuzz/fuzz_check.h"
#include "platform/base/arena.h"
#include "platform/wire/wire.h"

namespace {

using quorvex::fuzz::fail;

// A C answer that is released however the check ends.
struct Answer {
  QuorvexBuffer buffer{nullptr, 0};
  ~Answer() { quorvex_buffer_free(buffer); }
  std::span<const uint8_t> bytes() const { return {buffer.data, buffer.len}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each run's values go with its arena, as an expansion's do.
  quorvex::platform::Arena arena;
  quorvex::platform::ArenaScope scope(arena);
  std::span<const uint8_t> bytes(data, size);
  auto decoded = quorvex::platform::decode_input(bytes);
  Answer answer;
  int code = quorvex_derive_error(data, size, &answer.buffer);
  if (!decoded.ok()) {
    if (code != QUORVEX_MALFORMED_INPUT) fail("malformed input was not refused", "");
    if (answer.buffer.data != nullptr) fail("a refusal left an answer behind", "");
    return 0;
  }
  if (code != QUORVEX_OK) fail("decodable input failed with code " + std::to_string(code), "");
  const quorvex::platform::TokenStream& input = decoded.value();
  quorvex::fuzz::require(quorvex::testing::check_wire_output(answer.bytes(), input.size()), "");
  quorvex::platform::TokenStream output = quorvex::fuzz::expand_and_check(input);
  std::vector<uint8_t> direct = quorvex::testing::encode_answer(output);
  if (!std::equal(direct.begin(), direct.end(), answer.bytes().begin(), answer.bytes().end()))
    fail("the C ABI's answer differs from the engine's",
         quorvex::testing::str(quorvex::platform::to_string(output)));
  return 0;
}
