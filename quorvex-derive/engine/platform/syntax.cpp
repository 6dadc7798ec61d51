/*
 * Reads the tokens of a struct, enum or union into a tree of nodes, and copies pieces of that tree
 * back out as tokens for impl headers. parse_derive_input descends through attributes, visibility,
 * name, generics and body; the steps advance a shared ParseStream and pass the first error
 * straight up. Bounds, defaults, predicates and discriminants are checked or skipped, then kept as
 * half-open index ranges, so a node is meaningful only beside the token stream it was read from.
 * The append functions rely on exactly where those ranges begin and end.
 */
#include "platform/syntax.h"

#include "platform/move.h"
#include "platform/parser.h"

namespace quorvex::platform {
namespace parsing {
namespace {

// The name of an item, field or variant: any identifier but a keyword of every edition (raw ones
// included).
Result<uint32_t> name(ParseStream& input) {
  // Both tests only peek, so the error is raised before the offending token is taken, and the
  // dereference below always finds an identifier.
  if (!input.peek_ident() || is_keyword_in_every_edition(*input.peek())) {
    return input.error("expected identifier");
  }
  return index32(*input.next_ident());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Attributes and visibility

Result<Vec<Attribute>> Parser::outer_attributes(ParseStream& input) {
  Vec<Attribute> attrs;
  while (input.peek_punct("#")) {
    QV_TRY(Attribute attr, attribute(input));
    attrs.push_back(move(attr));
  }
  return attrs;
}

// Attribute = `#` `[` Path [Group | `=` Expr] `]`.
Result<Attribute> Parser::attribute(ParseStream& input) {
  Attribute attr;
  // Dereferenced unchecked: the caller must have seen the `#` already, as the loop in
  // outer_attributes has.
  size_t hash = *input.next_punct("#");
  QV_TRY(size_t group, input.expect_group(Delimiter::Bracket, "`[`"));
  ParseStream inner = ParseStream::inside(input.tokens(), group);
  QV_CHECK(path(inner, PathStyle::Mod, attr.path));
  const Token* next = inner.peek();
  // A group without visible delimiters is no argument list, so it falls through to the tests
  // below. For a list `args` is the index of the group itself, for a name-value attribute that of
  // the `=`.
  if (next && next->is_group() && next->delimiter != Delimiter::None) {
    attr.style = Attribute::Style::List;
    attr.args = index32(*inner.next_tree());
  } else if (peek_single_eq(inner)) {
    attr.style = Attribute::Style::NameValue;
    attr.args = index32(*inner.next_punct("="));
    // The value is not parsed here, only required to exist: `#[a = ]` fails, while anything after
    // the `=` is skipped so that expect_end below succeeds.
    if (inner.is_empty()) return inner.error("expected expression");
    inner.skip_to_end();
  }
  QV_CHECK(inner.expect_end());
  attr.range = {index32(hash), index32(input.position())};
  return attr;
}

namespace {

// Restricted = `(` (`crate` | `self` | `super` | `in` ModPath) `)`.
bool is_restriction(const TokenStream& tokens, size_t group) {
  ParseStream inner = ParseStream::inside(tokens, group);
  // The keyword must be the whole content. In `struct S(pub (crate::A));` tokens remain after
  // `crate`, so the parentheses are the field's type and not a restriction.
  if (inner.next_ident("crate") || inner.next_ident("self") || inner.next_ident("super")) {
    return inner.is_empty();
  }
  if (!inner.next_ident("in")) return false;
  // The path is parsed only to learn whether it is well formed and reaches the end of the group;
  // the node itself is dropped.
  Path path;
  return Parser().path(inner, PathStyle::Mod, path).ok() && inner.is_empty();
}

// Visibility = [`pub` [Restricted]], or an invisible group holding one (`$vis:vis`, possibly
// empty). A parenthesised group after `pub` that is no restriction is a tuple field's type.
bool is_visibility_group(const TokenStream& tokens, size_t group) {
  ParseStream inner = ParseStream::inside(tokens, group);
  if (inner.is_empty()) return true;
  if (!inner.next_ident("pub")) return false;
  if (inner.peek_group(Delimiter::Parenthesis)) {
    // The parenthesis may sit inside undelimited groups. A group's content follows its opening
    // token in the flat stream, so stepping over None groups arrives at the parenthesis whose
    // index is_restriction needs.
    size_t restriction = inner.position();
    while (tokens[restriction].is_group(Delimiter::None)) ++restriction;
    if (is_restriction(tokens, restriction)) inner.next_tree();
  }
  return inner.is_empty();
}

}  // namespace

Result<TokenRange> Parser::visibility(ParseStream& input) {
  size_t begin = input.position();
  // The raw peek shows an undelimited group as a token of its own. It is taken whole only if it
  // holds nothing but a visibility; otherwise it may be the start of a type and stays unread.
  const Token* raw = input.peek_raw();
  if (raw && raw->is_group(Delimiter::None) && is_visibility_group(input.tokens(), begin)) {
    input.next_tree();
    return range_from(begin, input);
  }
  // Private visibility is an empty range at the current position, not an error.
  if (!input.next_ident("pub")) return TokenRange{index32(begin), index32(begin)};
  // The group is read on a fork and committed only if it is a restriction. For `pub (A, B)` the
  // fork is dropped, and the parentheses are still there for the field's type parser.
  ParseStream probe = input.fork();
  if (auto group = probe.next_group(Delimiter::Parenthesis)) {
    if (is_restriction(input.tokens(), *group)) input.commit(probe);
  }
  return range_from(begin, input);
}

// ---------------------------------------------------------------------------------------------
// Generics

// Generics = [`<` (GenericParam `,`)* [GenericParam] `>`].
Result<Generics> Parser::generic_params(ParseStream& input) {
  Generics generics;
  // No brackets and empty brackets both give no parameters; has_brackets tells them apart.
  if (!input.next_punct("<")) return generics;
  generics.has_brackets = true;
  while (!input.next_punct(">")) {
    QV_TRY(GenericParam param, generic_param(input));
    generics.params.push_back(move(param));
    // Going back to the loop condition after a comma is what permits a trailing one: in `<T,>` the
    // next test takes the `>`. Without a comma the `>` is mandatory, and since it is taken here
    // the loop has to be left by `break`.
    if (input.next_punct(",")) continue;
    QV_CHECK(discard(input.expect_punct(">")));
    break;
  }
  return generics;
}

// GenericParam = attributes (lifetime [`:` LifetimeBounds] | TypeParam | ConstParam).
Result<GenericParam> Parser::generic_param(ParseStream& input) {
  size_t begin = input.position();
  GenericParam param;
  QV_TRY(param.attrs, outer_attributes(input));
  Lookahead lookahead(input);
  if (lookahead.peek_lifetime("lifetime")) {
    param.kind = GenericParam::Kind::Lifetime;
    // The index of the lifetime's first token, the apostrophe; name_of counts on the identifier
    // following it.
    param.name = index32(*input.next_lifetime());
    if (peek_single_colon(input)) {
      input.next_punct(":");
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
  return param;
}

// TypeParam = ident [`:` [Bounds]] [`=` Type];
// ConstParam = `const` ident `:` Type [`=` ConstValue].
Status Parser::type_or_const_param(ParseStream& input, GenericParam& param) {
  bool is_const = input.next_ident("const").has_value();
  param.kind = is_const ? GenericParam::Kind::Const : GenericParam::Kind::Type;
  if (!is_path_ident(input.peek())) return input.error("expected identifier");
  param.name = index32(*input.next_ident());
  if (is_const) {
    QV_CHECK(discard(input.expect_punct(":")));
    size_t type_begin = input.position();
    QV_CHECK(skip_type(input, true));
    param.const_type = range_from(type_begin, input);
  } else if (peek_single_colon(input)) {
    input.next_punct(":");
    size_t bounds_begin = input.position();
    // A colon with nothing after it, as in `T:`, is accepted and leaves an empty bounds range.
    if (peek_bound(input)) QV_CHECK(bounds(input, true));
    param.bounds = range_from(bounds_begin, input);
  }
  if (!peek_single_eq(input)) return Ok{};
  input.next_punct("=");
  // Taken directly after the `=`, so the `=` is always the token before the default.
  // without_default depends on this.
  size_t default_begin = input.position();
  QV_CHECK(is_const ? const_value(input) : skip_type(input, true));
  param.default_value = range_from(default_begin, input);
  return Ok{};
}

// WhereClause = `where` (Predicate `,`)* [Predicate], ending before a body or `;`.
Result<Opt<WhereClause>> Parser::where_clause(ParseStream& input) {
  if (!input.peek_ident("where")) return Opt<WhereClause>();
  WhereClause clause;
  clause.where_token = index32(*input.next_ident());
  // A `where` followed at once by the body, `;` or the end is valid and yields a clause with no
  // predicates.
  while (!input.is_empty() && !input.peek_group(Delimiter::Brace) && !input.peek_punct(";")) {
    QV_TRY(TokenRange predicate, where_predicate(input));
    clause.predicates.push_back(predicate);
    // Overwritten in each round, so it ends up describing the last predicate: `where T: A, U: B {`
    // sets true, then false. append_where_clause uses it to decide whether the comma is copied.
    clause.trailing_comma = input.next_punct(",").has_value();
    if (!clause.trailing_comma) break;
  }
  return Opt<WhereClause>(move(clause));
}

// Predicate = [`for<..>`] (lifetime `:` LifetimeBounds | Type `:` [Bounds]).
Result<TokenRange> Parser::where_predicate(ParseStream& input) {
  size_t begin = input.position();
  if (input.next_lifetime()) {
    if (!peek_single_colon(input)) return input.error("expected `:`");
    input.next_punct(":");
    QV_CHECK(lifetime_bounds(input));
    return range_from(begin, input);
  }
  // The parameters after `for` are checked and dropped as nodes, but their tokens stay in the
  // predicate's range because `begin` was taken before them.
  if (input.next_ident("for")) QV_CHECK(discard(generic_params(input)));
  QV_CHECK(skip_type(input, true));
  if (!peek_single_colon(input)) return input.error("expected `:`");
  input.next_punct(":");
  if (peek_bound(input)) QV_CHECK(bounds(input, true));
  return range_from(begin, input);
}

// ---------------------------------------------------------------------------------------------
// Items

// DeriveInput = attributes Visibility (`struct` | `enum` | `union`) ident Generics Body.
Result<DeriveInput> Parser::derive_input(const TokenStream& tokens) {
  ParseStream input = ParseStream::over(tokens);
  DeriveInput item;
  // Only the address is kept. The ranges and indices in the item refer to this stream, so it must
  // outlive the item and stay unchanged.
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
  // Has to come before the body: the body parsers store the where clause inside item.generics, and
  // this assignment would overwrite it.
  QV_TRY(item.generics, generic_params(input));
  QV_CHECK(item.body == DeriveInput::Body::Enum ? enum_body(input, item)
                                                : struct_body(input, item));
  QV_CHECK(input.expect_end());
  item.range = {0, index32(tokens.size())};
  return item;
}

// StructBody = WhereClause `{` NamedFields `}` | `(` Fields `)` WhereClause `;`
//            | WhereClause `;`. A union takes the braced form only.
Status Parser::struct_body(ParseStream& input, DeriveInput& item) {
  const TokenStream& tokens = input.tokens();
  bool is_union = item.body == DeriveInput::Body::Union;
  // A tuple struct has its where clause after the fields and needs a closing `;`, so it is told
  // apart before any where clause is read.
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
  // A unit struct ends here with its fields left as they were constructed. A union has no such
  // form and goes on to the error.
  if (!is_union && input.next_punct(";")) return Ok{};
  return input.error(is_union ? "expected `{`" : "expected `{`, `(` or `;`");
}

// EnumBody = WhereClause `{` (Variant `,`)* [Variant] `}`.
Status Parser::enum_body(ParseStream& input, DeriveInput& item) {
  QV_TRY(item.generics.where_clause, where_clause(input));
  QV_TRY(size_t group, input.expect_group(Delimiter::Brace, "`{`"));
  ParseStream inner = ParseStream::inside(input.tokens(), group);
  while (!inner.is_empty()) {
    QV_TRY(Variant variant, this->variant(inner));
    item.variants.push_back(move(variant));
    // Without a comma the list must be over; expect_end then rejects what is left, such as the `B`
    // in `{ A B }`.
    if (!inner.next_punct(",")) break;
  }
  return inner.expect_end();
}

// Fields = (Field `,`)* [Field], inside braces (named) or parentheses (positional).
Result<Fields> Parser::fields(const TokenStream& tokens, size_t group) {
  ParseStream inner = ParseStream::inside(tokens, group);
  Fields fields;
  // The group's own delimiter decides the kind, so structs, unions and variants share this method.
  // `()` gives Unnamed with no fields.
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
    // Only a named field gets a name and colon; a positional one goes from visibility straight to
    // its type.
    QV_TRY(field.name, name(input));
    if (!peek_single_colon(input)) return input.error("expected `:`");
    input.next_punct(":");
  }
  QV_CHECK(type(input, true, field.type));
  field.range = range_from(begin, input);
  return field;
}

// Variant = attributes [Visibility] ident [`{` NamedFields `}` | `(` Fields `)`] [`=` Expr].
Result<Variant> Parser::variant(ParseStream& input) {
  size_t begin = input.position();
  Variant variant;
  QV_TRY(variant.attrs, outer_attributes(input));
  // A visibility on a variant is accepted but not stored, though its tokens lie within
  // variant.range.
  QV_CHECK(discard(visibility(input)));
  QV_TRY(variant.name, name(input));
  Opt<size_t> group = input.next_group(Delimiter::Brace);
  if (!group) group = input.next_group(Delimiter::Parenthesis);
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
  // Counts the angle brackets open since a `::<`. In `f::<B, C>(), D` the depth is 1 at the first
  // comma, which is passed over, and back to 0 after the `>`, so the comma before `D` ends the
  // expression.
  size_t angle_depth = 0;
  while (const Token* token = input.peek_raw()) {
    if (angle_depth == 0 && token->is_punct(',')) break;
    if (token->is_punct() && peek_turbofish(input)) {
      input.next_punct("::");
      input.next_punct("<");
      ++angle_depth;
      continue;
    }
    // Taken as a unit so that its `>` does not close an angle bracket, as in `f::<fn(A) -> B, C>`.
    if (token->is_punct() && input.next_punct("->")) continue;
    // Outside a turbofish a `<` is read as a comparison and opens nothing; inside one it nests, so
    // `::<A<B>, C>` needs both `>` to return to depth 0.
    if (angle_depth > 0 && token->is_punct('<')) ++angle_depth;
    if (angle_depth > 0 && token->is_punct('>')) --angle_depth;
    // A group is passed as one tree, so commas within it are never seen by this loop.
    input.next_tree();
  }
  if (input.position() == begin) return input.error("expected expression");
  return range_from(begin, input);
}

}  // namespace parsing

using parsing::Parser;
using parsing::PathStyle;

bool Generics::has_type_params() const {
  for (const GenericParam& param : params) {
    if (param.kind == GenericParam::Kind::Type) return true;
  }
  return false;
}

Error nesting_too_deep(SpanId span) {
  // The limit is written from kMaxNesting, so the message follows the constant when it changes.
  TextBuffer message;
  message += "nesting too deep: quorvex's derive reads at most ";
  message.append_decimal(kMaxNesting);
  message += " nested levels";
  return Error::at(span, message.text());
}

Result<DeriveInput> parse_derive_input(const TokenStream& tokens) {
  return Parser().derive_input(tokens);
}

namespace {

// The node that `parse` writes into its place, or its error.
template <class Node, class Parse>
Result<Node> parsed_node(Parse parse) {
  // Turns the parser's out-parameter style into a Result. If `parse` fails, the partly filled node
  // is dropped and only the error leaves.
  Node node;
  QV_CHECK(parse(node));
  return node;
}

}  // namespace

Result<Type> parse_type(ParseStream& input) {
  return parsed_node<Type>([&](Type& out) { return Parser().type(input, true, out); });
}

Result<Type> parse_type_without_plus(ParseStream& input) {
  return parsed_node<Type>([&](Type& out) { return Parser().type(input, false, out); });
}

Result<Path> parse_expr_path(ParseStream& input) {
  // Needed for the call only; the caller receives the path without being told whether it had a
  // qualified self type.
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

TokenStream tokens_of(const TokenStream& tokens, TokenRange range) {
  TokenStream out;
  append_tokens(out, tokens, range);
  return out;
}

void append_tokens(TokenStream& out, const TokenStream& tokens, TokenRange range) {
  out.append_range(tokens, range.begin, range.end);
}

namespace {

// A parameter as an impl header declares it: attributes, name and bounds, without the default.
TokenRange without_default(const GenericParam& param) {
  // Ranges are half-open, so ending at the `=` leaves it out. For `T: A = B` at indices 5 to 9 the
  // default begins at 9 and the result is 5 up to 8, which is `T: A`.
  if (param.default_value.empty()) return param.range;
  return {param.range.begin, param.default_value.begin - 1};
}

// A parameter as its type's arguments name it: `'a`, `T` or `N`.
TokenRange name_of(const GenericParam& param) {
  // A lifetime is two tokens, apostrophe and identifier. For a const parameter `name` is the index
  // after `const`, so the keyword is left out.
  uint32_t length = param.kind == GenericParam::Kind::Lifetime ? 2 : 1;
  return {param.name, param.name + length};
}

// `select` maps a parameter to the tokens to copy. Brackets and commas are written anew, so a
// trailing comma in the source disappears and an empty list writes nothing. From `<'a, T: A = B,>`
// without_default gives `<'a, T: A>` and name_of gives `<'a, T>`.
template <class Select>
void append_param_list(TokenStream& out, const DeriveInput& item, Select select) {
  const Vec<GenericParam>& params = item.generics.params;
  if (params.empty()) return;
  out.push_punct('<', Spacing::Alone, kCallSite);
  for (size_t i = 0; i < params.size(); ++i) {
    if (i > 0) out.push_punct(',', Spacing::Alone, kCallSite);
    append_tokens(out, *item.tokens, select(params[i]));
  }
  out.push_punct('>', Spacing::Alone, kCallSite);
}

}  // namespace

void append_impl_generics(TokenStream& out, const DeriveInput& item) {
  append_param_list(out, item, without_default);
}

void append_type_generics(TokenStream& out, const DeriveInput& item) {
  append_param_list(out, item, name_of);
}

void append_where_clause(TokenStream& out, const DeriveInput& item) {
  const Opt<WhereClause>& clause = item.generics.where_clause;
  // A clause without predicates writes nothing, not even the `where`.
  if (!clause || clause->predicates.empty()) return;
  // The comma directly follows the last predicate, so one more token includes it: with a predicate
  // at 11 up to 14 and a comma at 14, the end is 15.
  uint32_t end = clause->predicates.back().end + (clause->trailing_comma ? 1 : 0);
  append_tokens(out, *item.tokens, {clause->where_token, end});
}

}  // namespace quorvex::platform
