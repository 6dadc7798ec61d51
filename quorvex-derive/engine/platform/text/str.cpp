// Texts searched and compared, numbers written in decimal, hashing, and concatenation in the arena.
#include "platform/text/str.h"

namespace quorvex::platform {

size_t Str::find(char c, size_t from) const {
  if (from >= size_) return npos;
  const void* at = find_byte(data_ + from, c, size_ - from);
  return at == nullptr ? npos : static_cast<size_t>(static_cast<const char*>(at) - data_);
}

size_t Str::find(Str text, size_t from) const {
  // An empty text is found at `from` itself, even at the very end; it must return here, since
  // `text[0]` needs a character.
  if (text.empty()) return from <= size_ ? from : npos;
  for (size_t at = find(text[0], from); at != npos; at = find(text[0], at + 1)) {
    // `at` is below `size_`, so the subtraction cannot wrap; later matches leave even less room,
    // so the search ends.
    if (text.size_ > size_ - at) return npos;
    if (equal(data_ + at, text.data_, text.size_)) return at;
  }
  return npos;
}

size_t Str::find_first_not_of(char c, size_t from) const {
  for (size_t at = from; at < size_; ++at) {
    if (data_[at] != c) return at;
  }
  return npos;
}

int compare(Str a, Str b) {
  size_t common = a.size_ < b.size_ ? a.size_ : b.size_;
  int order = common == 0 ? 0 : compare_bytes(a.data_, b.data_, common);
  if (order != 0) return order;
  return a.size_ < b.size_ ? -1 : a.size_ > b.size_ ? 1 : 0;
}

void TextBuffer::append_decimal(uint64_t value) {
  // Twenty digits hold the largest value, 18446744073709551615. They come out lowest first, 407 as
  // 7, 0, 4, and are pushed in reverse; the do loop gives 0 its one digit.
  char digits[20];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) chars_.push_back(digits[--count]);
}

uint64_t text_hash(Str text) {
  uint64_t hash = 0xcbf29ce484222325u;
  // Without the cast, bytes above 0x7F would sign-extend where char is signed and change the
  // hash's upper bits too.
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  return hash;
}

Str concat(Str a, Str b, Str c, Str d) {
  TextBuffer joined(a.size() + b.size() + c.size() + d.size());
  joined += a;
  joined += b;
  joined += c;
  joined += d;
  return joined.text();
}

}  // namespace quorvex::platform
