// Bytes as Rust source text: through the lexer and the whole expansion as one derive input, and
// through the viewer, which finds the items of a file and renders diagnostics over its bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/base/arena.h"
#include "viewer/viewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each run's values go with its arena, as an expansion's do.
  quorvex::platform::Arena arena;
  quorvex::platform::ArenaScope scope(arena);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto lexed = quorvex::platform::lex(text);
  if (lexed.ok()) {
    quorvex::platform::TokenStream output = quorvex::fuzz::expand_and_check(lexed.value().tokens);
    quorvex::fuzz::require_text_round_trip(output);
  }
  for (auto form : {quorvex::viewer::Form::Raw, quorvex::viewer::Form::Readable}) {
    auto viewed = quorvex::viewer::view_source(text, "fuzz.rs", form);
    if (viewed.ok() && !lexed.ok())
      quorvex::fuzz::fail("the viewer accepted text the lexer refuses", std::string(text));
  }
  return 0;
}
