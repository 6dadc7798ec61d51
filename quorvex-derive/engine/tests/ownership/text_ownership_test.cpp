// Everything an expansion builds, generated texts included, is released with its arena. Memory kept
// past it would show nowhere else but in LeakSanitizer's report; here the replaced operator new
// shows it in a plain run too, as memory still allocated when everything is gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "capi/capi.h"
#include "platform/base/arena.h"
#include "platform/tokens/token.h"
#include "tests/test_support.h"
#include "tests/wire_input.h"

namespace quorvex::platform {
namespace {

// Blocks from operator new not yet handed back.
size_t live_allocations() {
  bench::AllocationCount count = bench::allocations_so_far();
  return count.calls - count.releases;
}

// Every way a stream comes to hold texts: its own, those of a stream it appends from (itself
// included, and repeatedly), and those of streams it is copied or moved from, all in an arena of
// their own. The texts are printed once the streams that made them are gone or emptied.
std::string build_and_drop_streams() {
  Arena arena;
  ArenaScope scope(arena);
  TokenStream first;
  first.push_ident(concat("first", {}), SpanId{1});
  TokenStream second;
  second.push_literal(concat("\"second\"", {}), SpanId{2});
  second.append(first);
  TokenStream copied(second);
  copied.append(copied);
  TokenStream assigned;
  assigned.push_ident(concat("dropped", {}), SpanId{3});
  assigned = copied;
  assigned.append(first);
  assigned.append(first);
  TokenStream moved(std::move(copied));
  moved.push_ident(concat("moved", {}), SpanId{4});
  first = TokenStream();
  second = std::move(moved);
  return testing::print(second) + " | " + testing::print(assigned);
}

TEST(TextOwnership, AnArenaReleasesAllItsValuesHold) {
  size_t before = live_allocations();
  EXPECT_EQ(
      build_and_drop_streams(),
      "\"second\" first \"second\" first moved | \"second\" first \"second\" first first first");
  EXPECT_EQ(live_allocations(), before);
}

// The answer to `input` through the C door, released.
void derive(const std::vector<uint8_t>& input) {
  QuorvexBuffer answer{nullptr, 0};
  ASSERT_EQ(quorvex_derive_error(input.data(), input.size(), &answer), QUORVEX_OK);
  quorvex_buffer_free(answer);
}

TEST(TextOwnership, AnExpansionReleasesAllItAllocated) {
  const char* const kItems[] = {
      "#[error(\"{x} {r#type:?} {0}\", x = 1)] struct E { x: u8, r#type: u8 }",
      "#[error(\"{0}\")] enum E<T> { A(#[from] io::Error), /** doc */ B(T) }",
      "enum E { #[error(transparent)] A { inner: Inner }, #[error(\"b\")] B }",
      "struct E { #[source] cause: Option<Inner>, #[backtrace] bt: Backtrace }",
      "#[error(\"{x\")] struct E { x: u8 }",
      "struct E { #[from] a: A, b: u8 }",
  };
  for (const char* item : kItems) {
    testing::Source source(item);
    std::vector<uint8_t> input = testing::encode_input(source.tokens);
    // What the engine makes once per process, on first use, stays.
    derive(input);
    size_t before = live_allocations();
    derive(input);
    EXPECT_EQ(live_allocations(), before) << item;
  }
}

}  // namespace
}  // namespace quorvex::platform
