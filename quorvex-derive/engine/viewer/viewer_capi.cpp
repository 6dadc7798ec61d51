// The viewer's door functions: the crate's files read from the caller's bytes, the views and
// module lists encoded for the command, and every exception caught at the door.
#include "viewer/viewer_capi.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/arena.h"
#include "viewer/viewer.h"

namespace {

using quorvex::viewer::ItemView;

// Kinds travel as their raw enum values, so a reordered enumerator stops the build here instead of
// changing what the caller decodes.
static_assert(static_cast<int>(ItemView::Kind::Expanded) == QUORVEX_VIEW_EXPANDED);
static_assert(static_cast<int>(ItemView::Kind::Rejected) == QUORVEX_VIEW_REJECTED);
static_assert(static_cast<int>(ItemView::Kind::Skipped) == QUORVEX_VIEW_SKIPPED);

// Writes the low 32 bits, lowest byte first whatever the host's byte order: 0x0102 becomes 02 01
// 00 00.
void put_u32(std::string& out, size_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// The length goes first, so a text may hold newlines or zero bytes; an empty one is just four zero
// bytes.
void put_text(std::string& out, std::string_view text) {
  put_u32(out, text.size());
  out += text;
}

// Entries carry no total count: the decoder reads until the buffer ends. Field order and widths
// are the format documented in viewer_capi.h, so both change together.
std::string encode(const std::vector<ItemView>& items) {
  std::string out;
  for (const ItemView& item : items) {
    out += static_cast<char>(item.kind);
    put_u32(out, item.file);
    put_u32(out, item.at.line);
    put_u32(out, item.at.column);
    for (const std::string* text : {&item.path, &item.text, &item.condition, &item.module})
      put_text(out, *text);
  }
  return out;
}

// `answer` picks this overload by its result type. The inline modules need a count of their own
// because another declaration may follow them.
std::string encode(const std::vector<quorvex::viewer::ModuleDeclaration>& modules) {
  std::string out;
  for (const auto& declaration : modules) {
    put_text(out, declaration.module.name);
    put_text(out, declaration.module.path);
    put_u32(out, declaration.inline_modules.size());
    for (const auto& module : declaration.inline_modules) {
      put_text(out, module.name);
      put_text(out, module.path);
    }
  }
  return out;
}

// Memory that the caller releases with `quorvex_buffer_free` (the C allocator).
int hand_over(std::string_view answer, int code, QuorvexBuffer* output) {
  // `malloc(0)` may return null, which would pass for exhausted memory, so an empty answer still
  // allocates one byte while its reported size stays 0.
  auto* data = static_cast<uint8_t*>(std::malloc(answer.size() == 0 ? 1 : answer.size()));
  if (data == nullptr) return QUORVEX_INTERNAL_FAULT;
  std::memcpy(data, answer.data(), answer.size());
  *output = {data, answer.size()};
  return code;
}

// Borrows the caller's bytes without copying; a null pointer is fine when the length is 0.
std::string_view as_text(const uint8_t* bytes, size_t len) {
  return len == 0 ? std::string_view()
                  : std::string_view(reinterpret_cast<const char*>(bytes), len);
}

// Reads the entries of `quorvex_view_crate`'s `files`, keeping each source normalized.
class FileReader {
 public:
  explicit FileReader(std::string_view bytes) : bytes_(bytes) {}

  // False when the entries are cut short.
  bool read(std::vector<quorvex::viewer::CrateFile>& files,
            std::vector<std::unique_ptr<std::string>>& texts) {
    // Zero bytes give zero files and still count as a complete read.
    while (!bytes_.empty()) {
      quorvex::viewer::CrateFile file;
      std::string_view source;
      // `||` evaluates left to right and each read consumes its bytes, so this order is the
      // entry's layout.
      if (!u32(file.parent) || !u32(file.declaration) || !text(file.name) || !text(source))
        return false;
      // A growing vector moves the pointers, not the strings, so earlier `file.text` views stay
      // valid even for short strings stored inside the object. `file.name` still points into the
      // caller's bytes.
      texts.push_back(std::make_unique<std::string>(quorvex::viewer::normalized_source(source)));
      file.text = *texts.back();
      files.push_back(file);
    }
    return true;
  }

 private:
  bool u32(uint32_t& value) {
    if (bytes_.size() < 4) return false;
    value = 0;
    // Goes from the last byte down: 02 01 00 00 yields 0x0102. The unsigned cast keeps bytes from
    // 0x80 up from sign-extending.
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes_[i]);
    bytes_.remove_prefix(4);
    return true;
  }
  bool text(std::string_view& out) {
    uint32_t length = 0;
    // The length is checked against what remains after its own four bytes: a length of 5 with 3
    // bytes left fails.
    if (!u32(length) || bytes_.size() < length) return false;
    out = bytes_.substr(0, length);
    bytes_.remove_prefix(length);
    return true;
  }

  std::string_view bytes_;
};

quorvex::viewer::CfgSet configuration(const uint8_t* cfg, size_t cfg_len, int all_cfg) {
  quorvex::viewer::CfgSet configuration(as_text(cfg, cfg_len));
  if (all_cfg != 0) configuration.show_all_branches();
  return configuration;
}

// A refusal also hands over an allocated buffer, so the caller releases it as it does a successful
// answer.
template <class T>
int answer(const quorvex::platform::Result<T>& viewed, QuorvexBuffer* output) {
  if (!viewed.ok()) {
    quorvex::platform::Str message = viewed.error().message;
    return hand_over({message.data(), message.size()}, QUORVEX_VIEW_REFUSED, output);
  }
  return hand_over(encode(viewed.value()), QUORVEX_OK, output);
}

}  // namespace

