// The wire both ways: the input decoded record by record, each record checked whole, and the
// answer encoded into a buffer sized beforehand, a repeated identifier sent as a reference.
#include "platform/wire/wire.h"

#include "platform/base/opt.h"
#include "platform/text/chars.h"
#include "platform/text/literal.h"

namespace quorvex::platform {
namespace {

constexpr uint8_t kHeader[4] = {'Q', 'V', 'X', '1'};

enum class Tag : uint8_t {
  Ident = 1,
  Punct = 2,
  Literal = 3,
  Open = 4,
  Close = 5,
  Copy = 6,
  IdentAgain = 7,
  Span = 8,
  Integer = 9,
};

// Every number on the wire is a little-endian u32. Inline: at -O1 the compiler inlines only what
// is declared so, and the decoder reads one per record.
inline uint32_t u32_at(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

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
    return u32_at(bytes_.data() + pos_ - 4);
  }
  // A u32 length and that many bytes.
  Str text() {
    uint32_t length = u32();
    if (!take(length)) return {};
    return {reinterpret_cast<const char*>(bytes_.data() + pos_ - length), length};
  }

 private:
  bool take(size_t n) {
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

Result<Str> checked_text(Str text) {
  if (text.empty()) return malformed("empty text");
  if (!is_utf8(text)) return malformed("invalid UTF-8 in a text");
  return text;
}

Status read_ident(Reader& in, TokenStream& out) {
  SpanId span{in.u32()};
  uint8_t raw = in.u8();
  Str text = in.text();
  if (in.truncated()) return malformed("truncated record");
  if (!is_flag(raw)) return malformed("bad raw flag");
  QV_TRY(text, checked_text(text));
  out.push_ident(text, span, raw == 1);
  return Ok{};
}

Status read_punct(Reader& in, TokenStream& out) {
  SpanId span{in.u32()};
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
  SpanId span{in.u32()};
  Str spelling = in.text();
  if (in.truncated()) return malformed("truncated record");
  QV_TRY(spelling, checked_text(spelling));
  out.push_literal(spelling, span);
  return Ok{};
}

Status read_open(Reader& in, TokenStream& out, Vec<size_t>& open_groups) {
  uint8_t delimiter = in.u8();
  SpanId whole{in.u32()};
  SpanId open{in.u32()};
  SpanId close{in.u32()};
  if (in.truncated()) return malformed("truncated record");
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
    case Tag::IdentAgain:
    case Tag::Span:
    case Tag::Integer:
      break;
  }
  return malformed("bad record tag");
}

bool has_header(Slice<uint8_t> bytes) {
  return bytes.size() >= sizeof(kHeader) &&
         compare_bytes(bytes.data(), kHeader, sizeof(kHeader)) == 0;
}

// Writes into a buffer the caller sized with `output_size_bound`.
class Writer {
 public:
  explicit Writer(uint8_t* out) : start_(out), at_(out) {}

  void u8(uint8_t value) { *at_++ = value; }
  void u32(uint32_t value) {
    at_[0] = uint8_t(value);
    at_[1] = uint8_t(value >> 8);
    at_[2] = uint8_t(value >> 16);
    at_[3] = uint8_t(value >> 24);
    at_ += 4;
  }
  void tag(Tag tag) { u8(static_cast<uint8_t>(tag)); }
  void text(Str text) {
    u32(static_cast<uint32_t>(text.size()));
    copy_bytes(at_, text.data(), text.size());
    at_ += text.size();
  }
  void header() {
    copy_bytes(at_, kHeader, sizeof(kHeader));
    at_ += sizeof(kHeader);
  }
  uint8_t* start() const { return start_; }
  uint32_t written() const { return static_cast<uint32_t>(at_ - start_); }

 private:
  uint8_t* start_;
  uint8_t* at_;
};

// The identifiers written in full so far, found by text and rawness, so that a repeated one goes
// out as a reference to its first record: the bridge checks and builds each distinct identifier
// once and clones it after. A fixed open-addressing table that points at the texts already in the
// answer, so that remembering costs no allocation; once half full it stops taking new texts, and
// those are written in full.
class WrittenIdents {
 public:
  static constexpr uint32_t kNotWritten = UINT32_MAX;

  // The table grows with the stream, up to kMaxSlots: only the slots in use are cleared.
  explicit WrittenIdents(size_t tokens) {
    while (mask_ < kMaxSlots - 1 && mask_ < tokens) mask_ = mask_ << 1 | 1;
    for (uint32_t slot = 0; slot <= mask_; ++slot) slots_[slot] = {};
  }

  // The ordinal of the first full record of `token`'s identifier, or kNotWritten after taking
  // note that the record about to be written at the writer's position is the next one.
  uint32_t find_or_note(const Token& token, const Writer& out) {
    uint32_t slot = static_cast<uint32_t>(text_hash(token.text)) & mask_;
    for (; slots_[slot].record != 0; slot = (slot + 1) & mask_) {
      if (same_ident(out.start() + slots_[slot].record, token)) return slots_[slot].ordinal;
    }
    if (used_ < mask_ / 2) {
      slots_[slot] = {out.written(), next_ordinal_};
      ++used_;
    }
    ++next_ordinal_;
    return kNotWritten;
  }

 private:
  static constexpr uint32_t kMaxSlots = 1024;

  // Where a full identifier record starts in the answer (never 0: the header is there) and its
  // ordinal among the answer's full identifier records. Left uninitialised but for the slots in
  // use, which the constructor clears.
  struct Slot {
    uint32_t record;
    uint32_t ordinal;
  };

  // Whether the full identifier record at `record` (tag, raw, length, text) spells `token`.
  static bool same_ident(const uint8_t* record, const Token& token) {
    const uint8_t* length = record + 2;
    uint32_t size = u32_at(length);
    return record[1] == (token.raw() ? 1 : 0) && size == token.text.size() &&
           compare_bytes(length + 4, token.text.data(), size) == 0;
  }

