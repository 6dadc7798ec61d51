#include "platform/quote.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/spelling.h"

namespace quorvex::platform {
namespace {

// Punctuation pairs that a template writes joined; every other punctuation character stands alone.
constexpr std::string_view kJoinedPairs[] = {"::", "->", "=>", ".."};

// Templates nest a few groups deep; a fixed stack keeps template reading free of allocation.
constexpr size_t kMaxTemplateDepth = 32;

bool is_word_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_word_continue(char c) {
  return is_word_start(c) || is_digit(c);
}

// A malformed template is a fault of the engine, never of its input: stop at once while the engine
// is built with assertions, and write what can be written otherwise.
void template_fault(const char* what, std::string_view tmpl) {
#ifndef NDEBUG
  std::fprintf(stderr, "quorvex: malformed token template (%s): %.*s\n", what,
               static_cast<int>(tmpl.size()), tmpl.data());
  std::abort();
#else
  (void)what;
  (void)tmpl;
#endif
}

// Writes one template into a stream. Template tokens view the template's text, which is a string
// constant.
class TemplateWriter {
 public:
  TemplateWriter(TokenStream& out, SpanId span, std::string_view tmpl,
                 std::initializer_list<Fragment> fragments)
      : out_(out),
        span_(located_at(span)),
        tmpl_(tmpl),
        next_(fragments.begin()),
        last_(fragments.end()) {}

  void write() {
    while (pos_ < tmpl_.size()) write_next();
    if (depth_ > 0) template_fault("unclosed group", tmpl_);
    while (depth_ > 0) out_.close_group(groups_[--depth_]);
    if (next_ != last_) template_fault("more fragments than placeholders", tmpl_);
  }

 private:
  void write_next() {
    char c = tmpl_[pos_];
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      ++pos_;
    } else if (is_word_start(c)) {
      write_word();
    } else if (is_digit(c)) {
      out_.push_literal(take_word(), span_);
    } else if (c == '\'') {
      write_lifetime();
    } else if (c == '#') {
      write_hash();
    } else if (auto opened = delimiter_opened_by(c)) {
      open_group(opened->delimiter);
    } else if (auto closed = delimiter_closed_by(c)) {
      close_group(closed->delimiter);
    } else if (is_punctuation(c)) {
      write_punct();
    } else {
      template_fault("character that is no token", tmpl_);
      ++pos_;
    }
  }

  void write_word() { out_.push_ident(take_word(), span_); }

  std::string_view take_word() {
    size_t begin = pos_;
    while (pos_ < tmpl_.size() && is_word_continue(tmpl_[pos_])) ++pos_;
    return tmpl_.substr(begin, pos_ - begin);
  }

  void write_lifetime() {
    ++pos_;
    if (pos_ >= tmpl_.size() || !is_word_start(tmpl_[pos_])) {
      template_fault("apostrophe without a lifetime name", tmpl_);
      return;
    }
    out_.push_punct('\'', Spacing::Joint, span_);
    out_.push_ident(take_word(), span_);
  }

  // `#[` is a literal `#`; any other `#`, with the name after it, stands for the next fragment.
  void write_hash() {
    ++pos_;
    if (pos_ < tmpl_.size() && tmpl_[pos_] == '[') {
      out_.push_punct('#', Spacing::Alone, span_);
      return;
    }
    take_word();
    if (next_ == last_) {
      template_fault("more placeholders than fragments", tmpl_);
      return;
    }
    (next_++)->append_to(out_);
  }

  void write_punct() {
    std::string_view pair = tmpl_.substr(pos_, 2);
    for (std::string_view joined : kJoinedPairs) {
      if (pair == joined) {
        out_.push_punct(pair[0], Spacing::Joint, span_);
        out_.push_punct(pair[1], Spacing::Alone, span_);
        pos_ += 2;
        return;
      }
    }
    out_.push_punct(tmpl_[pos_++], Spacing::Alone, span_);
  }

  void open_group(Delimiter delimiter) {
    ++pos_;
    if (depth_ == kMaxTemplateDepth) {
      template_fault("groups nested too deep", tmpl_);
      return;
    }
    groups_[depth_++] = out_.open_group(delimiter, span_, span_, span_);
  }

  void close_group(Delimiter delimiter) {
    ++pos_;
    if (depth_ == 0 || out_[groups_[depth_ - 1]].delimiter != delimiter) {
      template_fault("unbalanced delimiter", tmpl_);
      return;
    }
    out_.close_group(groups_[--depth_]);
  }

  TokenStream& out_;
  SpanId span_;  // Already located: the template's tokens resolve at the call site.
  std::string_view tmpl_;
  size_t pos_ = 0;
  const Fragment* next_;
  const Fragment* last_;
  std::array<size_t, kMaxTemplateDepth> groups_{};
  size_t depth_ = 0;
};

}  // namespace

void quote(TokenStream& out, std::string_view tmpl, std::initializer_list<Fragment> fragments) {
  quote_spanned(out, kCallSite, tmpl, fragments);
}

void quote_spanned(TokenStream& out, SpanId span, std::string_view tmpl,
                   std::initializer_list<Fragment> fragments) {
  TemplateWriter(out, span, tmpl, fragments).write();
}

TokenStream quote(std::string_view tmpl, std::initializer_list<Fragment> fragments) {
  return quote_spanned(kCallSite, tmpl, fragments);
}

TokenStream quote_spanned(SpanId span, std::string_view tmpl,
                          std::initializer_list<Fragment> fragments) {
  // Template tokens average over two characters each, so this bound usually holds the whole
  // result: a stream that grew by doubling would allocate several times for one template.
  size_t records = tmpl.size() / 2;
  for (const Fragment& fragment : fragments) records += fragment.known_size();
  TokenStream out;
  out.reserve_more(records);
  quote_spanned(out, span, tmpl, fragments);
  return out;
}

void push_generated_ident(TokenStream& out, std::string_view text, SpanId span, bool raw) {
  const Keyword* entry = raw ? nullptr : keyword(text);
  out.push_ident(text, located_at(span), raw || (entry && !entry->every_edition));
}

void push_owned_ident(TokenStream& out, std::string text, SpanId span) {
  push_generated_ident(out, out.own(std::move(text)), span);
}

void push_integer(TokenStream& out, uint64_t value, SpanId span) {
  out.push_literal(out.own(std::to_string(value)), located_at(span));
}

void push_string(TokenStream& out, std::string_view value, SpanId span) {
  out.push_literal(out.own(string_literal(value)), located_at(span));
}

}  // namespace quorvex::platform
