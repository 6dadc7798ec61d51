// The parser's attributes, visibility, generic parameters and where clauses.
#include "platform/parse/parser.h"

namespace quorvex::platform::parsing {

// ---------------------------------------------------------------------------------------------
// Attributes and visibility

Result<Vec<Attribute>> Parser::outer_attributes(ParseStream& input) {
  // Each attribute is parsed straight into its new element. The first failure ends the loop and
  // returns the error instead of the list.
  Vec<Attribute> attrs;
  while (input.peek_punct("#")) QV_CHECK(attribute(input, attrs.emplace_back()));
  return attrs;
}

// Attribute = `#` `[` Path [Group | `=` Expr] `]`.
Status Parser::attribute(ParseStream& input, Attribute& attr) {
  // The caller must have seen the `#` already, as the result is dereferenced unchecked.
  TokenIndex hash = *input.next_punct("#");
  QV_TRY(TokenIndex group, input.expect_group(Delimiter::Bracket));
  // `input` already stands past the closing bracket, so the contents are read through a cursor of
  // their own and `input.position()` below is the attribute's end.
  ParseStream inner = ParseStream::inside(input.tokens(), group);
  QV_CHECK(path(inner, PathStyle::Mod, attr.path));
  const Token* next = inner.peek();
  if (next && next->is_group() && next->delimiter() != Delimiter::None) {
    attr.style = Attribute::Style::List;
    attr.args = *inner.next_tree();
  } else if (peek_single_eq(inner)) {
    attr.style = Attribute::Style::NameValue;
    // `args` marks the `=` itself. The value is not parsed here, only required to exist; skipping
    // to the end lets the expect_end below pass.
    attr.args = *inner.next_punct("=");
    if (inner.is_empty()) return inner.error("expected expression");
    inner.skip_to_end();
  }
  // Catches whatever follows a bare path or an argument group, such as the `b` in `#[a b]`.
  QV_CHECK(inner.expect_end());
  attr.range = {hash, TokenIndex::at(input.position())};
  return Ok{};
}

namespace {

// Restricted = `(` (`crate` | `self` | `super` | `in` ModPath) `)`.
bool is_restriction(const TokenStream& tokens, TokenIndex group) {
  ParseStream inner = ParseStream::inside(tokens, group);
  // A failed next_ident consumes nothing, so the words can be tried in turn. The word must stand
  // alone: `(crate::A)` is no restriction but a type.
  if (inner.next_ident("crate") || inner.next_ident("self") || inner.next_ident("super")) {
    return inner.is_empty();
  }
  if (!inner.next_ident("in")) return false;
  Path path;
  // A temporary Parser counts its depth from zero, and its error is dropped because only a yes or
  // no is wanted.
  return Parser().path(inner, PathStyle::Mod, path).ok() && inner.is_empty();
}

// Visibility = [`pub` [Restricted]], or an invisible group holding one (`$vis:vis`, possibly
// empty). A parenthesised group after `pub` that is no restriction is a tuple field's type.
bool is_visibility_group(const TokenStream& tokens, TokenIndex group) {
  ParseStream inner = ParseStream::inside(tokens, group);
  if (inner.is_empty()) return true;
  if (!inner.next_ident("pub")) return false;
  if (inner.peek_group(Delimiter::Parenthesis)) {
    // is_restriction needs the index of the parenthesis itself, so invisible headers before it are
    // stepped over. A group that is no restriction stays unread, and the emptiness test below then
    // fails.
    size_t restriction = inner.position();
    while (tokens[restriction].is_group(Delimiter::None)) ++restriction;
    if (is_restriction(tokens, TokenIndex::at(restriction))) inner.next_tree();
  }
  return inner.is_empty();
}

}  // namespace

// An absent visibility is not an error: the range returned is empty, with begin equal to end.
Result<TokenRange> Parser::visibility(ParseStream& input) {
  size_t begin = input.position();
  const Token* raw = input.peek_raw();
  // Any other invisible group, such as one holding a field's type, must not be consumed whole
  // here.
  if (raw && raw->is_group(Delimiter::None) &&
      is_visibility_group(input.tokens(), TokenIndex::at(begin))) {
    input.next_tree();
    return range_from(begin, input);
  }
  if (!input.next_ident("pub")) return range_from(begin, input);
  // The parenthesis is taken on a fork and committed only if it is a restriction. In `pub (A, B)`
  // the group is left for the type parser. With `pub` at 3 and `(crate)` at 4 and 5, the range is
  // [3, 6).
  ParseStream probe = input.fork();
  if (auto group = probe.next_group(Delimiter::Parenthesis)) {
    if (is_restriction(input.tokens(), *group)) input.commit(probe);
  }
  return range_from(begin, input);
}

// ---------------------------------------------------------------------------------------------
// Generics

// Generics = [`<` (GenericParam `,`)* [GenericParam] `>`].
Status Parser::generic_params(ParseStream& input, Generics& out) {
  // No `<` is a success that leaves has_brackets untouched, while `<>` sets it and adds no
  // parameters.
  if (!input.next_punct("<")) return Ok{};
  out.has_brackets = true;
  while (!input.next_punct(">")) {
    QV_CHECK(generic_param(input, out.params.emplace_back()));
    // After a comma the loop tests for `>` again, which admits a trailing comma. Without one the
    // list has to close, so `<T U>` fails with "expected `>`".
    if (input.next_punct(",")) continue;
    return discard(input.expect_punct(">"));
  }
  return Ok{};
}

Status Parser::skip_generic_params(ParseStream& input) {
  Generics skipped;
  return generic_params(input, skipped);
}

// GenericParam = attributes (lifetime [`:` LifetimeBounds] | TypeParam | ConstParam).
Status Parser::generic_param(ParseStream& input, GenericParam& param) {
  // Taken before the attributes, so the parameter's range covers them.
  size_t begin = input.position();
  QV_TRY(param.attrs, outer_attributes(input));
  // Created after the attributes are consumed, so that its error points at the parameter. When
  // both tests fail it reads "expected lifetime or identifier".
  Lookahead lookahead(input);
  if (lookahead.peek_lifetime()) {
    param.kind = GenericParam::Kind::Lifetime;
    param.name = *input.next_lifetime();
    if (peek_single_colon(input)) {
      input.next_punct(":");
      // Taken after the colon, so the bounds exclude it.
      size_t bounds_begin = input.position();
      QV_CHECK(lifetime_bounds(input));
      param.bounds = range_from(bounds_begin, input);
    }
  } else if (lookahead.test(is_path_ident(input.peek()) || input.peek_ident("const"),
                            "identifier")) {
    QV_CHECK(type_or_const_param(input, param));
  } else {
    return lookahead.error();
  }
  param.range = range_from(begin, input);
  return Ok{};
}

// TypeParam = ident [`:` [Bounds]] [`=` Type];
// ConstParam = `const` ident `:` Type [`=` ConstValue].
Status Parser::type_or_const_param(ParseStream& input, GenericParam& param) {
  bool is_const = input.next_ident("const").has_value();
  param.kind = is_const ? GenericParam::Kind::Const : GenericParam::Kind::Type;
  // Checked before the name is taken, so the dereference below has a value.
  if (!is_path_ident(input.peek())) return input.error("expected identifier");
  param.name = *input.next_ident();
  if (is_const) {
    QV_CHECK(discard(input.expect_punct(":")));
    size_t type_begin = input.position();
    QV_CHECK(skip_type(input, Plus::Allowed));
    param.const_type = range_from(type_begin, input);
  } else if (peek_single_colon(input)) {
    input.next_punct(":");
    size_t bounds_begin = input.position();
    // Bounds may be empty after the colon: `T:` is accepted and records an empty range.
    if (peek_bound(input)) QV_CHECK(bounds(input, Plus::Allowed));
    param.bounds = range_from(bounds_begin, input);
  }
  if (!peek_single_eq(input)) return Ok{};
  input.next_punct("=");
  size_t default_begin = input.position();
  // The default follows the parameter's kind: `const N: usize = 3` reads a constant value, `T =
  // u8` a type. Only its range is kept.
  QV_CHECK(is_const ? const_value(input) : skip_type(input, Plus::Allowed));
  param.default_value = range_from(default_begin, input);
  return Ok{};
}

// WhereClause = `where` (Predicate `,`)* [Predicate], ending before a body or `;`.
Status Parser::where_clause(ParseStream& input, Opt<WhereClause>& out) {
  if (!input.peek_ident("where")) return Ok{};
  out = WhereClause{};
  WhereClause& clause = *out;
  clause.where_token = *input.next_ident();
  // Tested again after each comma, so `where T: A, {` ends cleanly with trailing_comma true, and
  // `where {` yields a clause without predicates.
  while (!input.is_empty() && !input.peek_group(Delimiter::Brace) && !input.peek_punct(";")) {
    QV_TRY(TokenRange predicate, where_predicate(input));
    clause.predicates.push_back(predicate);
    clause.trailing_comma = input.next_punct(",").has_value();
    // Whatever follows a predicate without a comma is left for the caller to judge.
    if (!clause.trailing_comma) break;
  }
  return Ok{};
}

// Predicate = [`for<..>`] (lifetime `:` LifetimeBounds | Type `:` [Bounds]).
Result<TokenRange> Parser::where_predicate(ParseStream& input) {
  size_t begin = input.position();
  // Lifetimes are tried first; when there is none, nothing is consumed and the type form starts
  // from the same place.
  if (input.next_lifetime()) {
    if (!peek_single_colon(input)) return input.error("expected `:`");
    input.next_punct(":");
    QV_CHECK(lifetime_bounds(input));
    return range_from(begin, input);
  }
  if (input.next_ident("for")) QV_CHECK(skip_generic_params(input));
  // The whole type is stepped over before the colon is looked for, so in `T::Item: Clone` the `::`
  // belongs to the type and only the single `:` ends it.
  QV_CHECK(skip_type(input, Plus::Allowed));
  if (!peek_single_colon(input)) return input.error("expected `:`");
  input.next_punct(":");
  if (peek_bound(input)) QV_CHECK(bounds(input, Plus::Allowed));
  return range_from(begin, input);
}

}  // namespace quorvex::platform::parsing