extern "C" int quorvex_view_modules(const uint8_t* source, size_t source_len,
                                    const uint8_t* file_name, size_t file_name_len,
                                    const uint8_t* cfg, size_t cfg_len, int all_cfg,
                                    QuorvexBuffer* output) noexcept {
  // Checked before the first write through `output`; from then on, a failure without an answer
  // leaves it null and empty.
  if (output == nullptr) return QUORVEX_BAD_ARGUMENT;
  *output = {nullptr, 0};
  if ((source == nullptr && source_len != 0) || (file_name == nullptr && file_name_len != 0) ||
      (cfg == nullptr && cfg_len != 0))
    return QUORVEX_BAD_ARGUMENT;
  try {
    quorvex::platform::Arena arena;
    // Declared after the arena, so the scope ends before the arena is destroyed. The answer is
    // encoded and copied to `malloc` memory before either goes.
    quorvex::platform::ArenaScope scope(arena);
    std::string text = quorvex::viewer::normalized_source(as_text(source, source_len));
    return answer(quorvex::viewer::declared_modules(text, as_text(file_name, file_name_len),
                                                    configuration(cfg, cfg_len, all_cfg)),
                  output);
  } catch (...) {
    // std::bad_alloc above all; nothing may unwind into the Rust caller.
    return QUORVEX_INTERNAL_FAULT;
  }
}

extern "C" int quorvex_view_crate(const uint8_t* files, size_t files_len, const uint8_t* cfg,
                                  size_t cfg_len, int all_cfg, int edition, int form,
                                  QuorvexBuffer* output) noexcept {
  if (output == nullptr) return QUORVEX_BAD_ARGUMENT;
  *output = {nullptr, 0};
  // Refused here because the choice below would take any unknown form for Readable.
  bool bad_form = form != QUORVEX_VIEW_RAW && form != QUORVEX_VIEW_READABLE;
  if ((files == nullptr && files_len != 0) || (cfg == nullptr && cfg_len != 0) || bad_form)
    return QUORVEX_BAD_ARGUMENT;
  try {
    quorvex::platform::Arena arena;
    quorvex::platform::ArenaScope scope(arena);
    std::vector<quorvex::viewer::CrateFile> crate;
    std::vector<std::unique_ptr<std::string>> texts;  // Each stays where the tokens point.
    if (!FileReader(as_text(files, files_len)).read(crate, texts)) return QUORVEX_BAD_ARGUMENT;
    // Only 2015 sets the flag; 2018, 2021 or any other number leaves it false.
    quorvex::viewer::CrateSettings settings{
        form == QUORVEX_VIEW_RAW ? quorvex::viewer::Form::Raw : quorvex::viewer::Form::Readable,
        edition == 2015};
    return answer(
        quorvex::viewer::view_crate(crate, settings, configuration(cfg, cfg_len, all_cfg)), output);
  } catch (...) {
    // std::bad_alloc above all; nothing may unwind into the Rust caller.
    return QUORVEX_INTERNAL_FAULT;
  }
}
