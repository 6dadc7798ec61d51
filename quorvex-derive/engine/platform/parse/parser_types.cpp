// The parser's types, and the helpers its sources share. Types, paths, generic arguments and
// bounds are what nesting recurses through.
#include "platform/parse/parser.h"
#include "platform/text/keywords.h"

namespace quorvex::platform::parsing {

bool is_keyword_in_every_edition(const Token& token) {
  // Raw identifiers are names whatever their text. A word reserved in some editions and not in
  // others does not count as a keyword here.
  return token.is_ident() && !token.raw() && platform::is_keyword_of_every_edition(token.text);
}

bool is_path_ident(const Token* token) {
  // Null is accepted and gives false, so callers can pass `peek()` at the end of a stream without
  // a test of their own.
  if (!token || !token->is_ident()) return false;
  if (!is_keyword_in_every_edition(*token)) return true;
  return is_path_keyword(token->text);
}

// `:` that does not begin `::`.
bool peek_single_colon(const ParseStream& input) {
  return input.peek_punct(":") && !input.peek_punct("::");
}

bool peek_single_eq(const ParseStream& input) {
  // `peek_punct("=")` also matches the first character of a longer operator, so `==` and `=>` are
  // ruled out by name. Otherwise they would be split, with half of them taken as a binding or a
  // discriminant.
  return input.peek_punct("=") && !input.peek_punct("==") && !input.peek_punct("=>");
}

bool peek_underscore(const ParseStream& input) {
  const Token* token = input.peek();
  // `_` can arrive as punctuation or as an identifier, and both forms are recognised.
  return token && (token->is_punct('_') || (token->is_ident() && token->text == "_"));
}

// A constant that no type could be mistaken for: a literal, a negative literal, a block, or
// `true` / `false`.
bool peek_const_value(const ParseStream& input) {
  return input.peek_literal() || input.peek_punct("-") || input.peek_group(Delimiter::Brace) ||
         input.peek_ident("true") || input.peek_ident("false");
}

// `Item` or `Gat<'a>` before `=` or `:` in generic arguments: one plain segment.
bool names_associated_item(const Type& type) {
  // `Item` and `Gat<'a>` pass. `a::Item`, `::Item`, `<T>::Item` and `Fn(u8)` do not, so an `=` or
  // `:` after one of those is left unread.
  return type.kind == Type::Kind::Path && !type.has_qself && !type.path.leading_colon &&
         type.path.segments.size() == 1 &&
         type.path.segments[0].arguments != PathSegment::Arguments::Parenthesized;
}

// `::` followed by `<`: generic arguments written in expression style.
bool peek_turbofish(const ParseStream& input) {
  if (!input.peek_punct("::")) return false;
  // The fork takes the `::` so that the token after it can be tested. `input` itself stays in
  // front of the `::`.
  ParseStream probe = input.fork();
  probe.next_punct("::");
  return probe.peek_punct("<");
}

// `::` followed by something that continues a path.
bool peek_path_separator(const ParseStream& input) {
  if (!input.peek_punct("::")) return false;
  ParseStream probe = input.fork();
  probe.next_punct("::");
  return is_path_ident(probe.peek());
}

Status Parser::check_depth(const ParseStream& input) const {
  // Must run before the DepthGuard of the same call, as in type() and bound(). With a limit of
  // 512, a type entered at `depth_` 511 is read and one entered at 512 is refused.
  if (depth_ >= kMaxNesting) return nesting_too_deep(input.span());
  return Ok{};
}

Status Parser::skip_type(ParseStream& input, Plus plus) {
  // The type goes through the full parse, so errors in it are still reported. Just the resulting
  // node is thrown away.
  Type skipped;
  return type(input, plus, skipped);
}

Status Parser::skip_path(ParseStream& input, PathStyle style) {
  Path skipped;
  return path(input, style, skipped);
}

// ---------------------------------------------------------------------------------------------
// Types

// Type = Group | Paren | Tuple | Slice | Array | Never | Infer | Reference | Ptr | BareFn
//      | TraitObject | ImplTrait | Path | Macro.
Status Parser::type(ParseStream& input, Plus plus, Type& out) {
  QV_CHECK(check_depth(input));
  DepthGuard guard(depth_);
  // An invisible group is tested on the raw token and before all other forms, so that it becomes a
  // Group node of its own.
  const Token* raw = input.peek_raw();
  if (raw && raw->is_group(Delimiter::None)) return group_type(input, out);
  if (input.peek_group(Delimiter::Parenthesis)) return paren_type(input, plus, out);
  if (input.peek_group(Delimiter::Bracket)) return bracket_type(input, out);
  if (input.peek_punct("&")) return reference_type(input, out);
  if (input.peek_punct("*")) return pointer_type(input, out);
  // Taken before `fn`, `impl` or `dyn` is consumed and handed on to the helpers, so that the
  // node's range includes the keyword.
  size_t begin = input.position();
  if (input.peek_punct("!") || peek_underscore(input)) {
    out.kind = input.peek_punct("!") ? Type::Kind::Never : Type::Kind::Infer;
    input.next_tree();
    out.range = range_from(begin, input);
    return Ok{};
  }
  if (input.peek_ident("fn") || input.peek_ident("unsafe") || input.peek_ident("extern")) {
    return bare_fn_type(input, begin, out);
  }
  if (input.peek_ident("for")) return for_type(input, plus, out);
  if (input.next_ident("impl")) {
    return bounded_type(input, begin, Type::Kind::ImplTrait, plus, out);
  }
  // Must come before the path test below, because a `dyn` with no bound after it may still be read
  // as a path.
  if (peek_dyn_bounds(input)) {
    input.next_ident("dyn");
    return bounded_type(input, begin, Type::Kind::TraitObject, plus, out);
  }
  if (input.peek_punct("<") || input.peek_punct("::") || is_path_ident(input.peek())) {
    return path_type(input, plus, out);
  }
  return input.error("expected type");
}

Type& Parser::wrap(Type& out, Type::Kind kind) {
  out.kind = kind;
  // The caller parses the inner type straight into the returned element. The reference points into
  // `out.elems`, so nothing may be added there while it is in use.
  return out.elems.emplace_back();
}

// An invisible group from `$t:ty` holds exactly one type.
Status Parser::group_type(ParseStream& input, Type& out) {
  size_t begin = input.position();
  // The group is one tree in the outer stream, so the range set below covers the group itself,
  // while its content is read from a separate stream.
  TokenIndex group = *input.next_tree();
  ParseStream inner = ParseStream::inside(input.tokens(), group);
  QV_CHECK(type(inner, Plus::Allowed, wrap(out, Type::Kind::Group)));
  QV_CHECK(inner.expect_end());
  out.range = range_from(begin, input);
  return Ok{};
}

// `()` | `(T)` | `(T,)` | `(A, B, ..)`; `(Trait) + Send` is a trait object.
Status Parser::paren_type(ParseStream& input, Plus plus, Type& out) {
  size_t begin = input.position();
  TokenIndex group = *input.next_group(Delimiter::Parenthesis);
  ParseStream inner = ParseStream::inside(input.tokens(), group);
  out.kind = Type::Kind::Tuple;
  // The last comma tells `(A)` from `(A,)`. `(A)` has one element and no comma, so it becomes
  // Paren. `(A,)` stays a Tuple of one, and `()` skips the loop and is a Tuple of none.
  bool trailing_comma = false;
  while (!inner.is_empty()) {
    QV_CHECK(type(inner, Plus::Allowed, out.elems.emplace_back()));
    trailing_comma = inner.next_punct(",").has_value();
    if (!trailing_comma) {
      QV_CHECK(inner.expect_end());
      break;
    }
  }
  if (out.elems.size() == 1 && !trailing_comma) out.kind = Type::Kind::Paren;
  out.range = range_from(begin, input);
  // The range must be set by now, since more_bounds moves its end alone. A tuple takes no bounds,
  // so a `+` after `(A, B)` stays in the stream.
  if (out.kind == Type::Kind::Paren) QV_CHECK(more_bounds(input, out, plus));
  return Ok{};
}

// `[T]` | `[T; LEN]`, the length being any expression up to the closing bracket.
Status Parser::bracket_type(ParseStream& input, Type& out) {
  size_t begin = input.position();
  TokenIndex group = *input.next_group(Delimiter::Bracket);
  ParseStream inner = ParseStream::inside(input.tokens(), group);
  // The kind starts as Slice and changes to Array once a `;` is found.
  QV_CHECK(type(inner, Plus::Allowed, wrap(out, Type::Kind::Slice)));
  if (inner.next_punct(";")) {
    if (inner.is_empty()) return inner.error("expected expression");
    out.kind = Type::Kind::Array;
    // The length must not be empty, but its tokens are neither parsed nor recorded apart from the
    // type's range.
    inner.skip_to_end();
  }
  QV_CHECK(inner.expect_end());
  out.range = range_from(begin, input);
  return Ok{};
}

// `&` [lifetime] [`mut`] TypeWithoutPlus; `&&T` is a reference to a reference.
Status Parser::reference_type(ParseStream& input, Type& out) {
  size_t begin = input.position();
  input.next_punct("&");
  if (auto lifetime = input.next_lifetime()) out.lifetime = *lifetime;
  // `mut` is stepped over without a record, so `&T` and `&mut T` differ in their tokens and not in
  // the node's fields.
  input.next_ident("mut");
  // With `+` refused, `&A + B` ends after `A` and leaves `+ B` to the caller. For `&&T` this call
  // meets the second `&` and builds a nested Reference.
  QV_CHECK(type(input, Plus::Refused, wrap(out, Type::Kind::Reference)));
  out.range = range_from(begin, input);
  return Ok{};
}

// `*` (`const` | `mut`) TypeWithoutPlus.
Status Parser::pointer_type(ParseStream& input, Type& out) {
  size_t begin = input.position();
  input.next_punct("*");
  if (!input.next_ident("const") && !input.next_ident("mut")) {
    return input.error("expected `const` or `mut`");
  }
  QV_CHECK(type(input, Plus::Refused, wrap(out, Type::Kind::Ptr)));
  out.range = range_from(begin, input);
  return Ok{};
}

// [`unsafe`] [`extern` [abi]] `fn` `(` params `)` [`->` TypeWithoutPlus]; any `for<..>` is
// already consumed from `begin`.
Status Parser::bare_fn_type(ParseStream& input, size_t begin, Type& out) {
  input.next_ident("unsafe");
  // The ABI string may be missing, so the result of next_literal is ignored.
  if (input.next_ident("extern")) input.next_literal();
  QV_CHECK(discard(input.expect_ident("fn")));
  QV_TRY(TokenIndex params, input.expect_group(Delimiter::Parenthesis));
  ParseStream inner = ParseStream::inside(input.tokens(), params);
  // Parameters and return type are checked but not stored. A BareFn node carries its kind and
  // range, and `elems` stays empty.
  QV_CHECK(bare_fn_params(inner));
  QV_CHECK(return_type(input));
  out.kind = Type::Kind::BareFn;
  out.range = range_from(begin, input);
  return Ok{};
}

// Param = attributes [(name | `_`) `:`] (Type | `...`), comma separated.
Status Parser::bare_fn_params(ParseStream& input) {
  while (!input.is_empty()) {
    QV_CHECK(discard(outer_attributes(input)));
    // A name can be told from a type just by the colon after it, so it is tried on a fork. For `x:
    // u8` the fork passes `x:` and is committed. For `a::B` the colon is not single, the fork is
    // dropped, and `input` still stands at `a`.
    ParseStream name = input.fork();
    if ((name.next_ident() || (peek_underscore(name) && name.next_tree())) &&
        peek_single_colon(name)) {
      name.next_punct(":");
      input.commit(name);
    }
    if (!input.next_punct("...")) QV_CHECK(skip_type(input, Plus::Allowed));
    if (!input.next_punct(",")) break;
  }
  return input.expect_end();
}

Status Parser::return_type(ParseStream& input) {
  if (!input.next_punct("->")) return Ok{};
  // A `+` after the return type belongs to what surrounds it, as with `-> A + B`, where `+ B` is
  // left over.
  return skip_type(input, Plus::Refused);
}

// `for<'a>` starts a higher-ranked fn pointer or a higher-ranked trait bound.
Status Parser::for_type(ParseStream& input, Plus plus, Type& out) {
  size_t begin = input.position();
  input.next_ident("for");
  QV_CHECK(skip_generic_params(input));
  if (input.peek_ident("fn") || input.peek_ident("unsafe") || input.peek_ident("extern")) {
    return bare_fn_type(input, begin, out);
  }
  QV_CHECK(skip_path(input, PathStyle::Type));
  // A `for<..>` before a trait makes a trait object even with no `+` after it, unlike a plain
  // `Fn(A)`, which stays a Path.
  out.kind = Type::Kind::TraitObject;
  out.range = range_from(begin, input);
  return more_bounds(input, out, plus);
}

Status Parser::bounded_type(ParseStream& input, size_t begin, Type::Kind kind, Plus plus,
                            Type& out) {
  // `impl` or `dyn` is already consumed by type(). When `+` is refused a single bound is read, so
  // in `&dyn A + B` the object is `dyn A`.
  QV_CHECK(bounds(input, plus));
  out.kind = kind;
  out.range = range_from(begin, input);
  return Ok{};
}

// Path | QualifiedPath | Macro (`m!(..)`) | bare trait object `Path + ..`.
Status Parser::path_type(ParseStream& input, Plus plus, Type& out) {
  size_t begin = input.position();
  QV_CHECK(maybe_qualified_path(input, PathStyle::Type, out.path, out.has_qself));
  // A macro's path has no qualified self, and the `!` of `!=` is left alone so that a comparison
  // after a type is not taken for a macro call.
  if (!out.has_qself && input.peek_punct("!") && !input.peek_punct("!=")) {
    input.next_punct("!");
    const Token* body = input.peek();
    // The macro's body must be a group with visible delimiters. It is then passed over as one
    // tree, without a look inside.
    if (!body || !body->is_group() || body->delimiter() == Delimiter::None) {
      return input.error("expected `(`, `[` or `{`");
    }
    input.next_tree();
    out.kind = Type::Kind::Macro;
    out.range = range_from(begin, input);
    return Ok{};
  }
  out.kind = Type::Kind::Path;
  out.range = range_from(begin, input);
  // A `+` after the path changes the node from Path to TraitObject, while `out.path` keeps the
  // first trait.
  return more_bounds(input, out, plus);
}

Status Parser::more_bounds(ParseStream& input, Type& type, Plus plus) {
  // Doing nothing is the normal case, and the type then stays as it was. `+=` is not a `+` here.
  if (plus == Plus::Refused || !input.peek_punct("+") || input.peek_punct("+=")) return Ok{};
  input.next_punct("+");
  // A trailing `+` with no bound after it is accepted, and still makes the type a trait object.
  if (peek_bound(input)) QV_CHECK(bounds(input, Plus::Allowed));
  type.kind = Type::Kind::TraitObject;
  // For `(A) + Send` the inner type of the former Paren goes, as a trait object has no elements.
  type.elems.clear();
  // `begin` is kept and the end moves to the current position. For `A + B` at tokens 0 to 2 the
  // range grows from [0, 1) to [0, 3).
  type.range.end = TokenIndex::at(input.position());
  return Ok{};
}

}  // namespace quorvex::platform::parsing
