// Texts: `Str`, a view of characters that something else keeps (a string constant, the input's
// bytes, or the arena), and `TextBuffer`, which builds a new text in the arena.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/assert.h"
#include "platform/base/compiler.h"
#include "platform/base/vec.h"

namespace quorvex::platform {

constexpr size_t text_length(const char* text) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_strlen(text);
#else
  size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
#endif
}

class Str {
 public:
  static constexpr size_t npos = SIZE_MAX;

  constexpr Str() = default;
  constexpr Str(const char* data, size_t size) : data_(data), size_(size) {}
  // A NUL-terminated text, in practice a string constant, whose length the compiler folds.
  constexpr Str(const char* text) : data_(text), size_(text_length(text)) {}  // NOLINT
  // Any other contiguous text, such as a std::string of a test or a tool. The engine itself has
  // none; the view is valid as long as that text is unchanged.
  template <class Text>
  requires requires(const Text& text) {
    static_cast<const char*>(text.data());
    static_cast<size_t>(text.size());
  }
  constexpr Str(const Text& text QV_LIFETIMEBOUND)  // NOLINT
      : data_(text.data()), size_(text.size()) {}
  // The text as any type made of a pointer and a length, such as a std::string of a test or tool.
  template <class Text>
  requires requires(const char* data, size_t size) { Text(data, size); }
  explicit operator Text() const { return Text(data_, size_); }

  constexpr const char* data() const { return data_; }
  constexpr size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr char operator[](size_t index) const {
    QV_ASSERT(index < size_);
    return data_[index];
  }
  constexpr const char* begin() const { return data_; }
  constexpr const char* end() const { return data_ + size_; }
  constexpr char front() const { return (*this)[0]; }
  constexpr char back() const { return (*this)[size_ - 1]; }

  // From `at` (at most the size) to the end, or `count` characters of that.
  constexpr Str substr(size_t at, size_t count = npos) const {
    QV_ASSERT(at <= size_);
    size_t rest = size_ - at;
    return {data_ + at, count < rest ? count : rest};
  }
  constexpr void remove_prefix(size_t count) {
    QV_ASSERT(count <= size_);
    data_ += count;
    size_ -= count;
  }
  constexpr void remove_suffix(size_t count) {
    QV_ASSERT(count <= size_);
    size_ -= count;
  }

  bool starts_with(Str prefix) const {
    return prefix.size_ <= size_ && equal(data_, prefix.data_, prefix.size_);
  }
  bool starts_with(char c) const { return size_ > 0 && data_[0] == c; }
  bool ends_with(char c) const { return size_ > 0 && data_[size_ - 1] == c; }
  // The first `c` or `text` from `from`, or npos.
  size_t find(char c, size_t from = 0) const;
  size_t find(Str text, size_t from = 0) const;
  // The first character from `from` that is not `c`, or npos.
  size_t find_first_not_of(char c, size_t from = 0) const;

  friend bool operator==(Str a, Str b) {
    return a.size_ == b.size_ && equal(a.data_, b.data_, a.size_);
  }
  // Byte order, shorter first on a common prefix: the order sorted tables of texts use.
  friend bool operator<(Str a, Str b) { return compare(a, b) < 0; }
  friend int compare(Str a, Str b);

 private:
  // Texts compared are mostly words of a few letters, for which a call to memcmp costs more than
  // the comparison.
  static bool equal(const char* a, const char* b, size_t size) {
    if (size > 16) return compare_bytes(a, b, size) == 0;
    for (size_t i = 0; i < size; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }

  const char* data_ = "";
  size_t size_ = 0;
};

// A text being written, in the arena. `text()` views what is written so far; the view keeps its
// characters as long as the arena, whatever is appended after it, but not across `clear`, after
// which new writes overwrite them.
class TextBuffer {
 public:
  TextBuffer() = default;
  explicit TextBuffer(size_t capacity) { chars_.reserve(capacity); }

  TextBuffer& operator+=(Str text) {
    chars_.append(text.begin(), text.end());
    return *this;
  }
  TextBuffer& operator+=(char c) {
    chars_.push_back(c);
    return *this;
  }
  // The number in decimal digits.
  void append_decimal(uint64_t value);

  size_t size() const { return chars_.size(); }
  bool empty() const { return chars_.empty(); }
  void clear() { chars_.clear(); }
  Str text() const { return {chars_.data(), chars_.size()}; }

 private:
  Vec<char> chars_;
};

// A hash of the text's bytes (FNV-1a), for tables of texts: short texts, few of them, and no
// adversary that would profit from collisions beyond slowing its own build.
uint64_t text_hash(Str text);
// `a`, `b`, `c` and `d` written one after the other, in the arena: also the copy of a text whose
// own storage does not last.
Str concat(Str a, Str b, Str c = {}, Str d = {});

}  // namespace quorvex::platform
