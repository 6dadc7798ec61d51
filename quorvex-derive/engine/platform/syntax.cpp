#include "platform/syntax.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/spelling.h"

namespace quorvex::platform {
namespace {

// A keyword in every edition (not raw): no name of a type, field, variant or parameter. The
// compiler has accepted the item, so any other identifier it hands over is a name, `async` and
// `dyn` in an edition-2015 crate included.
bool is_keyword_in_every_edition(const Token& token) {
  if (!token.is_ident() || token.raw) return false;
  const Keyword* entry = keyword(token.text);
  return entry && entry->every_edition;
}

// A path segment: any name, and `self`, `Self`, `super` and `crate` (`$crate` reaches the engine
// as an identifier of its own).
bool is_path_ident(const Token* token) {
  if (!token || !token->is_ident()) return false;
  if (!is_keyword_in_every_edition(*token)) return true;
  return keyword(token->text)->path_segment;
}

uint32_t index32(size_t index) {
  return static_cast<uint32_t>(index);
}

// The name of an item, field or variant: any identifier but a keyword of every edition (raw ones
// included).
Result<uint32_t> name(ParseStream& input) {
  if (!input.peek_ident() || is_keyword_in_every_edition(*input.peek())) {
    return input.error("expected identifier");
  }
  return index32(*input.next_ident());
}

// Keeps only whether a step failed, for constructs that are checked and stepped over.
template <class T>
Status discard(Result<T> result) {
  if (!result.ok()) return std::move(result).error();
  return Ok{};
}

TokenRange range_from(size_t begin, const ParseStream& input) {
  return {index32(begin), index32(input.position())};
}

// A type of `kind` around its one element, covering the tokens from `begin` to where `input`
// stands.
Type wrapping_type(Type::Kind kind, size_t begin, const ParseStream& input, Type elem) {
  Type type;
  type.kind = kind;
  type.range = range_from(begin, input);
  type.elems.push_back(std::move(elem));
  return type;
}

// `:` that does not begin `::`.
bool peek_single_colon(const ParseStream& input) {
  return input.peek_punct(":") && !input.peek_punct("::");
}

bool peek_single_eq(const ParseStream& input) {
  return input.peek_punct("=") && !input.peek_punct("==") && !input.peek_punct("=>");
}

bool peek_underscore(const ParseStream& input) {
  const Token* token = input.peek();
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
  return type.kind == Type::Kind::Path && !type.has_qself && !type.path.leading_colon &&
         type.path.segments.size() == 1 &&
         type.path.segments[0].arguments != PathSegment::Arguments::Parenthesized;
}

// `::` followed by `<`: generic arguments written in expression style.
bool peek_turbofish(const ParseStream& input) {
  if (!input.peek_punct("::")) return false;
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

// The argument forms of a path: type position takes `<..>`, `::<..>` and `(..) -> T`;
// expression position only `::<..>`; attribute paths take none but allow any word.
enum class PathStyle : uint8_t { Type, Expr, Mod };

// Keeps the parser's recursion depth for the lifetime of one nested construct.
class DepthGuard {
 public:
  explicit DepthGuard(size_t& depth) : depth_(&depth) { ++*depth_; }
  DepthGuard(DepthGuard&& other) noexcept : depth_(std::exchange(other.depth_, nullptr)) {}
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  DepthGuard& operator=(DepthGuard&&) = delete;
  ~DepthGuard() {
    if (depth_) --*depth_;
  }

 private:
  size_t* depth_;
};

class Parser {
 public:
  Result<Type> type(ParseStream& input, bool allow_plus);
  Result<Path> path(ParseStream& input, PathStyle style);
  // A path that may start with a qualified self `<T as Trait>::`; sets `has_qself`.
  Result<Path> maybe_qualified_path(ParseStream& input, PathStyle style, bool& has_qself);
  Result<std::vector<GenericArgument>> turbofish(ParseStream& input);
  Result<std::vector<Attribute>> outer_attributes(ParseStream& input);
  Result<DeriveInput> derive_input(const TokenStream& tokens);
  Result<TokenRange> where_predicate(ParseStream& input);

 private:
  Result<DepthGuard> enter(const ParseStream& input);

  Result<Type> group_type(ParseStream& input);
  Result<Type> paren_type(ParseStream& input, bool allow_plus);
  Result<Type> bracket_type(ParseStream& input);
  Result<Type> reference_type(ParseStream& input);
  Result<Type> pointer_type(ParseStream& input);
  Result<Type> bare_fn_type(ParseStream& input, size_t begin);
  Result<Type> for_type(ParseStream& input, bool allow_plus);
  // The bounds of `dyn` / `impl` or of a bare trait object; the type starts at `begin`.
  Result<Type> bounded_type(ParseStream& input, size_t begin, Type::Kind kind, bool allow_plus);
  Result<Type> path_type(ParseStream& input, bool allow_plus);
  Status bare_fn_params(ParseStream& input);
  Status return_type(ParseStream& input);
  // Continues a bare trait object after its first bound, when a `+` follows.
  Status more_bounds(ParseStream& input, Type& type, bool allow_plus);

  Result<PathSegment> segment(ParseStream& input, PathStyle style);
  Result<std::vector<GenericArgument>> angle_arguments(ParseStream& input);
  Result<GenericArgument> generic_argument(ParseStream& input);
  Status associated_binding(ParseStream& input, GenericArgument& arg);
  Status parenthesized_arguments(ParseStream& input);
  Status const_value(ParseStream& input);

  Status bounds(ParseStream& input, bool allow_plus);
  Status bound(ParseStream& input);
  Status lifetime_bounds(ParseStream& input);
  bool peek_bound(const ParseStream& input) const;
  // `dyn` and a bound after it. In edition 2015 `dyn` is also a plain name (`dyn<T>`, a lone
  // `dyn`), which is what it is before anything else; `dyn ::a::B` is read as later editions
  // read it.
  bool peek_dyn_bounds(const ParseStream& input) const;

  Result<Attribute> attribute(ParseStream& input);
  Result<TokenRange> visibility(ParseStream& input);
  Result<Generics> generic_params(ParseStream& input);
  Result<GenericParam> generic_param(ParseStream& input);
  Status type_or_const_param(ParseStream& input, GenericParam& param);
  Result<std::optional<WhereClause>> where_clause(ParseStream& input);

  Status struct_body(ParseStream& input, DeriveInput& item);
  Status enum_body(ParseStream& input, DeriveInput& item);
  Result<Fields> fields(const TokenStream& tokens, size_t group);
  Result<Field> field(ParseStream& input, bool named);
  Result<Variant> variant(ParseStream& input);
  Result<TokenRange> discriminant(ParseStream& input);

  size_t depth_ = 0;
};

Result<DepthGuard> Parser::enter(const ParseStream& input) {
  if (depth_ >= kMaxNesting) return Error::at(input.span(), "nesting too deep");
  return DepthGuard(depth_);
}

// ---------------------------------------------------------------------------------------------
// Types

// Type = Group | Paren | Tuple | Slice | Array | Never | Infer | Reference | Ptr | BareFn
//      | TraitObject | ImplTrait | Path | Macro.
Result<Type> Parser::type(ParseStream& input, bool allow_plus) {
  QV_TRY(DepthGuard guard, enter(input));
  const Token* raw = input.peek_raw();
  if (raw && raw->is_group(Delimiter::None)) return group_type(input);
  if (input.peek_group(Delimiter::Parenthesis)) return paren_type(input, allow_plus);
  if (input.peek_group(Delimiter::Bracket)) return bracket_type(input);
  if (input.peek_punct("&")) return reference_type(input);
  if (input.peek_punct("*")) return pointer_type(input);
  size_t begin = input.position();
  if (input.peek_punct("!") || peek_underscore(input)) {
    Type type;
    type.kind = input.peek_punct("!") ? Type::Kind::Never : Type::Kind::Infer;
    input.next_tree();
    type.range = range_from(begin, input);
    return type;
  }
  if (input.peek_ident("fn") || input.peek_ident("unsafe") || input.peek_ident("extern")) {
    return bare_fn_type(input, begin);
  }
  if (input.peek_ident("for")) return for_type(input, allow_plus);
  if (input.next_ident("impl")) {
    return bounded_type(input, begin, Type::Kind::ImplTrait, allow_plus);
  }
  if (peek_dyn_bounds(input)) {
    input.next_ident("dyn");
    return bounded_type(input, begin, Type::Kind::TraitObject, allow_plus);
  }
  if (input.peek_punct("<") || input.peek_punct("::") || is_path_ident(input.peek())) {
    return path_type(input, allow_plus);
  }
  return input.error("expected type");
}

// An invisible group from `$t:ty` holds exactly one type.
Result<Type> Parser::group_type(ParseStream& input) {
  size_t begin = input.position();
  size_t group = *input.next_tree();
  ParseStream inner = ParseStream::inside(input.tokens(), group);
  QV_TRY(Type elem, type(inner, true));
  QV_CHECK(inner.expect_end());
  return wrapping_type(Type::Kind::Group, begin, input, std::move(elem));
}

// `()` | `(T)` | `(T,)` | `(A, B, ..)`; `(Trait) + Send` is a trait object.
Result<Type> Parser::paren_type(ParseStream& input, bool allow_plus) {
  size_t begin = input.position();
  size_t group = *input.next_group(Delimiter::Parenthesis);
  ParseStream inner = ParseStream::inside(input.tokens(), group);
  Type type;
  type.kind = Type::Kind::Tuple;
  bool trailing_comma = false;
  while (!inner.is_empty()) {
    QV_TRY(Type elem, this->type(inner, true));
    type.elems.push_back(std::move(elem));
    trailing_comma = inner.next_punct(",").has_value();
    if (!trailing_comma) {
      QV_CHECK(inner.expect_end());
      break;
    }
  }
  if (type.elems.size() == 1 && !trailing_comma) type.kind = Type::Kind::Paren;
  type.range = range_from(begin, input);
  if (type.kind == Type::Kind::Paren) QV_CHECK(more_bounds(input, type, allow_plus));
  return type;
}

// `[T]` | `[T; LEN]`, the length being any expression up to the closing bracket.
Result<Type> Parser::bracket_type(ParseStream& input) {
  size_t begin = input.position();
  size_t group = *input.next_group(Delimiter::Bracket);
  ParseStream inner = ParseStream::inside(input.tokens(), group);
  QV_TRY(Type elem, type(inner, true));
  Type::Kind kind = Type::Kind::Slice;
  if (inner.next_punct(";")) {
    if (inner.is_empty()) return inner.error("expected expression");
    kind = Type::Kind::Array;
    inner.skip_to_end();
  }
  QV_CHECK(inner.expect_end());
  return wrapping_type(kind, begin, input, std::move(elem));
}

// `&` [lifetime] [`mut`] TypeWithoutPlus; `&&T` is a reference to a reference.
Result<Type> Parser::reference_type(ParseStream& input) {
  size_t begin = input.position();
  input.next_punct("&");
  auto lifetime = input.next_lifetime();
  input.next_ident("mut");
  QV_TRY(Type elem, type(input, false));
  Type type = wrapping_type(Type::Kind::Reference, begin, input, std::move(elem));
  if (lifetime) type.lifetime = index32(*lifetime);
  return type;
}

// `*` (`const` | `mut`) TypeWithoutPlus.
Result<Type> Parser::pointer_type(ParseStream& input) {
  size_t begin = input.position();
  input.next_punct("*");
  if (!input.next_ident("const") && !input.next_ident("mut")) {
    return input.error("expected `const` or `mut`");
  }
  QV_TRY(Type elem, type(input, false));
  return wrapping_type(Type::Kind::Ptr, begin, input, std::move(elem));
}

// [`unsafe`] [`extern` [abi]] `fn` `(` params `)` [`->` TypeWithoutPlus]; any `for<..>` is
// already consumed from `begin`.
Result<Type> Parser::bare_fn_type(ParseStream& input, size_t begin) {
  input.next_ident("unsafe");
  if (input.next_ident("extern")) input.next_literal();
  QV_CHECK(discard(input.expect_ident_word("fn")));
  QV_TRY(size_t params, input.expect_group(Delimiter::Parenthesis, "`(`"));
  ParseStream inner = ParseStream::inside(input.tokens(), params);
  QV_CHECK(bare_fn_params(inner));
  QV_CHECK(return_type(input));
  Type type;
  type.kind = Type::Kind::BareFn;
  type.range = range_from(begin, input);
  return type;
}

// Param = attributes [(name | `_`) `:`] (Type | `...`), comma separated.
Status Parser::bare_fn_params(ParseStream& input) {
  while (!input.is_empty()) {
    QV_CHECK(discard(outer_attributes(input)));
    ParseStream name = input.fork();
    if ((name.next_ident() || (peek_underscore(name) && name.next_tree())) &&
        peek_single_colon(name)) {
      name.next_punct(":");
      input.commit(name);
    }
    if (!input.next_punct("...")) QV_CHECK(discard(type(input, true)));
    if (!input.next_punct(",")) break;
  }
  return input.expect_end();
}

Status Parser::return_type(ParseStream& input) {
  if (!input.next_punct("->")) return Ok{};
  return discard(type(input, false));
}

// `for<'a>` starts a higher-ranked fn pointer or a higher-ranked trait bound.
Result<Type> Parser::for_type(ParseStream& input, bool allow_plus) {
  size_t begin = input.position();
  input.next_ident("for");
  QV_CHECK(discard(generic_params(input)));
  if (input.peek_ident("fn") || input.peek_ident("unsafe") || input.peek_ident("extern")) {
    return bare_fn_type(input, begin);
  }
  QV_CHECK(discard(path(input, PathStyle::Type)));
  Type type;
  type.kind = Type::Kind::TraitObject;
  type.range = range_from(begin, input);
  QV_CHECK(more_bounds(input, type, allow_plus));
  return type;
}

Result<Type> Parser::bounded_type(ParseStream& input, size_t begin, Type::Kind kind,
                                  bool allow_plus) {
  QV_CHECK(bounds(input, allow_plus));
  Type type;
  type.kind = kind;
  type.range = {index32(begin), index32(input.position())};
  return type;
}

// Path | QualifiedPath | Macro (`m!(..)`) | bare trait object `Path + ..`.
Result<Type> Parser::path_type(ParseStream& input, bool allow_plus) {
  size_t begin = input.position();
  Type type;
  QV_TRY(type.path, maybe_qualified_path(input, PathStyle::Type, type.has_qself));
  if (!type.has_qself && input.peek_punct("!") && !input.peek_punct("!=")) {
    input.next_punct("!");
    const Token* body = input.peek();
    if (!body || !body->is_group() || body->delimiter == Delimiter::None) {
      return input.error("expected `(`, `[` or `{`");
    }
    input.next_tree();
    type.kind = Type::Kind::Macro;
    type.range = range_from(begin, input);
    return type;
  }
  type.range = range_from(begin, input);
  QV_CHECK(more_bounds(input, type, allow_plus));
  return type;
}

Status Parser::more_bounds(ParseStream& input, Type& type, bool allow_plus) {
  if (!allow_plus || !input.peek_punct("+") || input.peek_punct("+=")) return Ok{};
  input.next_punct("+");
  if (peek_bound(input)) QV_CHECK(bounds(input, true));
  type.kind = Type::Kind::TraitObject;
  type.elems.clear();
  type.range.end = index32(input.position());
  return Ok{};
}

// ---------------------------------------------------------------------------------------------
// Paths and generic arguments

// Path = [`::`] Segment (`::` Segment)*.
Result<Path> Parser::path(ParseStream& input, PathStyle style) {
  size_t begin = input.position();
  Path path;
  path.leading_colon = input.next_punct("::").has_value();
  do {
    QV_TRY(PathSegment segment, this->segment(input, style));
    path.segments.push_back(std::move(segment));
  } while (style == PathStyle::Mod ? input.peek_punct("::") && input.next_punct("::")
                                   : peek_path_separator(input) && input.next_punct("::"));
  path.range = range_from(begin, input);
  return path;
}

// QualifiedPath = `<` Type [`as` Path] `>` `::` Segment (`::` Segment)*. The segments of the
// trait come first, as the compiler's own tree has them.
Result<Path> Parser::maybe_qualified_path(ParseStream& input, PathStyle style, bool& has_qself) {
  has_qself = false;
  if (!input.peek_punct("<")) return path(input, style);
  size_t begin = input.position();
  input.next_punct("<");
  QV_CHECK(discard(type(input, true)));
  Path path;
  if (input.next_ident("as")) {
    QV_TRY(path, this->path(input, PathStyle::Type));
  }
  QV_CHECK(discard(input.expect_punct(">")));
  QV_CHECK(discard(input.expect_punct("::")));
  QV_TRY(Path rest, this->path(input, style));
  for (PathSegment& segment : rest.segments) path.segments.push_back(std::move(segment));
  path.leading_colon = false;
  path.range = range_from(begin, input);
  has_qself = true;
  return path;
}

// Segment = ident [Arguments], the arguments allowed by the style.
Result<PathSegment> Parser::segment(ParseStream& input, PathStyle style) {
  size_t begin = input.position();
  PathSegment segment;
  if (style == PathStyle::Mod ? !input.peek_ident() : !is_path_ident(input.peek())) {
    return input.error("expected identifier");
  }
  segment.ident = index32(*input.next_ident());
  bool angle = style == PathStyle::Type ? input.peek_punct("<") && !input.peek_punct("<=") : false;
  if (style != PathStyle::Mod && peek_turbofish(input)) {
    input.next_punct("::");
    angle = true;
  }
  if (angle) {
    QV_TRY(segment.args, angle_arguments(input));
    segment.arguments = PathSegment::Arguments::AngleBracketed;
  } else if (style == PathStyle::Type && input.peek_group(Delimiter::Parenthesis)) {
    QV_CHECK(parenthesized_arguments(input));
    segment.arguments = PathSegment::Arguments::Parenthesized;
  }
  segment.range = range_from(begin, input);
  return segment;
}

// `<` (GenericArgument `,`)* [GenericArgument] `>`.
Result<std::vector<GenericArgument>> Parser::angle_arguments(ParseStream& input) {
  input.next_punct("<");
  std::vector<GenericArgument> args;
  while (!input.next_punct(">")) {
    QV_TRY(GenericArgument arg, generic_argument(input));
    args.push_back(std::move(arg));
    if (input.next_punct(",")) continue;
    QV_CHECK(discard(input.expect_punct(">")));
    break;
  }
  return args;
}

Result<std::vector<GenericArgument>> Parser::turbofish(ParseStream& input) {
  if (!peek_turbofish(input)) return input.error("expected `::<`");
  input.next_punct("::");
  return angle_arguments(input);
}

// Lifetime | Const (literal, `-` literal, block) | AssocType | AssocConst | Constraint | Type.
// A bare path is a type: only the compiler's name resolution could tell it is a constant.
Result<GenericArgument> Parser::generic_argument(ParseStream& input) {
  size_t begin = input.position();
  GenericArgument arg;
  if (input.next_lifetime()) {
    arg.kind = GenericArgument::Kind::Lifetime;
  } else if (peek_const_value(input)) {
    QV_CHECK(const_value(input));
    arg.kind = GenericArgument::Kind::Const;
  } else {
    QV_TRY(Type type, this->type(input, true));
    bool associated = names_associated_item(type);
    if (associated && peek_single_eq(input)) {
      QV_CHECK(associated_binding(input, arg));
    } else if (associated && peek_single_colon(input)) {
      input.next_punct(":");
      QV_CHECK(bounds(input, true));
      arg.kind = GenericArgument::Kind::Constraint;
    } else {
      arg.kind = GenericArgument::Kind::Type;
      arg.types.push_back(std::move(type));
    }
  }
  arg.range = range_from(begin, input);
  return arg;
}

// After `Name [<..>]`: `= Type` or `= CONST`.
Status Parser::associated_binding(ParseStream& input, GenericArgument& arg) {
  input.next_punct("=");
  if (peek_const_value(input)) {
    arg.kind = GenericArgument::Kind::AssocConst;
    return const_value(input);
  }
  QV_TRY(Type type, this->type(input, true));
  arg.kind = GenericArgument::Kind::AssocType;
  arg.types.push_back(std::move(type));
  return Ok{};
}

// `(` Types `)` [`->` TypeWithoutPlus], as in `Fn(u8) -> u8`.
Status Parser::parenthesized_arguments(ParseStream& input) {
  size_t group = *input.next_group(Delimiter::Parenthesis);
  ParseStream inner = ParseStream::inside(input.tokens(), group);
  while (!inner.is_empty()) {
    QV_CHECK(discard(type(inner, true)));
    if (!inner.next_punct(",")) break;
  }
  QV_CHECK(inner.expect_end());
  return return_type(input);
}

// ConstValue = literal | `-` literal | block | path (a named constant).
Status Parser::const_value(ParseStream& input) {
  if (input.next_literal() || input.next_group(Delimiter::Brace)) return Ok{};
  if (input.next_punct("-")) {
    if (input.next_literal()) return Ok{};
    return input.error("expected literal");
  }
  if (input.peek_ident("true") || input.peek_ident("false")) {
    input.next_ident();
    return Ok{};
  }
  if (input.peek_punct("::") || is_path_ident(input.peek())) {
    return discard(path(input, PathStyle::Expr));
  }
  return input.error("expected a literal, a block or a path");
}

// ---------------------------------------------------------------------------------------------
// Bounds

bool Parser::peek_bound(const ParseStream& input) const {
  return input.peek_lifetime() || input.peek_group(Delimiter::Parenthesis) ||
         input.peek_punct("?") || input.peek_punct("::") || input.peek_ident("for") ||
         input.peek_ident("use") || is_path_ident(input.peek());
}

bool Parser::peek_dyn_bounds(const ParseStream& input) const {
  if (!input.peek_ident("dyn")) return false;
  ParseStream after = input.fork();
  after.next_ident("dyn");
  return peek_bound(after);
}

// Bounds = Bound (`+` Bound)* [`+`]; a single bound when `+` is not allowed.
Status Parser::bounds(ParseStream& input, bool allow_plus) {
  QV_CHECK(bound(input));
  while (allow_plus && input.peek_punct("+") && !input.peek_punct("+=")) {
    input.next_punct("+");
    if (!peek_bound(input)) break;
    QV_CHECK(bound(input));
  }
  return Ok{};
}

// Bound = lifetime | `(` Bound `)` | `use<..>` | [`?`] [`for<..>`] TypePath.
Status Parser::bound(ParseStream& input) {
  QV_TRY(DepthGuard guard, enter(input));
  if (input.next_lifetime()) return Ok{};
  if (auto group = input.next_group(Delimiter::Parenthesis)) {
    ParseStream inner = ParseStream::inside(input.tokens(), *group);
    QV_CHECK(bound(inner));
    return inner.expect_end();
  }
  if (input.peek_ident("use")) {
    input.next_ident();
    if (!input.peek_punct("<")) return input.error("expected `<`");
    return discard(angle_arguments(input));
  }
  input.next_punct("?");
  if (input.next_ident("for")) QV_CHECK(discard(generic_params(input)));
  if (!input.peek_punct("::") && !is_path_ident(input.peek())) {
    return input.error("expected a trait or a lifetime");
  }
  return discard(path(input, PathStyle::Type));
}

// `'b + 'c`, possibly empty, possibly with a trailing `+`.
Status Parser::lifetime_bounds(ParseStream& input) {
  while (input.next_lifetime()) {
    if (!input.next_punct("+")) break;
  }
  return Ok{};
}

// ---------------------------------------------------------------------------------------------
// Attributes and visibility

Result<std::vector<Attribute>> Parser::outer_attributes(ParseStream& input) {
  std::vector<Attribute> attrs;
  while (input.peek_punct("#")) {
    QV_TRY(Attribute attr, attribute(input));
    attrs.push_back(std::move(attr));
  }
  return attrs;
}

// Attribute = `#` `[` Path [Group | `=` Expr] `]`.
Result<Attribute> Parser::attribute(ParseStream& input) {
  Attribute attr;
  size_t hash = *input.next_punct("#");
  QV_TRY(size_t group, input.expect_group(Delimiter::Bracket, "`[`"));
  ParseStream inner = ParseStream::inside(input.tokens(), group);
  QV_TRY(attr.path, path(inner, PathStyle::Mod));
  const Token* next = inner.peek();
  if (next && next->is_group() && next->delimiter != Delimiter::None) {
    attr.style = Attribute::Style::List;
    attr.args = index32(*inner.next_tree());
  } else if (peek_single_eq(inner)) {
    attr.style = Attribute::Style::NameValue;
    attr.args = index32(*inner.next_punct("="));
    if (inner.is_empty()) return inner.error("expected expression");
    inner.skip_to_end();
  }
  QV_CHECK(inner.expect_end());
  attr.range = {index32(hash), index32(input.position())};
  return attr;
}

// Restricted = `(` (`crate` | `self` | `super` | `in` ModPath) `)`.
bool is_restriction(const TokenStream& tokens, size_t group) {
  ParseStream inner = ParseStream::inside(tokens, group);
  if (inner.next_ident("crate") || inner.next_ident("self") || inner.next_ident("super")) {
    return inner.is_empty();
  }
  if (!inner.next_ident("in")) return false;
  Parser parser;
  return parser.path(inner, PathStyle::Mod).ok() && inner.is_empty();
}

// Visibility = [`pub` [Restricted]], or an invisible group holding one (`$vis:vis`, possibly
// empty). A parenthesised group after `pub` that is no restriction is a tuple field's type.
bool is_visibility_group(const TokenStream& tokens, size_t group) {
  ParseStream inner = ParseStream::inside(tokens, group);
  if (inner.is_empty()) return true;
  if (!inner.next_ident("pub")) return false;
  if (inner.peek_group(Delimiter::Parenthesis)) {
    size_t restriction = inner.position();
    while (tokens[restriction].is_group(Delimiter::None)) ++restriction;
    if (is_restriction(tokens, restriction)) inner.next_tree();
  }
  return inner.is_empty();
}

Result<TokenRange> Parser::visibility(ParseStream& input) {
  size_t begin = input.position();
  const Token* raw = input.peek_raw();
  if (raw && raw->is_group(Delimiter::None) && is_visibility_group(input.tokens(), begin)) {
    input.next_tree();
    return range_from(begin, input);
  }
  if (!input.next_ident("pub")) return TokenRange{index32(begin), index32(begin)};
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
  if (!input.next_punct("<")) return generics;
  generics.has_brackets = true;
  while (!input.next_punct(">")) {
    QV_TRY(GenericParam param, generic_param(input));
    generics.params.push_back(std::move(param));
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
    QV_CHECK(discard(type(input, true)));
    param.const_type = range_from(type_begin, input);
  } else if (peek_single_colon(input)) {
    input.next_punct(":");
    size_t bounds_begin = input.position();
    if (peek_bound(input)) QV_CHECK(bounds(input, true));
    param.bounds = range_from(bounds_begin, input);
  }
  if (!peek_single_eq(input)) return Ok{};
  input.next_punct("=");
  size_t default_begin = input.position();
  QV_CHECK(is_const ? const_value(input) : discard(type(input, true)));
  param.default_value = range_from(default_begin, input);
  return Ok{};
}

// WhereClause = `where` (Predicate `,`)* [Predicate], ending before a body or `;`.
Result<std::optional<WhereClause>> Parser::where_clause(ParseStream& input) {
  if (!input.peek_ident("where")) return std::optional<WhereClause>();
  WhereClause clause;
  clause.where_token = index32(*input.next_ident());
  while (!input.is_empty() && !input.peek_group(Delimiter::Brace) && !input.peek_punct(";")) {
    QV_TRY(TokenRange predicate, where_predicate(input));
    clause.predicates.push_back(predicate);
    clause.trailing_comma = input.next_punct(",").has_value();
    if (!clause.trailing_comma) break;
  }
  return std::optional<WhereClause>(std::move(clause));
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
  if (input.next_ident("for")) QV_CHECK(discard(generic_params(input)));
  QV_CHECK(discard(type(input, true)));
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
    item.variants.push_back(std::move(variant));
    if (!inner.next_punct(",")) break;
  }
  return inner.expect_end();
}

// Fields = (Field `,`)* [Field], inside braces (named) or parentheses (positional).
Result<Fields> Parser::fields(const TokenStream& tokens, size_t group) {
  ParseStream inner = ParseStream::inside(tokens, group);
  Fields fields;
  bool named = tokens[group].is_group(Delimiter::Brace);
  fields.kind = named ? Fields::Kind::Named : Fields::Kind::Unnamed;
  while (!inner.is_empty()) {
    QV_TRY(Field field, this->field(inner, named));
    fields.fields.push_back(std::move(field));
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
    if (!peek_single_colon(input)) return input.error("expected `:`");
    input.next_punct(":");
  }
  QV_TRY(field.type, type(input, true));
  field.range = range_from(begin, input);
  return field;
}

// Variant = attributes [Visibility] ident [`{` NamedFields `}` | `(` Fields `)`] [`=` Expr].
Result<Variant> Parser::variant(ParseStream& input) {
  size_t begin = input.position();
  Variant variant;
  QV_TRY(variant.attrs, outer_attributes(input));
  QV_CHECK(discard(visibility(input)));
  QV_TRY(variant.name, name(input));
  std::optional<size_t> group = input.next_group(Delimiter::Brace);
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
  size_t angle_depth = 0;
  while (const Token* token = input.peek_raw()) {
    if (angle_depth == 0 && token->is_punct(',')) break;
    if (token->is_punct() && peek_turbofish(input)) {
      input.next_punct("::");
      input.next_punct("<");
      ++angle_depth;
      continue;
    }
    if (token->is_punct() && input.next_punct("->")) continue;
    if (angle_depth > 0 && token->is_punct('<')) ++angle_depth;
    if (angle_depth > 0 && token->is_punct('>')) --angle_depth;
    input.next_tree();
  }
  if (input.position() == begin) return input.error("expected expression");
  return range_from(begin, input);
}

}  // namespace

bool Generics::has_type_params() const {
  return std::any_of(params.begin(), params.end(), [](const GenericParam& param) {
    return param.kind == GenericParam::Kind::Type;
  });
}

Result<DeriveInput> parse_derive_input(const TokenStream& tokens) {
  return Parser().derive_input(tokens);
}

Result<Type> parse_type(ParseStream& input) {
  return Parser().type(input, true);
}

Result<Type> parse_type_without_plus(ParseStream& input) {
  return Parser().type(input, false);
}

Result<Path> parse_expr_path(ParseStream& input) {
  bool has_qself = false;
  return Parser().maybe_qualified_path(input, PathStyle::Expr, has_qself);
}

Result<Path> parse_type_path(ParseStream& input) {
  bool has_qself = false;
  return Parser().maybe_qualified_path(input, PathStyle::Type, has_qself);
}

Result<std::vector<GenericArgument>> parse_turbofish(ParseStream& input) {
  return Parser().turbofish(input);
}

Result<std::vector<Attribute>> parse_outer_attributes(ParseStream& input) {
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
  if (param.default_value.empty()) return param.range;
  return {param.range.begin, param.default_value.begin - 1};
}

// A parameter as its type's arguments name it: `'a`, `T` or `N`.
TokenRange name_of(const GenericParam& param) {
  uint32_t length = param.kind == GenericParam::Kind::Lifetime ? 2 : 1;
  return {param.name, param.name + length};
}

template <class Select>
void append_param_list(TokenStream& out, const DeriveInput& item, Select select) {
  const std::vector<GenericParam>& params = item.generics.params;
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
  const std::optional<WhereClause>& clause = item.generics.where_clause;
  if (!clause || clause->predicates.empty()) return;
  uint32_t end = clause->predicates.back().end + (clause->trailing_comma ? 1 : 0);
  append_tokens(out, *item.tokens, {clause->where_token, end});
}

}  // namespace quorvex::platform
