/*
 * Wraps the viewer in a C interface: checks the raw arguments, runs it inside an arena, and
 * flattens the views or the refusal message into one malloc'ed buffer. No exception leaves the
 * entry point, and the output is emptied before the remaining checks, so a failure code without an
 * answer comes with a null buffer.
 */
#include "viewer/viewer_capi.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/arena.h"
#include "viewer/viewer.h"

namespace {

using quorvex::viewer::ItemView;

// `encode` writes the C++ kind as a raw byte, so its values must equal the C constants that
// callers compare with.
static_assert(static_cast<int>(ItemView::Kind::Expanded) == QUORVEX_VIEW_EXPANDED);
static_assert(static_cast<int>(ItemView::Kind::Rejected) == QUORVEX_VIEW_REJECTED);
static_assert(static_cast<int>(ItemView::Kind::Skipped) == QUORVEX_VIEW_SKIPPED);

// Shifting makes the order little-endian on any host: 300 becomes 2C 01 00 00. Bits above the low
// 32 are dropped.
void put_u32(std::string& out, size_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// An entry has 21 fixed bytes (one for the kind, five u32 numbers) plus its three texts. There is
// no entry count, so a reader goes on until the buffer ends.
std::string encode(const std::vector<ItemView>& items) {
  std::string out;
  for (const ItemView& item : items) {
    out += static_cast<char>(item.kind);
    put_u32(out, item.at.line);
    put_u32(out, item.at.column);
    put_u32(out, item.path.size());
    out += item.path;
    put_u32(out, item.text.size());
    out += item.text;
    put_u32(out, item.condition.size());
    out += item.condition;
  }
  return out;
}

// Memory that the caller releases with `quorvex_buffer_free` (the C allocator).
int hand_over(std::string_view answer, int code, QuorvexBuffer* output) {
  // `malloc(0)` may return null, which would look like a failed allocation, so an empty answer
  // still asks for one byte.
  auto* data = static_cast<uint8_t*>(std::malloc(answer.size() == 0 ? 1 : answer.size()));
  if (data == nullptr) return QUORVEX_INTERNAL_FAULT;
  std::memcpy(data, answer.data(), answer.size());
  *output = {data, answer.size()};
  return code;
}

std::string_view as_text(const uint8_t* bytes, size_t len) {
  return len == 0 ? std::string_view()
                  : std::string_view(reinterpret_cast<const char*>(bytes), len);
}

}  // namespace

extern "C" int quorvex_expand_source(const uint8_t* source, size_t source_len,
                                     const uint8_t* file_name, size_t file_name_len,
                                     const uint8_t* cfg, size_t cfg_len, int all_cfg, int form,
                                     QuorvexBuffer* output) noexcept {
  if (output == nullptr) return QUORVEX_BAD_ARGUMENT;
  *output = {nullptr, 0};
  // Checked here because the conversion further down treats every value other than raw as
  // readable.
  bool bad_form = form != QUORVEX_VIEW_RAW && form != QUORVEX_VIEW_READABLE;
  if ((source == nullptr && source_len != 0) || (file_name == nullptr && file_name_len != 0) ||
      (cfg == nullptr && cfg_len != 0) || bad_form)
    return QUORVEX_BAD_ARGUMENT;
  try {
    quorvex::platform::Arena arena;
    // Declared after the arena, so the scope ends before the arena is destroyed.
    quorvex::platform::ArenaScope scope(arena);
    std::string text = quorvex::viewer::normalized_source(as_text(source, source_len));
    quorvex::viewer::CfgSet configuration(as_text(cfg, cfg_len));
    if (all_cfg != 0) configuration.show_all_branches();
    auto viewed = quorvex::viewer::view_source(
        text, as_text(file_name, file_name_len),
        form == QUORVEX_VIEW_RAW ? quorvex::viewer::Form::Raw : quorvex::viewer::Form::Readable,
        configuration);
    if (!viewed.ok()) {
      quorvex::platform::Str message = viewed.error().message;
      // The message is copied into the caller's buffer while the arena is still alive.
      return hand_over({message.data(), message.size()}, QUORVEX_VIEW_REFUSED, output);
    }
    return hand_over(encode(viewed.value()), QUORVEX_OK, output);
  } catch (...) {
    // std::bad_alloc above all; nothing may unwind into the Rust caller.
    return QUORVEX_INTERNAL_FAULT;
  }
}
