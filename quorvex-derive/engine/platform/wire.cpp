/*
 * Decodes the bridge's bytes into a token stream and encodes the engine's answer back. Decoding
 * checks the header, then reads one record at a time through a bounds-checked reader, pushing a
 * token for each record except a close, which only settles the size of the innermost open group.
 * Encoding walks the flat stream by index and derives the close records from the stored tree
 * sizes. Both directions keep a stack of open groups instead of recursing, and the first malformed
 * record ends decoding with an error.
 */
#include "platform/wire.h"

#include "platform/chars.h"
#include "platform/move.h"

namespace quorvex::platform {
namespace {

// Four separate characters rather than a string literal, so there is no terminating zero and
// `sizeof` is exactly the 4 bytes on the wire.
constexpr uint8_t kHeader[4] = {'Q', 'V', 'X', '1'};

// The numbers are the wire format itself, so changing one breaks the agreement with the bridge.
// `Copy` is only written: the decoder refuses it.
enum class Tag : uint8_t { Ident = 1, Punct = 2, Literal = 3, Open = 4, Close = 5, Copy = 6 };

// Reads little-endian fields. Running past the end latches `truncated()` and yields zeros, so a
// record is read whole and checked once instead of after every field.
class Reader {
 public:
  explicit Reader(Slice<uint8_t> bytes) : bytes_(bytes) {}

  bool at_end() const { return pos_ >= bytes_.size(); }
  bool truncated() const { return truncated_; }

  uint8_t u8() {
    if (!take(1)) return 0;
    return bytes_[pos_ - 1];
  }
  uint32_t u32() {
    if (!take(4)) return 0;
    const uint8_t* p = bytes_.data() + pos_ - 4;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
  // A u32 length and that many bytes.
  Str text() {
    // A length that cannot be read comes back as 0, but the latch still makes the `take` below
    // fail. The result is a view into the input, not a copy.
    uint32_t length = u32();
    if (!take(length)) return {};
    return {reinterpret_cast<const char*>(bytes_.data() + pos_ - length), length};
  }

 private:
  bool take(size_t n) {
    // `pos_` never passes the size, so the subtraction cannot wrap, whereas `pos_ + n` could
    // overflow on a huge length. With 3 bytes left, `take(4)` fails, leaves `pos_` where it is and
    // makes every later read fail too.
    if (truncated_ || bytes_.size() - pos_ < n) {
      truncated_ = true;
      return false;
    }
    pos_ += n;
    return true;
  }

  Slice<uint8_t> bytes_;
  size_t pos_ = 0;
  bool truncated_ = false;
};

Error malformed(Str what) {
  return Error::at(kCallSite, concat("malformed token input: ", what));
}

bool is_flag(uint8_t value) {
  return value <= 1;
}

// Runs before any text is pushed, so no identifier or literal from the wire enters the stream
// empty or with invalid UTF-8.
Result<Str> checked_text(Str text) {
  if (text.empty()) return malformed("empty text");
  if (!is_utf8(text)) return malformed("invalid UTF-8 in a text");
  return text;
}

Status read_ident(Reader& in, TokenStream& out) {
  SpanId span = in.u32();
  uint8_t raw = in.u8();
  Str text = in.text();
  // Truncation is tested before the values, since the zeros of a failed read would otherwise pass
  // as a valid flag or be reported as an empty text.
  if (in.truncated()) return malformed("truncated record");
  if (!is_flag(raw)) return malformed("bad raw flag");
  QV_TRY(text, checked_text(text));
  out.push_ident(text, span, raw == 1);
  return Ok{};
}

Status read_punct(Reader& in, TokenStream& out) {
  SpanId span = in.u32();
  uint8_t character = in.u8();
  uint8_t joint = in.u8();
  if (in.truncated()) return malformed("truncated record");
  if (!is_punct_token_char(static_cast<char>(character))) {
    return malformed("bad punctuation character");
  }
  if (!is_flag(joint)) return malformed("bad spacing flag");
  out.push_punct(static_cast<char>(character), joint ? Spacing::Joint : Spacing::Alone, span);
  return Ok{};
}

Status read_literal(Reader& in, TokenStream& out) {
  SpanId span = in.u32();
  Str spelling = in.text();
  if (in.truncated()) return malformed("truncated record");
  QV_TRY(spelling, checked_text(spelling));
  out.push_literal(spelling, span);
  return Ok{};
}

Status read_open(Reader& in, TokenStream& out, Vec<size_t>& open_groups) {
  uint8_t delimiter = in.u8();
  SpanId whole = in.u32();
  SpanId open = in.u32();
  SpanId close = in.u32();
  if (in.truncated()) return malformed("truncated record");
  // The wire numbers equal the enumerator values 0 to 3, so this range check is what makes the
  // cast below valid. Reordering `Delimiter` would change the format.
  if (delimiter > static_cast<uint8_t>(Delimiter::None)) return malformed("bad delimiter");
  open_groups.push_back(out.open_group(static_cast<Delimiter>(delimiter), whole, open, close));
  return Ok{};
}

Status read_close(TokenStream& out, Vec<size_t>& open_groups) {
  if (open_groups.empty()) return malformed("group closed but never opened");
  out.close_group(open_groups.back());
  open_groups.pop_back();
  return Ok{};
}

Status read_record(Reader& in, TokenStream& out, Vec<size_t>& open_groups) {
  // The caller calls this only when a byte is left, so the tag read succeeds and each record
  // consumes at least one byte. A number that matches no case falls through to the error at the
  // end.
  switch (static_cast<Tag>(in.u8())) {
    case Tag::Ident:
      return read_ident(in, out);
    case Tag::Punct:
      return read_punct(in, out);
    case Tag::Literal:
      return read_literal(in, out);
    case Tag::Open:
      return read_open(in, out, open_groups);
    case Tag::Close:
      return read_close(out, open_groups);
    case Tag::Copy:
      break;
  }
  return malformed("bad record tag");
}

bool has_header(Slice<uint8_t> bytes) {
  // The size test comes first so that the comparison stays in bounds; it also keeps the caller's
  // subtraction of the header size from wrapping.
  return bytes.size() >= sizeof(kHeader) &&
         std::memcmp(bytes.data(), kHeader, sizeof(kHeader)) == 0;
}

class Writer {
 public:
  // A starting capacity, not a limit: an identifier record takes 10 bytes before its text, a copy
  // 5.
  explicit Writer(size_t records) { bytes_.reserve(sizeof(kHeader) + records * 10); }

