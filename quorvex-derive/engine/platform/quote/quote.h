// Quasi-quoting: token templates written as Rust-like text.
//
// A template is read as tokens: identifiers (keywords included), punctuation, `'name` lifetimes
// (an apostrophe joined to the identifier) and groups in (), [] and {}. `::`, `->`, `=>` and `..`
// are joined punctuation, every other punctuation character stands alone. A `#` followed by `[`
// is a literal `#` (an outer attribute); any other `#` is a placeholder, replaced by the next
// fragment in order. Template tokens are located at the given span; fragments keep their own
// spans. Template tokens are views of the template's text: templates are string constants.
//
// Every token that a template or a function below makes is one the derive writes itself, and
// resolves at the derive's call site (see `located_at`): placed at a user's token, it takes only
// that token's location, so that the compiler points there, but keeps the hygiene and the edition
// of the generated code around it. A template placed at an attribute that came in through another
// macro's arguments must still see `self` and the bindings of the generated method, and `::core`
// must mean the core crate in an edition-2015 crate too. Only copies of the user's own tokens
// (fragments from the input) keep the user's spans whole.
#pragma once

#include <initializer_list>

#include "platform/text/str.h"
#include "platform/tokens/token.h"

namespace quorvex::platform {

// One interpolated piece of a template: a token stream, kept by reference for the call, or a
// writer that puts its tokens straight into the output when the template reaches its placeholder.
// A writer suits a large piece used once (the arms of a match, the methods of an impl): built as a
// stream of its own, it would be copied once more into every template around it.
class Fragment {
 public:
  Fragment(const TokenStream& tokens) : tokens_(&tokens) {}  // NOLINT: implicit by design.

  // `write(out)` must append whole trees only; `write` is kept by reference for the call.
  template <typename Write>
  static Fragment written_by(const Write& write) {
    return Fragment(&write, [](const void* writer, TokenStream& out) {
      (*static_cast<const Write*>(writer))(out);
    });
  }

  void append_to(TokenStream& out) const {
    if (write_) {
      write_(writer_, out);
    } else {
      out.append(*tokens_);
    }
  }
  // The records the fragment is known to add: a writer's are not known until it has written.
  size_t known_size() const { return write_ ? 0 : tokens_->size(); }

 private:
  using WriteFunction = void (*)(const void* writer, TokenStream& out);
  Fragment(const void* writer, WriteFunction write) : writer_(writer), write_(write) {}

  const TokenStream* tokens_ = nullptr;
  const void* writer_ = nullptr;
  WriteFunction write_ = nullptr;
};

// Appends the template to `out`, its own tokens at the call site.
void quote(TokenStream& out, Str tmpl, std::initializer_list<Fragment> fragments = {});
// The same with every template token located at `span` ("spanned at").
void quote_spanned(TokenStream& out, SpanId span, Str tmpl,
                   std::initializer_list<Fragment> fragments = {});

TokenStream quote(Str tmpl, std::initializer_list<Fragment> fragments = {});
TokenStream quote_spanned(SpanId span, Str tmpl, std::initializer_list<Fragment> fragments = {});

// A new identifier located at `span`, for a name the generated code binds or uses (a field's
// binding, a format argument). It is read in the derive's own edition, so a word that is a keyword
// there but a plain identifier in edition 2015 (a field `async`) is written raw. `text` must last
// as long as the expansion: input text, a string constant, or a text in the arena.
void push_generated_ident(TokenStream& out, Str text, SpanId span, bool raw = false);
// A new unsuffixed integer literal located at `span`.
void push_integer(TokenStream& out, uint64_t value, SpanId span);
// A new plain string literal holding `value`, escaped as the compiler's own string literals are,
// located at `span`.
void push_string(TokenStream& out, Str value, SpanId span);

}  // namespace quorvex::platform
