// The grammar of the helper attributes: which attributes are ours, the parse of each into the
// node's records, and the member shorthand of a display's arguments rewritten to the fields'
// bindings, for which Rust's numbers are read as far as a member index needs them.
#include "derive/attr.h"

#include "derive/member.h"
#include "platform/base/move.h"
#include "platform/parse/span_range.h"
#include "platform/quote/quote.h"
#include "platform/text/chars.h"
#include "platform/text/keywords.h"
#include "platform/text/literal.h"

namespace quorvex::derive {

using platform::Attribute;
using platform::Delimiter;
using platform::Error;
using platform::FieldPosition;
using platform::Lookahead;
using platform::move;
using platform::Ok;
using platform::Opt;
using platform::ParseStream;
using platform::Result;
using platform::Slice;
using platform::SpanId;
using platform::SpanRange;
using platform::Status;
using platform::Str;
using platform::Token;
using platform::TokenIndex;
using platform::TokenStream;

namespace {

// After punctuation starting with one of these characters (and after the keywords flagged so), the
// next token begins an expression, so a leading dot there is member shorthand.
constexpr Str kExprStartPunct = "+&!^,/=><|%;*-";

// An identifier that can name a field: raw identifiers always can, and so can the words that are
// keywords only from edition 2018 on.
bool is_field_name(const Token& token) {
  if (!token.is_ident() || token.raw()) return token.is_ident();
  return !platform::is_keyword_of_every_edition(token.text);
}

bool begins_expr_after(const Token& token) {
  if (token.is_ident()) {
    return !token.raw() && platform::begins_expression(token.text);
  }
  return token.is_punct() && kExprStartPunct.find(token.text[0]) != Str::npos;
}

// Rust's numeric literal spellings, as far as member shorthand needs them.
struct NumberLiteral {
  bool is_float = false;
  bool has_digits = false;
  bool fits_u32 = true;
  uint32_t value = 0;  // Integers only, when it fits.
  Str suffix;
};

// Reads `spelling` as an integer (with its base prefix, underscores and suffix) or recognizes it
// as a float; nothing when it is no number at all.
Opt<NumberLiteral> read_number(Str spelling) {
  if (spelling.empty() || spelling[0] < '0' || spelling[0] > '9') return platform::nothing;
  uint32_t base = 10;
  size_t at = 0;
  if (spelling.size() > 1 && spelling[0] == '0') {
    char prefix = spelling[1];
    base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
    if (base != 10) at = 2;
  }
  platform::DigitRun digits = platform::read_digits(spelling.substr(at), base, true);
  NumberLiteral number;
  number.has_digits = digits.any;
  number.fits_u32 = digits.value <= UINT32_MAX;
  number.value = number.fits_u32 ? static_cast<uint32_t>(digits.value) : 0;
  number.suffix = spelling.substr(at + digits.length);
  bool float_syntax =
      base == 10 && !number.suffix.empty() &&
      (number.suffix[0] == '.' || number.suffix[0] == 'e' || number.suffix[0] == 'E');
  number.is_float = float_syntax || number.suffix == "f32" || number.suffix == "f64";
  return number;
}

// An unsuffixed integer that fits in 32 bits.
Opt<uint32_t> plain_index(Str text) {
  Opt<NumberLiteral> number = read_number(text);
  if (!number || number->is_float || !number->has_digits || !number->suffix.empty() ||
      !number->fits_u32) {
    return platform::nothing;
  }
  return number->value;
}

bool is_integer_literal(const Token* token) {
  if (!token || !token->is_literal()) return false;
  auto number = read_number(token->text);
  return number && !number->is_float;
}

bool is_float_literal(const Token* token) {
  if (!token || !token->is_literal()) return false;
  auto number = read_number(token->text);
  return number && number->is_float;
}

void push_binding(TokenStream& out, FieldPosition position, SpanId span) {
  platform::push_generated_ident(out, positional_binding(position), span);
}

// `.N` after the dot was consumed: the binding `_N`.
Status rewrite_member_index(ParseStream& input, TokenStream& out) {
  const Token& literal = input.tokens()[*input.next_literal()];
  auto number = read_number(literal.text);
  if (!number->suffix.empty()) return Error::at(literal.span, "expected unsuffixed integer");
  if (!number->fits_u32) return Error::at(literal.span, "number too large to fit in target type");
  push_binding(out, FieldPosition{number->value}, literal.span);
  return Ok{};
}

// `.A.B`, which the lexer reads as a dot and the float `A.B`: `_A . B`. Consumes nothing and
// returns false unless the float's text is exactly two plain member indices.
bool rewrite_nested_index(ParseStream& input, TokenStream& out) {
  ParseStream trial = input.fork();
  trial.next_punct(".");
  const Token& literal = trial.tokens()[*trial.next_literal()];
  Str text = literal.text;
  size_t dot = text.find('.');
  if (dot == Str::npos) return false;
  auto first = plain_index(text.substr(0, dot));
  auto second = plain_index(text.substr(dot + 1));
  if (!first || !second) return false;
  input.commit(trial);
  push_binding(out, FieldPosition{*first}, literal.span);
  platform::quote_spanned(out, literal.span, ".");
  platform::push_integer(out, *second, literal.span);
  return true;
}

// Where a copy starts: at a token that begins an expression (a group's first), or not (the
// display's arguments, which follow its format literal).
enum class Start : bool { AfterOperand, OfExpression };

Status copy_expr_tokens(ParseStream& input, Start start, TokenStream& out, size_t depth = 0);

Status copy_group(ParseStream& input, size_t depth, TokenStream& out) {
  TokenIndex at = *input.next_tree();
  const Token& group = input.tokens()[at];
  if (depth >= platform::kMaxNesting) return platform::nesting_too_deep(group.open());
  size_t opened = out.open_group(group.delimiter(), group.span, group.open(), group.close());
  ParseStream contents = ParseStream::inside(input.tokens(), at);
  QV_CHECK(copy_expr_tokens(contents, Start::OfExpression, out, depth + 1));
  out.close_group(opened);
  return Ok{};
}

// Handles a dot at the start of an expression; false when it is an ordinary dot.
Result<bool> rewrite_leading_dot(ParseStream& input, TokenStream& out) {
  const Token* after = input.peek_nth(1);
  if (after && is_field_name(*after)) {
    input.next_punct(".");
    // The field's binding, which must resolve where the generated pattern binds it; a fragment's
    // invisible group around the name is copied as it stands.
    if (const Token* name = input.peek_raw(); name->is_ident()) {
      input.next_tree();
      NamedBinding binding = named_binding(name->text, name->raw());
      platform::push_generated_ident(out, binding.text, name->span, binding.raw);
    }
    return true;
  }
  if (is_integer_literal(after)) {
    input.next_punct(".");
    QV_CHECK(rewrite_member_index(input, out));
    return true;
  }
  if (is_float_literal(after)) return rewrite_nested_index(input, out);
  return false;
}

// One left-to-right pass; `begin_expr` tells whether the next token starts an expression.
Status copy_expr_tokens(ParseStream& input, Start start, TokenStream& out, size_t depth) {
  bool begin_expr = start == Start::OfExpression;
  while (const Token* next = input.peek_raw()) {
    if (next->is_group(Delimiter::None)) {
      out.append_tree(input.tokens(), *input.next_tree());
      begin_expr = false;
      continue;
    }
    if (begin_expr && next->is_punct('.')) {
      QV_TRY(bool rewritten, rewrite_leading_dot(input, out));
      if (rewritten) {
        begin_expr = false;
        continue;
      }
    }
    begin_expr = begins_expr_after(*next);
    if (next->is_group()) {
      QV_CHECK(copy_group(input, depth, out));
    } else {
      out.append_tree(input.tokens(), *input.next_tree());
    }
  }
  return Ok{};
}

// The arguments of a display, the rest of `input` after its format literal, copied with `.name`,
// `.0` and `.0.1` member shorthand rewritten to the fields' bindings.
Result<TokenStream> rewrite_member_shorthand(ParseStream& input) {
  TokenStream out;
  QV_CHECK(copy_expr_tokens(input, Start::AfterOperand, out));
  return out;
}

// A path names a helper attribute only when it is exactly that one plain identifier.
bool path_is(const TokenStream& tokens, const platform::Path& path, Str name) {
  return !path.leading_colon && path.segments.size() == 1 &&
         path.segments[0].arguments == platform::PathSegment::Arguments::None &&
         tokens[path.segments[0].ident].is_ident(name);
}

Status parse_bare_helper(Attrs& attrs, const TokenStream& tokens, const Attribute& attribute,
                         const FieldAttribute& helper) {
  if (attribute.style != Attribute::Style::Path) {
    if (helper.skip_when_not_bare) return Ok{};
    const Token& args = tokens[attribute.args];
    return Error::at(args.is_group() ? args.open() : args.span, "unexpected token in attribute");
  }
  if (attrs.*helper.slot) {
    return Error::over(whole_attribute(tokens, attribute), helper.duplicate);
  }
  attrs.*helper.slot = &attribute;
  return Ok{};
}

Status parse_transparent(Attrs& attrs, ParseStream& args, const TokenStream& tokens,
                         const Attribute& attribute) {
  SpanId keyword_span = tokens[*args.next_ident("transparent")].span;
  if (attrs.transparent) {
    return Error::over(whole_attribute(tokens, attribute),
                       "duplicate #[error(transparent)] attribute");
  }
  attrs.transparent = Transparent{&attribute, keyword_span};
  return Ok{};
}

// Everything after the format literal: nothing, a lone trailing comma, or the arguments.
Result<TokenStream> parse_format_arguments(ParseStream& args) {
  if (args.is_empty()) return TokenStream{};
  if (args.peek_punct(",") && args.peek_nth(1) == nullptr) {
    args.next_punct(",");
    return TokenStream{};
  }
  return rewrite_member_shorthand(args);
}

Status parse_display(Attrs& attrs, ParseStream& args, const TokenStream& tokens,
                     const Attribute& attribute) {
  Display display;
  display.attribute = &attribute;
  display.format_literal.append_tree(tokens, *args.next_literal());
  QV_TRY(display.arguments, parse_format_arguments(args));
  display.needs_formatting = !display.arguments.empty();
  // Checked only now, so that a second attribute with malformed arguments reports those.
  if (attrs.display) {
    return Error::over(whole_attribute(tokens, attribute),
                       "only one #[error(...)] attribute is allowed");
  }
  attrs.display = move(display);
  return Ok{};
}

}  // namespace

void Display::render(TokenStream& out) const {
  if (needs_formatting) {
    platform::quote(out, "::core::write!(__formatter, # #)", {format_literal, arguments});
  } else {
    platform::quote(out, "__formatter.write_str(#)", {format_literal});
  }
}

Opt<SpanId> Attrs::span() const {
  if (display) return display->literal_span();
  if (transparent) return transparent->keyword_span;
  return platform::nothing;
}

SpanRange whole_attribute(const TokenStream& tokens, const Attribute& attribute) {
  return platform::span_range(tokens, attribute.range);
}

Status read_attributes(const TokenStream& tokens, Slice<Attribute> attributes, Attrs& attrs) {
  for (const Attribute& attribute : attributes) {
    if (path_is(tokens, attribute.path, "error")) {
      QV_CHECK(parse_error_attribute(attrs, tokens, attribute));
      continue;
    }
    for (const FieldAttribute& helper : kFieldAttributes) {
      if (path_is(tokens, attribute.path, helper.name)) {
        QV_CHECK(parse_bare_helper(attrs, tokens, attribute, helper));
        break;
      }
    }
  }
  return Ok{};
}

// Parses `#[error("format", args...)]` | `#[error(transparent)]`, with any delimiter.
Status parse_error_attribute(Attrs& attrs, const TokenStream& tokens, const Attribute& attribute) {
  if (attribute.style == Attribute::Style::Path) {
    return Error::over(platform::span_range(tokens, attribute.path.range),
                       "expected attribute arguments in parentheses: #[error(...)]");
  }
  if (attribute.style == Attribute::Style::NameValue) {
    return Error::at(tokens[attribute.args].span, "expected parentheses: #[error(...)]");
  }
  ParseStream args = ParseStream::inside(tokens, attribute.args);
  Lookahead lookahead(args);
  if (lookahead.peek_string_literal()) {
    QV_CHECK(parse_display(attrs, args, tokens, attribute));
  } else if (lookahead.peek_ident("transparent")) {
    QV_CHECK(parse_transparent(attrs, args, tokens, attribute));
  } else {
    return lookahead.error();
  }
  return args.expect_end();
}

}  // namespace quorvex::derive