  void u8(uint8_t value) { bytes_.push_back(value); }
  void u32(uint32_t value) {
    // Lowest byte first, the mirror of `Reader::u32`: 513 goes out as 1, 2, 0, 0.
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(uint8_t(value >> shift));
  }
  void tag(Tag tag) { u8(static_cast<uint8_t>(tag)); }
  void text(Str text) {
    u32(static_cast<uint32_t>(text.size()));
    auto* first = reinterpret_cast<const uint8_t*>(text.data());
    bytes_.append(first, first + text.size());
  }
  void header() { bytes_.append(kHeader, kHeader + sizeof(kHeader)); }
  Vec<uint8_t>& bytes() { return bytes_; }

 private:
  Vec<uint8_t> bytes_;
};

// Writes one record for a token the engine made; a group's contents follow as records of their
// own.
void write_new(Writer& out, const Token& token) {
  switch (token.kind) {
    case TokenKind::Ident:
      out.tag(Tag::Ident);
      out.u32(token.span);
      out.u8(token.raw ? 1 : 0);
      out.text(token.text);
      return;
    case TokenKind::Punct:
      out.tag(Tag::Punct);
      out.u32(token.span);
      // A punctuation record without its character is an engine fault; 0 makes the bridge
      // reject the answer instead of guessing a character.
      out.u8(token.text.empty() ? 0 : static_cast<uint8_t>(token.text[0]));
      out.u8(token.spacing == Spacing::Joint ? 1 : 0);
      return;
    case TokenKind::Literal:
      out.tag(Tag::Literal);
      out.u32(token.span);
      out.text(token.text);
      return;
    case TokenKind::Group:
      // Shorter than the input's group record: the delimiter spans are not sent back.
      out.tag(Tag::Open);
      out.u8(static_cast<uint8_t>(token.delimiter));
      out.u32(token.span);
      return;
  }
}

}  // namespace

Result<TokenStream> decode_input(Slice<uint8_t> bytes) {
  if (!has_header(bytes)) return malformed("bad header");
  Reader in(Slice<uint8_t>(bytes.data() + sizeof(kHeader), bytes.size() - sizeof(kHeader)));
  TokenStream out;
  // Indices of the groups opened and not yet closed, innermost last: an explicit stack, since
  // the input may nest far deeper than the call stack could.
  Vec<size_t> open_groups;
  while (!in.at_end()) QV_CHECK(read_record(in, out, open_groups));
  if (!open_groups.empty()) return malformed("group opened but never closed");
  // Only now are the indices final. Close records push no token, so a token's position here equals
  // the index the bridge counts for it.
  out.mark_as_input();
  return out;
}

Vec<uint8_t> encode_output(const TokenStream& tokens) {
  Writer out(tokens.size());
  out.header();
  // Ends of the groups written and not yet closed, innermost last.
  Vec<size_t> group_ends;
  size_t i = 0;
  while (i < tokens.size()) {
    // Closes go out before the record at `i`, and several groups may end at the same index. For
    // `(a) b` the group at 0 has size 2 and ends at 2, so its close is written just before `b`.
    for (; !group_ends.empty() && group_ends.back() == i; group_ends.pop_back()) {
      out.tag(Tag::Close);
    }
    const Token& token = tokens[i];
    if (token.origin != kNotFromInput) {
      out.tag(Tag::Copy);
      out.u32(token.origin);
      // One copy record stands for the whole tree, so its contents are skipped: a copied group of
      // size 3 at index 4 continues at 7. Nothing is pushed on `group_ends`, as a copy needs no
      // close.
      i = tokens.tree_end(i);
      continue;
    }
    write_new(out, token);
    if (token.is_group()) group_ends.push_back(tokens.tree_end(i));
    ++i;
  }
  // Groups that reach the end of the stream have no following record to trigger their close.
  for (; !group_ends.empty(); group_ends.pop_back()) out.tag(Tag::Close);
  // `bytes()` returns a reference, so without `move` the buffer would be copied on return.
  return move(out.bytes());
}

}  // namespace quorvex::platform