  Slot slots_[kMaxSlots];
  uint32_t mask_ = 63;
  uint32_t used_ = 0;
  uint32_t next_ordinal_ = 0;
};

// The answer's records for the tokens the engine made. Spans change rarely between neighbouring
// tokens, so a span record sets the span of the records after it instead of each carrying one.
class AnswerWriter {
 public:
  AnswerWriter(uint8_t* out, size_t tokens) : out_(out), idents_(tokens) {}

  Writer& out() { return out_; }

  // One record for a token the engine made; a group's contents follow as records of their own.
  void write_new(const Token& token) {
    if (token.span != span_) {
      out_.tag(Tag::Span);
      out_.u32(token.span.value);
      span_ = token.span;
    }
    switch (token.kind) {
      case TokenKind::Ident:
        write_ident(token);
        return;
      case TokenKind::Punct:
        out_.tag(Tag::Punct);
        // A punctuation record without its character is an engine fault; 0 makes the bridge
        // reject the answer instead of guessing a character.
        out_.u8(token.text.empty() ? 0 : static_cast<uint8_t>(token.text[0]));
        out_.u8(token.spacing() == Spacing::Joint ? 1 : 0);
        return;
      case TokenKind::Literal:
        write_literal(token.text);
        return;
      case TokenKind::Group:
        out_.tag(Tag::Open);
        out_.u8(static_cast<uint8_t>(token.delimiter()));
        return;
    }
  }

 private:
  void write_ident(const Token& token) {
    uint32_t ordinal = idents_.find_or_note(token, out_);
    if (ordinal != WrittenIdents::kNotWritten) {
      out_.tag(Tag::IdentAgain);
      out_.u32(ordinal);
      return;
    }
    out_.tag(Tag::Ident);
    out_.u8(token.raw() ? 1 : 0);
    out_.text(token.text);
  }

  // The engine makes plain strings and unsuffixed integers only, and hands the bridge their values:
  // the compiler's own constructors then spell them, so no literal is lexed twice and none the
  // compiler would refuse can reach it. Any other spelling is a fault of the engine, written as a
  // record the bridge refuses.
  void write_literal(Str spelling) {
    if (Opt<Str> value = string_literal_value(spelling); value && spelling.starts_with('"')) {
      out_.tag(Tag::Literal);
      out_.text(*value);
    } else if (Opt<uint32_t> integer = unsuffixed_integer(spelling)) {
      out_.tag(Tag::Integer);
      out_.u32(*integer);
    } else {
      out_.u8(0);
    }
  }

  // Decimal digits without a leading zero (but `0` itself) that fit in 32 bits.
  static Opt<uint32_t> unsuffixed_integer(Str spelling) {
    if (spelling.empty() || (spelling[0] == '0' && spelling.size() > 1)) return nothing;
    DigitRun digits = read_digits(spelling, 10, false);
    if (digits.length != spelling.size() || digits.value > UINT32_MAX) return nothing;
    return static_cast<uint32_t>(digits.value);
  }

  Writer out_;
  WrittenIdents idents_;
  SpanId span_ = kCallSite;
};

// The largest records a token can become: a span record (5 bytes) and its own full record, a
// group's with its close. A copy (5 bytes) and an identifier written again (5) are never larger. A
// string's value is shorter than its spelling by the quotes at least (an escape is longer than what
// it stands for), and an integer's record is 5 bytes.
size_t record_bound(const Token& token) {
  switch (token.kind) {
    case TokenKind::Ident:
      return 5 + 6 + token.text.size();
    case TokenKind::Punct:
      return 5 + 3;
    case TokenKind::Literal:
      return 5 + 5 + (token.text.size() > 2 ? token.text.size() - 2 : 0);
    case TokenKind::Group:
      return 5 + 2 + 1;
  }
  return 0;
}

}  // namespace

Result<TokenStream> decode_input(Slice<uint8_t> bytes) {
  if (!has_header(bytes)) return malformed("bad header");
  Reader in({bytes.data() + sizeof(kHeader), bytes.size() - sizeof(kHeader)});
  TokenStream out;
  // Indices of the groups opened and not yet closed, innermost last: an explicit stack, since
  // the input may nest far deeper than the call stack could.
  Vec<size_t> open_groups;
  while (!in.at_end()) QV_CHECK(read_record(in, out, open_groups));
  if (!open_groups.empty()) return malformed("group opened but never closed");
  out.mark_as_input();
  return out;
}

size_t output_size_bound(const TokenStream& tokens) {
  size_t size = sizeof(kHeader);
  for (const Token& token : tokens.tokens()) size += record_bound(token);
  return size;
}

size_t encode_output(const TokenStream& tokens, uint8_t* out_bytes) {
  AnswerWriter answer(out_bytes, tokens.size());
  Writer& out = answer.out();
  out.header();
  // Ends of the groups written and not yet closed, innermost last.
  Vec<size_t> group_ends;
  size_t i = 0;
  while (i < tokens.size()) {
    for (; !group_ends.empty() && group_ends.back() == i; group_ends.pop_back()) {
      out.tag(Tag::Close);
    }
    const Token& token = tokens[i];
    if (token.origin != kNotFromInput) {
      out.tag(Tag::Copy);
      out.u32(token.origin.value);
      i = tokens.tree_end(i);
      continue;
    }
    answer.write_new(token);
    if (token.is_group()) group_ends.push_back(tokens.tree_end(i));
    ++i;
  }
  for (; !group_ends.empty(); group_ends.pop_back()) out.tag(Tag::Close);
  return out.written();
}

}  // namespace quorvex::platform
