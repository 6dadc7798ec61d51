// The parser's items, fields and variants, and its entry points.
#include "platform/move.h"
#include "platform/parser.h"

namespace quorvex::platform {
namespace parsing {
namespace {

// The name of an item, field or variant: any identifier but a keyword of every edition (raw ones
// included).
Result<TokenIndex> name(ParseStream& input) {
  // The order matters: `peek_ident` must succeed before the token is dereferenced. `r#type`
  // passes, as does `async`, which is a keyword in later editions only.
  if (!input.peek_ident() || is_keyword_in_every_edition(*input.peek())) {
    return input.error("expected identifier");
  }
  return *input.next_ident();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Items

// DeriveInput = attributes Visibility (`struct` | `enum` | `union`) ident Generics Body.
Result<DeriveInput> Parser::derive_input(const TokenStream& tokens) {
  ParseStream input = ParseStream::over(tokens);
  DeriveInput item;
  // The item borrows the stream and its ranges are indices into it, so `tokens` must outlive the
  // returned value.
  item.tokens = &tokens;
  QV_TRY(item.attrs, outer_attributes(input));
  QV_TRY(item.vis, visibility(input));
  // The body kind must be set before the body is parsed: it picks the body parser, and
  // `struct_body` reads it to recognise a union.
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
  // Must come before the body, whose parser stores the where clause inside `item.generics`;
  // assigning the generics later would wipe it out.
  QV_TRY(item.generics, generic_params(input));
  QV_CHECK(item.body == DeriveInput::Body::Enum ? enum_body(input, item)
                                                : struct_body(input, item));
  QV_CHECK(input.expect_end());
  // `expect_end` has shown that nothing follows the item, so the range can simply span the whole
  // stream.
  item.range = {TokenIndex{0}, TokenIndex::at(tokens.size())};
  return item;
}

// StructBody = WhereClause `{` NamedFields `}` | `(` Fields `)` WhereClause `;`
//            | WhereClause `;`. A union takes the braced form only.
Status Parser::struct_body(ParseStream& input, DeriveInput& item) {
  const TokenStream& tokens = input.tokens();
  bool is_union = item.body == DeriveInput::Body::Union;
  // A tuple struct has its where clause after the fields, as in `struct A<T>(T) where T: B;`, so
  // this form is handled before looking for `where`.
  if (!is_union && input.peek_group(Delimiter::Parenthesis)) {
    QV_TRY(item.fields, fields(tokens, *input.next_group(Delimiter::Parenthesis)));
    QV_TRY(item.generics.where_clause, where_clause(input));
    return discard(input.expect_punct(";"));
  }
  QV_TRY(item.generics.where_clause, where_clause(input));
  if (auto group = input.next_group(Delimiter::Brace)) {
    QV_TRY(item.fields, fields(tokens, *group));
    return Ok{};
  }
  // A unit struct leaves `item.fields` as it was constructed.
  if (!is_union && input.next_punct(";")) return Ok{};
  return input.error(is_union ? "expected `{`" : "expected `{`, `(` or `;`");
}

// EnumBody = WhereClause `{` (Variant `,`)* [Variant] `}`.
Status Parser::enum_body(ParseStream& input, DeriveInput& item) {
  QV_TRY(item.generics.where_clause, where_clause(input));
  QV_TRY(TokenIndex group, input.expect_group(Delimiter::Brace, "`{`"));
  ParseStream inner = ParseStream::inside(input.tokens(), group);
  while (!inner.is_empty()) {
    QV_TRY(Variant variant, this->variant(inner));
    item.variants.push_back(move(variant));
    // Without a comma the list must be over. In `A B` the loop stops after `A` and `expect_end`
    // reports `B`.
    if (!inner.next_punct(",")) break;
  }
  return inner.expect_end();
}

// Fields = (Field `,`)* [Field], inside braces (named) or parentheses (positional).
Result<Fields> Parser::fields(const TokenStream& tokens, TokenIndex group) {
  ParseStream inner = ParseStream::inside(tokens, group);
  Fields fields;
  // The delimiter alone decides whether the fields have names, so `group` must be a brace or
  // parenthesis group.
  bool named = tokens[group].is_group(Delimiter::Brace);
  fields.kind = named ? Fields::Kind::Named : Fields::Kind::Unnamed;
  while (!inner.is_empty()) {
    QV_TRY(Field field, this->field(inner, named));
    fields.fields.push_back(move(field));
    if (!inner.next_punct(",")) break;
  }
  QV_CHECK(inner.expect_end());
  return fields;
}

// Field = attributes Visibility [ident `:`] Type.
Result<Field> Parser::field(ParseStream& input, bool named) {
  size_t begin = input.position();
  Field field;
  QV_TRY(field.attrs, outer_attributes(input));
  QV_TRY(field.vis, visibility(input));
  if (named) {
    QV_TRY(field.name, name(input));
    // A lone colon is required, so `a::B` in a braced body is an error and not a field called `a`.
    if (!peek_single_colon(input)) return input.error("expected `:`");
    input.next_punct(":");
  }
  // `+` is allowed because the type ends at a comma or at the end of the group.
  QV_CHECK(type(input, true, field.type));
  field.range = range_from(begin, input);
  return field;
}

// Variant = attributes [Visibility] ident [`{` NamedFields `}` | `(` Fields `)`] [`=` Expr].
Result<Variant> Parser::variant(ParseStream& input) {
  size_t begin = input.position();
  Variant variant;
  QV_TRY(variant.attrs, outer_attributes(input));
  // A visibility is accepted before a variant's name but not stored; it still lies within the
  // variant's range.
  QV_CHECK(discard(visibility(input)));
  QV_TRY(variant.name, name(input));
  Opt<TokenIndex> group = input.next_group(Delimiter::Brace);
  if (!group) group = input.next_group(Delimiter::Parenthesis);
  // With neither group this is a unit variant and `variant.fields` keeps its initial state.
  if (group) {
    QV_TRY(variant.fields, fields(input.tokens(), *group));
  }
  if (peek_single_eq(input)) {
    input.next_punct("=");
    QV_TRY(variant.discriminant, discriminant(input));
  }
  variant.range = range_from(begin, input);
  return variant;
}

// Any expression up to the next top-level `,`. Commas inside `::<..>` belong to the expression;
// every other comma outside a group ends it.
Result<TokenRange> Parser::discriminant(ParseStream& input) {
  size_t begin = input.position();
  // Number of open `<` that started with a turbofish; a comma ends the expression only at zero. In
  // `f::<A, B<C>>(1), X` the depth goes 1, 2, 1, 0, so the first comma is kept and the one after
  // `(1)` ends it.
  size_t angle_depth = 0;
  while (const Token* token = input.peek_raw()) {
    if (angle_depth == 0 && token->is_punct(',')) break;
    // `peek_raw` shows an invisible group as a group. Asking for a punct first keeps such a group
    // whole, even when its contents begin with `::<`.
    if (token->is_punct() && peek_turbofish(input)) {
      input.next_punct("::");
      input.next_punct("<");
      ++angle_depth;
      continue;
    }
    // Taken as one unit so that the `>` of `->` does not close an angle bracket, as in `f::<fn(A)
    // -> B, C>()`.
    if (token->is_punct() && input.next_punct("->")) continue;
    // Outside a turbofish `<` is a comparison or a shift, so it is not counted.
    if (angle_depth > 0 && token->is_punct('<')) ++angle_depth;
    if (angle_depth > 0 && token->is_punct('>')) --angle_depth;
    input.next_tree();
  }
  // Catches `A = ,` and `A =` at the end of the body, where nothing was read.
  if (input.position() == begin) return input.error("expected expression");
  return range_from(begin, input);
}

}  // namespace parsing

using parsing::Parser;
using parsing::PathStyle;

// Each entry point makes its own `Parser`, so the nesting depth of one call does not carry over
// into the next.
Result<DeriveInput> parse_derive_input(const TokenStream& tokens) {
  return Parser().derive_input(tokens);
}

namespace {

// The node that `parse` writes into its place, or its error.
template <class Node, class Parse>
Result<Node> parsed_node(Parse parse) {
  Node node;
  // On failure only the error is returned; the partly filled node is dropped.
  QV_CHECK(parse(node));
  return node;
}

}  // namespace

// Takes a following `+` as more bounds, so `A + B` is read as one trait object.
Result<Type> parse_type(ParseStream& input) {
  return parsed_node<Type>([&](Type& out) { return Parser().type(input, true, out); });
}

// Stops before a `+`: of `u8 + 1` it reads `u8` and leaves `+ 1` to the caller.
Result<Type> parse_type_without_plus(ParseStream& input) {
  return parsed_node<Type>([&](Type& out) { return Parser().type(input, false, out); });
}

// Generic arguments need the turbofish here, since a plain `<` after a name is left unread.
// `has_qself` only serves the call and is not handed back.
Result<Path> parse_expr_path(ParseStream& input) {
  bool has_qself = false;
  return parsed_node<Path>([&](Path& out) {
    return Parser().maybe_qualified_path(input, PathStyle::Expr, out, has_qself);
  });
}

// Like `parse_expr_path`, but `Vec<u8>` and `Fn(u8) -> u8` are read with their arguments.
Result<Path> parse_type_path(ParseStream& input) {
  bool has_qself = false;
  return parsed_node<Path>([&](Path& out) {
    return Parser().maybe_qualified_path(input, PathStyle::Type, out, has_qself);
  });
}

// Fails unless the input stands at `::<`; an empty `::<>` gives an empty list.
Result<Vec<GenericArgument>> parse_turbofish(ParseStream& input) {
  return parsed_node<Vec<GenericArgument>>(
      [&](Vec<GenericArgument>& out) { return Parser().turbofish(input, out); });
}

Result<Vec<Attribute>> parse_outer_attributes(ParseStream& input) {
  return Parser().outer_attributes(input);
}

// Reads one predicate without its comma, so a caller with a list has to consume the separators.
Result<TokenRange> parse_where_predicate(ParseStream& input) {
  return Parser().where_predicate(input);
}

}  // namespace quorvex::platform
