// The template writer, which reads a template into tokens as it writes them, and the leaves that
// generated code makes without a template: names, integers and strings.
#include "platform/quote/quote.h"

#ifndef NDEBUG
#include <cstdio>
#include <cstdlib>
#endif

#include "platform/text/chars.h"
#include "platform/text/keywords.h"
#include "platform/text/literal.h"

namespace quorvex::platform {
namespace {

// Punctuation pairs that a template writes joined; every other punctuation character stands alone.
constexpr char kJoinedPairs[][2] = {{':', ':'}, {'-', '>'}, {'=', '>'}, {'.', '.'}};

// Templates nest a few groups deep; a fixed stack keeps template reading free of allocation.
constexpr size_t kMaxTemplateDepth = 32;

// A malformed template is a fault of the engine, never of its input: stop at once while the engine
// is built with assertions, and write what can be written otherwise.
void template_fault(const char* what, Str tmpl) {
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
  TemplateWriter(TokenStream& out, SpanId span, Str tmpl, std::initializer_list<Fragment> fragments)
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
    switch (char_class(c)) {
      case CharClass::Whitespace:
        ++pos_;
        return;
      case CharClass::IdentStart:
        return write_word();
      case CharClass::Digit:
        return out_.push_literal(take_word(), span_);
      case CharClass::Apostrophe:
        return write_lifetime();
      case CharClass::Open:
        return open_group(delimiter_opened_by(c)->delimiter);
      case CharClass::Close:
        return close_group(delimiter_closed_by(c)->delimiter);
      case CharClass::Punct:
        return c == '#' ? write_hash() : write_punct();
      case CharClass::Quote:
      case CharClass::Other:
        break;
    }
    template_fault("character that is no token", tmpl_);
    ++pos_;
  }

  void write_word() { out_.push_ident(take_word(), span_); }

  Str take_word() {
    size_t begin = pos_;
    while (pos_ < tmpl_.size() && is_ident_continue(tmpl_[pos_])) ++pos_;
    return tmpl_.substr(begin, pos_ - begin);
  }

  void write_lifetime() {
    ++pos_;
    if (pos_ >= tmpl_.size() || !is_ident_start(tmpl_[pos_])) {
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
    char first = tmpl_[pos_];
    char second = pos_ + 1 < tmpl_.size() ? tmpl_[pos_ + 1] : '\0';
    for (const auto& joined : kJoinedPairs) {
      if (first == joined[0] && second == joined[1]) {
        out_.push_punct(first, Spacing::Joint, span_);
        out_.push_punct(second, Spacing::Alone, span_);
        pos_ += 2;
        return;
      }
    }
    out_.push_punct(first, Spacing::Alone, span_);
    ++pos_;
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
    if (depth_ == 0 || out_[groups_[depth_ - 1]].delimiter() != delimiter) {
      template_fault("unbalanced delimiter", tmpl_);
      return;
    }
    out_.close_group(groups_[--depth_]);
  }

  TokenStream& out_;
  SpanId span_;  // Already located: the template's tokens resolve at the call site.
  Str tmpl_;
  size_t pos_ = 0;
  const Fragment* next_;
  const Fragment* last_;
  size_t groups_[kMaxTemplateDepth] = {};
  size_t depth_ = 0;
};

}  // namespace

void quote(TokenStream& out, Str tmpl, std::initializer_list<Fragment> fragments) {
  quote_spanned(out, kCallSite, tmpl, fragments);
}

void quote_spanned(TokenStream& out, SpanId span, Str tmpl,
                   std::initializer_list<Fragment> fragments) {
  TemplateWriter(out, span, tmpl, fragments).write();
}

TokenStream quote(Str tmpl, std::initializer_list<Fragment> fragments) {
  return quote_spanned(kCallSite, tmpl, fragments);
}

TokenStream quote_spanned(SpanId span, Str tmpl, std::initializer_list<Fragment> fragments) {
  // Template tokens average over two characters each, so this bound usually holds the whole
  // result: a stream that grew by doubling would allocate several times for one template.
  size_t records = tmpl.size() / 2;
  for (const Fragment& fragment : fragments) records += fragment.known_size();
  TokenStream out;
  out.reserve_more(records);
  quote_spanned(out, span, tmpl, fragments);
  return out;
}

void push_generated_ident(TokenStream& out, Str text, SpanId span, bool raw) {
  out.push_ident(text, located_at(span), raw || is_keyword_since_2018(text));
}

void push_integer(TokenStream& out, uint64_t value, SpanId span) {
  TextBuffer digits;
  digits.append_decimal(value);
  out.push_literal(digits.text(), located_at(span));
}

void push_string(TokenStream& out, Str value, SpanId span) {
  out.push_literal(string_literal(value), located_at(span));
}

}  // namespace quorvex::platform
