// The parser's items, fields and variants, and its entry points.
#include "platform/parse/parser.h"

namespace quorvex::platform {
namespace parsing {
namespace {

// The name of an item, field or variant: any identifier but a keyword of every edition (raw ones
// included).
Result<TokenIndex> name(ParseStream& input) {
  // The keyword test dereferences `peek()`, so it must come second: `peek_ident` has by then shown
  // that a token is there. A raw `r#struct` passes, because is_keyword_in_every_edition is false
  // for raw tokens.
  if (!input.peek_ident() || is_keyword_in_every_edition(*input.peek())) {
    return input.error("expected identifier");
  }
  return *input.next_ident();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Items

// DeriveInput = attributes Visibility (`struct` | `enum` | `union`) ident Generics Body.
Status Parser::derive_input(const TokenStream& tokens, DeriveInput& item) {
  ParseStream input = ParseStream::over(tokens);
  // The item keeps a pointer, not a copy. Every range below is an index into this stream, and
  // append_impl_generics and its siblings read it back through the pointer.
  item.tokens = &tokens;
  QV_TRY(item.attrs, outer_attributes(input));
  QV_TRY(item.vis, visibility(input));
  if (input.next_ident("struct")) {
    item.body = DeriveInput::Body::Struct;
  } else if (input.next_ident("enum")) {
    item.body = DeriveInput::Body::Enum;
  } else if (input.next_ident("union")) {
    item.body = DeriveInput::Body::Union;
  } else {
    return input.error("expected `struct`, `enum` or `union`");
  }
  QV_TRY(item.name, name(input));
  // The where clause is not read here. Its place depends on the body (after the parentheses of a
  // tuple struct, before the braces otherwise), so struct_body and enum_body fill in
  // `item.generics.where_clause`.
  QV_CHECK(generic_params(input, item.generics));
  QV_CHECK(item.body == DeriveInput::Body::Enum ? enum_body(input, item)
                                                : struct_body(input, item));
  QV_CHECK(input.expect_end());
  // Since expect_end has shown that nothing is left over, the item's range is the whole stream,
  // leading attributes included.
  item.range = {TokenIndex{0}, TokenIndex::at(tokens.size())};
  return Ok{};
}

// StructBody = WhereClause `{` NamedFields `}` | `(` Fields `)` WhereClause `;`
//            | WhereClause `;`. A union takes the braced form only.
Status Parser::struct_body(ParseStream& input, DeriveInput& item) {
  const TokenStream& tokens = input.tokens();
  bool is_union = item.body == DeriveInput::Body::Union;
  // Parentheses are looked for before any where clause, because in `struct A<T>(T) where T: B;`
  // the clause follows the fields. A union with parentheses falls through to the error at the end.
  if (!is_union && input.peek_group(Delimiter::Parenthesis)) {
    QV_CHECK(fields(tokens, *input.next_group(Delimiter::Parenthesis), item.fields));
    QV_CHECK(where_clause(input, item.generics.where_clause));
    return discard(input.expect_punct(";"));
  }
  QV_CHECK(where_clause(input, item.generics.where_clause));
  if (auto group = input.next_group(Delimiter::Brace)) return fields(tokens, *group, item.fields);
  // A unit struct leaves `item.fields` untouched, at its default kind Unit. `struct A {}` goes
  // through fields() instead and becomes Named with no fields.
  if (!is_union && input.next_punct(";")) return Ok{};
  return input.error(is_union ? "expected `{`" : "expected `{`, `(` or `;`");
}

// EnumBody = WhereClause `{` (Variant `,`)* [Variant] `}`.
Status Parser::enum_body(ParseStream& input, DeriveInput& item) {
  QV_CHECK(where_clause(input, item.generics.where_clause));
  QV_TRY(TokenIndex group, input.expect_group(Delimiter::Brace));
  ParseStream inner = ParseStream::inside(input.tokens(), group);
  // A trailing comma brings the loop back to an empty stream, which ends it. Without a comma the
  // loop breaks, and expect_end turns anything left into an error: in `A B` it fails at `B`.
  while (!inner.is_empty()) {
    QV_CHECK(variant(inner, item.variants.emplace_back()));
    if (!inner.next_punct(",")) break;
  }
  return inner.expect_end();
}

// Fields = (Field `,`)* [Field], inside braces (named) or parentheses (positional).
Status Parser::fields(const TokenStream& tokens, TokenIndex group, Fields& out) {
  ParseStream inner = ParseStream::inside(tokens, group);
  bool named = tokens[group].is_group(Delimiter::Brace);
  // The kind is set before any field is read, so an empty `{}` or `()` still differs from Unit.
  out.kind = named ? Fields::Kind::Named : Fields::Kind::Unnamed;
  while (!inner.is_empty()) {
    QV_CHECK(field(inner, named, out.fields.emplace_back()));
    if (!inner.next_punct(",")) break;
  }
  return inner.expect_end();
}

// Field = attributes Visibility [ident `:`] Type.
Status Parser::field(ParseStream& input, bool named, Field& out) {
  size_t begin = input.position();
  QV_TRY(out.attrs, outer_attributes(input));
  QV_TRY(out.vis, visibility(input));
  if (named) {
    QV_TRY(out.name, name(input));
    // `a::B` must not pass as the name `a` and a colon, so the colon is checked to stand alone
    // before it is consumed.
    if (!peek_single_colon(input)) return input.error("expected `:`");
    input.next_punct(":");
  }
  QV_CHECK(type(input, Plus::Allowed, out.type));
  out.range = range_from(begin, input);
  return Ok{};
}

// Variant = attributes [Visibility] ident [`{` NamedFields `}` | `(` Fields `)`] [`=` Expr].
Status Parser::variant(ParseStream& input, Variant& out) {
  size_t begin = input.position();
  QV_TRY(out.attrs, outer_attributes(input));
  // A visibility on a variant is accepted and then dropped, as Variant has no place for it. Its
  // tokens still fall within the variant's range.
  QV_CHECK(discard(visibility(input)));
  QV_TRY(out.name, name(input));
  Opt<TokenIndex> group = input.next_group(Delimiter::Brace);
  // With neither kind of group, fields() is not called and the variant keeps the kind Unit.
  if (!group) group = input.next_group(Delimiter::Parenthesis);
  if (group) QV_CHECK(fields(input.tokens(), *group, out.fields));
  if (peek_single_eq(input)) {
    input.next_punct("=");
    QV_TRY(out.discriminant, discriminant(input));
  }
  out.range = range_from(begin, input);
  return Ok{};
}

// Any expression up to the next top-level `,`. Commas inside `::<..>` belong to the expression;
// every other comma outside a group ends it.
Result<TokenRange> Parser::discriminant(ParseStream& input) {
  size_t begin = input.position();
  // Counts the open `<` of turbofish arguments. In `size::<u8, u16>(), B` the depth is 1 at the
  // first comma, which is stepped over. `>` brings it back to 0, `()` is passed as one tree, and
  // the comma before `B` ends the expression.
  size_t angle_depth = 0;
  while (const Token* token = input.peek_raw()) {
    if (angle_depth == 0 && token->is_punct(',')) break;
    if (token->is_punct() && peek_turbofish(input)) {
      input.next_punct("::");
      input.next_punct("<");
      ++angle_depth;
      continue;
    }
    // An arrow is taken whole, so that its `>` does not close a level. In `f::<fn(u8) -> u8, A>()`
    // the depth would otherwise reach 0 too early and the comma before `A` would end the
    // expression.
    if (token->is_punct() && input.next_punct("->")) continue;
    // Outside a turbofish `<` and `>` are operators, as in `1 << 3`, and are not counted. The same
    // test on `>` keeps the unsigned depth from wrapping below zero.
    if (angle_depth > 0 && token->is_punct('<')) ++angle_depth;
    if (angle_depth > 0 && token->is_punct('>')) --angle_depth;
    input.next_tree();
  }
  if (input.position() == begin) return input.error("expected expression");
  return range_from(begin, input);
}

}  // namespace parsing

using parsing::Parser;
using parsing::PathStyle;

namespace {

// The node that `parse` writes into its place, or its error.
template <class Node, class Parse>
Result<Node> parsed_node(Parse parse) {
  // On failure the half-filled node is dropped and just the error comes out. The caller's stream
  // is not rewound.
  Node node;
  QV_CHECK(parse(node));
  return node;
}

}  // namespace

Result<DeriveInput> parse_derive_input(const TokenStream& tokens) {
  return parsed_node<DeriveInput>(
      [&](DeriveInput& out) { return Parser().derive_input(tokens, out); });
}

Result<Type> parse_type(ParseStream& input) {
  return parsed_node<Type>(
      [&](Type& out) { return Parser().type(input, parsing::Plus::Allowed, out); });
}

Result<Type> parse_type_without_plus(ParseStream& input) {
  // With `+` refused, `usize + 1` yields `usize` and leaves `+ 1` for the caller. If it were
  // allowed, more_bounds would consume the `+` and turn the type into a trait object.
  return parsed_node<Type>(
      [&](Type& out) { return Parser().type(input, parsing::Plus::Refused, out); });
}

Result<Path> parse_expr_path(ParseStream& input) {
  // Path has no member for this flag, so it is dropped here. The segments of `<T>::new` are then
  // just `new`, and the qualified self shows up in the range alone.
  bool has_qself = false;
  return parsed_node<Path>([&](Path& out) {
    return Parser().maybe_qualified_path(input, PathStyle::Expr, out, has_qself);
  });
}

Result<Path> parse_type_path(ParseStream& input) {
  bool has_qself = false;
  return parsed_node<Path>([&](Path& out) {
    return Parser().maybe_qualified_path(input, PathStyle::Type, out, has_qself);
  });
}

Result<Vec<GenericArgument>> parse_turbofish(ParseStream& input) {
  return parsed_node<Vec<GenericArgument>>(
      [&](Vec<GenericArgument>& out) { return Parser().turbofish(input, out); });
}

Result<Vec<Attribute>> parse_outer_attributes(ParseStream& input) {
  return Parser().outer_attributes(input);
}

Result<TokenRange> parse_where_predicate(ParseStream& input) {
  return Parser().where_predicate(input);
}

}  // namespace quorvex::platform
