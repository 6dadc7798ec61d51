#include "platform/syntax.h"

#include "platform/keywords.h"
#include "platform/move.h"

namespace quorvex::platform {
namespace {

// Keywords that cannot name a path segment. `self`, `Self`, `super`, `crate` and `$crate` can,
// and so can contextual words such as `union` or `auto`.
bool is_reserved(const Token& token) {
  if (!token.is_ident() || token.raw) return false;
  uint8_t flags = keyword_flags(token.text);
  return flags != 0 && (flags & kPathKeyword) == 0;
}

bool is_path_ident(const Token* token) {
  return token && token->is_ident() && !is_reserved(*token);
}

uint32_t index32(size_t index) {
  return static_cast<uint32_t>(index);
}

// The name of an item, field or variant: any identifier but a keyword (raw ones included).
Result<uint32_t> name(ParseStream& input) {
  if (!input.peek_ident() || is_reserved(*input.peek())) return input.error("expected identifier");
  return index32(*input.next_ident());
}

// Keeps only whether a step failed, for constructs that are checked and stepped over.
template <class T>
Status discard(const Result<T>& result) {
  if (!result.ok()) return result.failure();
  return Ok{};
}

TokenRange range_from(size_t begin, const ParseStream& input) {
  return {index32(begin), index32(input.position())};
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

// Counts one level of the parser's recursion for the lifetime of one nested construct.
class DepthGuard {
 public:
  explicit DepthGuard(size_t& depth) : depth_(depth) { ++depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  ~DepthGuard() { --depth_; }

 private:
  size_t& depth_;
};

// For the parsers that one recursive descent passes through, but not all at once: inlined into
// their caller, each would add its locals to a frame that every level of nesting pays for.
#if defined(_MSC_VER)
#define QV_NOINLINE __declspec(noinline)
#else
#define QV_NOINLINE __attribute__((noinline))
#endif

// The parsers that nesting recurses through (types, paths, generic arguments, bounds) write their
// node into the place the caller gives them instead of returning it: a node returned by value
// would be copied through a Result and a local at every level, and every level's frame would hold
// those copies. A Status is one pointer.
class Parser {
 public:
  Status type(ParseStream& input, bool allow_plus, Type& out);
  Status path(ParseStream& input, PathStyle style, Path& out);
  // A path that may start with a qualified self `<T as Trait>::`; sets `has_qself`.
  Status maybe_qualified_path(ParseStream& input, PathStyle style, Path& out, bool& has_qself);
  Status turbofish(ParseStream& input, Vec<GenericArgument>& out);
  Result<Vec<Attribute>> outer_attributes(ParseStream& input);
  Result<DeriveInput> derive_input(const TokenStream& tokens);
  Result<TokenRange> where_predicate(ParseStream& input);

 private:
  // Fails when one more level would nest too deep; a DepthGuard then counts the level.
  Status check_depth(const ParseStream& input) const;
  // A type that is only checked and stepped over.
  Status skip_type(ParseStream& input, bool allow_plus);
  Status skip_path(ParseStream& input, PathStyle style);

  QV_NOINLINE Status group_type(ParseStream& input, Type& out);
  QV_NOINLINE Status paren_type(ParseStream& input, bool allow_plus, Type& out);
  QV_NOINLINE Status bracket_type(ParseStream& input, Type& out);
  QV_NOINLINE Status reference_type(ParseStream& input, Type& out);
  QV_NOINLINE Status pointer_type(ParseStream& input, Type& out);
  QV_NOINLINE Status bare_fn_type(ParseStream& input, size_t begin, Type& out);
  QV_NOINLINE Status for_type(ParseStream& input, bool allow_plus, Type& out);
  // The bounds of `dyn` / `impl` or of a bare trait object; the type starts at `begin`.
  QV_NOINLINE Status bounded_type(ParseStream& input, size_t begin, Type::Kind kind,
                                  bool allow_plus, Type& out);
  QV_NOINLINE Status path_type(ParseStream& input, bool allow_plus, Type& out);
  // The one element of a Reference, Ptr, Slice, Array, Paren or Group type of `kind`.
  Type& wrap(Type& out, Type::Kind kind);
  Status bare_fn_params(ParseStream& input);
  Status return_type(ParseStream& input);
  // Continues a bare trait object after its first bound, when a `+` follows.
  Status more_bounds(ParseStream& input, Type& type, bool allow_plus);

  QV_NOINLINE Status segment(ParseStream& input, PathStyle style, PathSegment& out);
  Status angle_arguments(ParseStream& input, Vec<GenericArgument>& out);
  QV_NOINLINE Status generic_argument(ParseStream& input, GenericArgument& out);
  Status associated_binding(ParseStream& input, GenericArgument& arg);
  Status parenthesized_arguments(ParseStream& input);
  Status const_value(ParseStream& input);

  Status bounds(ParseStream& input, bool allow_plus);
  QV_NOINLINE Status bound(ParseStream& input);
  Status lifetime_bounds(ParseStream& input);
  bool peek_bound(const ParseStream& input) const;

  Result<Attribute> attribute(ParseStream& input);
  Result<TokenRange> visibility(ParseStream& input);
  Result<Generics> generic_params(ParseStream& input);
  Result<GenericParam> generic_param(ParseStream& input);
  Status type_or_const_param(ParseStream& input, GenericParam& param);
  Result<Opt<WhereClause>> where_clause(ParseStream& input);

  Status struct_body(ParseStream& input, DeriveInput& item);
  Status enum_body(ParseStream& input, DeriveInput& item);
  Result<Fields> fields(const TokenStream& tokens, size_t group);
  Result<Field> field(ParseStream& input, bool named);
  Result<Variant> variant(ParseStream& input);
  Result<TokenRange> discriminant(ParseStream& input);

  size_t depth_ = 0;
};

Status Parser::check_depth(const ParseStream& input) const {
  if (depth_ >= kMaxNesting) return nesting_too_deep(input.span());
  return Ok{};
}

Status Parser::skip_type(ParseStream& input, bool allow_plus) {
  Type skipped;
  return type(input, allow_plus, skipped);
}

Status Parser::skip_path(ParseStream& input, PathStyle style) {
  Path skipped;
  return path(input, style, skipped);
}

// ---------------------------------------------------------------------------------------------
// Types

// Type = Group | Paren | Tuple | Slice | Array | Never | Infer | Reference | Ptr | BareFn
//      | TraitObject | ImplTrait | Path | Macro.
Status Parser::type(ParseStream& input, bool allow_plus, Type& out) {
  QV_CHECK(check_depth(input));
  DepthGuard guard(depth_);
  const Token* raw = input.peek_raw();
  if (raw && raw->is_group(Delimiter::None)) return group_type(input, out);
  if (input.peek_group(Delimiter::Parenthesis)) return paren_type(input, allow_plus, out);
  if (input.peek_group(Delimiter::Bracket)) return bracket_type(input, out);
  if (input.peek_punct("&")) return reference_type(input, out);
  if (input.peek_punct("*")) return pointer_type(input, out);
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
  if (input.peek_ident("for")) return for_type(input, allow_plus, out);
  if (input.next_ident("impl")) {
    return bounded_type(input, begin, Type::Kind::ImplTrait, allow_plus, out);
  }
  if (input.next_ident("dyn")) {
    return bounded_type(input, begin, Type::Kind::TraitObject, allow_plus, out);
  }
  if (input.peek_punct("<") || input.peek_punct("::") || is_path_ident(input.peek())) {
    return path_type(input, allow_plus, out);
  }
  return input.error("expected type");
}

Type& Parser::wrap(Type& out, Type::Kind kind) {
  out.kind = kind;
  return out.elems.emplace_back();
}

// An invisible group from `$t:ty` holds exactly one type.
Status Parser::group_type(ParseStream& input, Type& out) {
  size_t begin = input.position();
  size_t group = *input.next_tree();
  ParseStream inner = ParseStream::inside(input.tokens(), group);
  QV_CHECK(type(inner, true, wrap(out, Type::Kind::Group)));
  QV_CHECK(inner.expect_end());
  out.range = range_from(begin, input);
  return Ok{};
}

// `()` | `(T)` | `(T,)` | `(A, B, ..)`; `(Trait) + Send` is a trait object.
Status Parser::paren_type(ParseStream& input, bool allow_plus, Type& out) {
  size_t begin = input.position();
  size_t group = *input.next_group(Delimiter::Parenthesis);
  ParseStream inner = ParseStream::inside(input.tokens(), group);
  out.kind = Type::Kind::Tuple;
  bool trailing_comma = false;
  while (!inner.is_empty()) {
    QV_CHECK(type(inner, true, out.elems.emplace_back()));
    trailing_comma = inner.next_punct(",").has_value();
    if (!trailing_comma) {
      QV_CHECK(inner.expect_end());
      break;
    }
  }
  if (out.elems.size() == 1 && !trailing_comma) out.kind = Type::Kind::Paren;
  out.range = range_from(begin, input);
  if (out.kind == Type::Kind::Paren) QV_CHECK(more_bounds(input, out, allow_plus));
  return Ok{};
}

// `[T]` | `[T; LEN]`, the length being any expression up to the closing bracket.
Status Parser::bracket_type(ParseStream& input, Type& out) {
  size_t begin = input.position();
  size_t group = *input.next_group(Delimiter::Bracket);
  ParseStream inner = ParseStream::inside(input.tokens(), group);
  QV_CHECK(type(inner, true, wrap(out, Type::Kind::Slice)));
  if (inner.next_punct(";")) {
    if (inner.is_empty()) return inner.error("expected expression");
    out.kind = Type::Kind::Array;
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
  if (auto lifetime = input.next_lifetime()) out.lifetime = index32(*lifetime);
  input.next_ident("mut");
  QV_CHECK(type(input, false, wrap(out, Type::Kind::Reference)));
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
  QV_CHECK(type(input, false, wrap(out, Type::Kind::Ptr)));
  out.range = range_from(begin, input);
  return Ok{};
}

// [`unsafe`] [`extern` [abi]] `fn` `(` params `)` [`->` TypeWithoutPlus]; any `for<..>` is
// already consumed from `begin`.
Status Parser::bare_fn_type(ParseStream& input, size_t begin, Type& out) {
  input.next_ident("unsafe");
  if (input.next_ident("extern")) input.next_literal();
  QV_CHECK(discard(input.expect_ident_word("fn")));
  QV_TRY(size_t params, input.expect_group(Delimiter::Parenthesis, "`(`"));
  ParseStream inner = ParseStream::inside(input.tokens(), params);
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
    ParseStream name = input.fork();
    if ((name.next_ident() || (peek_underscore(name) && name.next_tree())) &&
        peek_single_colon(name)) {
      name.next_punct(":");
      input.commit(name);
    }
    if (!input.next_punct("...")) QV_CHECK(skip_type(input, true));
    if (!input.next_punct(",")) break;
  }
  return input.expect_end();
}

Status Parser::return_type(ParseStream& input) {
  if (!input.next_punct("->")) return Ok{};
  return skip_type(input, false);
}

// `for<'a>` starts a higher-ranked fn pointer or a higher-ranked trait bound.
Status Parser::for_type(ParseStream& input, bool allow_plus, Type& out) {
  size_t begin = input.position();
  input.next_ident("for");
  QV_CHECK(discard(generic_params(input)));
  if (input.peek_ident("fn") || input.peek_ident("unsafe") || input.peek_ident("extern")) {
    return bare_fn_type(input, begin, out);
  }
  QV_CHECK(skip_path(input, PathStyle::Type));
  out.kind = Type::Kind::TraitObject;
  out.range = range_from(begin, input);
  return more_bounds(input, out, allow_plus);
}

Status Parser::bounded_type(ParseStream& input, size_t begin, Type::Kind kind, bool allow_plus,
                            Type& out) {
  QV_CHECK(bounds(input, allow_plus));
  out.kind = kind;
  out.range = {index32(begin), index32(input.position())};
  return Ok{};
}

// Path | QualifiedPath | Macro (`m!(..)`) | bare trait object `Path + ..`.
Status Parser::path_type(ParseStream& input, bool allow_plus, Type& out) {
  size_t begin = input.position();
  QV_CHECK(maybe_qualified_path(input, PathStyle::Type, out.path, out.has_qself));
  if (!out.has_qself && input.peek_punct("!") && !input.peek_punct("!=")) {
    input.next_punct("!");
    const Token* body = input.peek();
    if (!body || !body->is_group() || body->delimiter == Delimiter::None) {
      return input.error("expected `(`, `[` or `{`");
    }
    input.next_tree();
    out.kind = Type::Kind::Macro;
    out.range = range_from(begin, input);
    return Ok{};
  }
  out.kind = Type::Kind::Path;
  out.range = range_from(begin, input);
  return more_bounds(input, out, allow_plus);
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
Status Parser::path(ParseStream& input, PathStyle style, Path& out) {
  size_t begin = input.position();
  out.leading_colon = input.next_punct("::").has_value();
  do {
    QV_CHECK(segment(input, style, out.segments.emplace_back()));
  } while (style == PathStyle::Mod ? input.peek_punct("::") && input.next_punct("::")
                                   : peek_path_separator(input) && input.next_punct("::"));
  out.range = range_from(begin, input);
  return Ok{};
}

// QualifiedPath = `<` Type [`as` Path] `>` `::` Segment (`::` Segment)*. The segments of the
// trait come first, as the compiler's own tree has them.
Status Parser::maybe_qualified_path(ParseStream& input, PathStyle style, Path& out,
                                    bool& has_qself) {
  has_qself = false;
  if (!input.peek_punct("<")) return path(input, style, out);
  size_t begin = input.position();
  input.next_punct("<");
  QV_CHECK(skip_type(input, true));
  if (input.next_ident("as")) QV_CHECK(path(input, PathStyle::Type, out));
  QV_CHECK(discard(input.expect_punct(">")));
  QV_CHECK(discard(input.expect_punct("::")));
  // The segments after the qualified self follow the trait's in the same path.
  QV_CHECK(path(input, style, out));
  out.leading_colon = false;
  out.range = range_from(begin, input);
  has_qself = true;
  return Ok{};
}

// Segment = ident [Arguments], the arguments allowed by the style.
Status Parser::segment(ParseStream& input, PathStyle style, PathSegment& out) {
  size_t begin = input.position();
  if (style == PathStyle::Mod ? !input.peek_ident() : !is_path_ident(input.peek())) {
    return input.error("expected identifier");
  }
  out.ident = index32(*input.next_ident());
  bool angle = style == PathStyle::Type ? input.peek_punct("<") && !input.peek_punct("<=") : false;
  if (style != PathStyle::Mod && peek_turbofish(input)) {
    input.next_punct("::");
    angle = true;
  }
  if (angle) {
    QV_CHECK(angle_arguments(input, out.args));
    out.arguments = PathSegment::Arguments::AngleBracketed;
  } else if (style == PathStyle::Type && input.peek_group(Delimiter::Parenthesis)) {
    QV_CHECK(parenthesized_arguments(input));
    out.arguments = PathSegment::Arguments::Parenthesized;
  }
  out.range = range_from(begin, input);
  return Ok{};
}

// `<` (GenericArgument `,`)* [GenericArgument] `>`.
Status Parser::angle_arguments(ParseStream& input, Vec<GenericArgument>& out) {
  input.next_punct("<");
  while (!input.next_punct(">")) {
    QV_CHECK(generic_argument(input, out.emplace_back()));
    if (input.next_punct(",")) continue;
    QV_CHECK(discard(input.expect_punct(">")));
    break;
  }
  return Ok{};
}

Status Parser::turbofish(ParseStream& input, Vec<GenericArgument>& out) {
  if (!peek_turbofish(input)) return input.error("expected `::<`");
  input.next_punct("::");
  return angle_arguments(input, out);
}

// Lifetime | Const (literal, `-` literal, block) | AssocType | AssocConst | Constraint | Type.
// A bare path is a type: only the compiler's name resolution could tell it is a constant.
Status Parser::generic_argument(ParseStream& input, GenericArgument& out) {
  size_t begin = input.position();
  if (input.next_lifetime()) {
    out.kind = GenericArgument::Kind::Lifetime;
  } else if (peek_const_value(input)) {
    QV_CHECK(const_value(input));
    out.kind = GenericArgument::Kind::Const;
  } else {
    Type& type = out.types.emplace_back();
    QV_CHECK(this->type(input, true, type));
    bool associated = names_associated_item(type);
    if (associated && peek_single_eq(input)) {
      out.types.clear();
      QV_CHECK(associated_binding(input, out));
    } else if (associated && peek_single_colon(input)) {
      out.types.clear();
      input.next_punct(":");
      QV_CHECK(bounds(input, true));
      out.kind = GenericArgument::Kind::Constraint;
    } else {
      out.kind = GenericArgument::Kind::Type;
    }
  }
  out.range = range_from(begin, input);
  return Ok{};
}

// After `Name [<..>]`: `= Type` or `= CONST`.
Status Parser::associated_binding(ParseStream& input, GenericArgument& arg) {
  input.next_punct("=");
  if (peek_const_value(input)) {
    arg.kind = GenericArgument::Kind::AssocConst;
    return const_value(input);
  }
  arg.kind = GenericArgument::Kind::AssocType;
  return type(input, true, arg.types.emplace_back());
}

// `(` Types `)` [`->` TypeWithoutPlus], as in `Fn(u8) -> u8`.
Status Parser::parenthesized_arguments(ParseStream& input) {
  size_t group = *input.next_group(Delimiter::Parenthesis);
  ParseStream inner = ParseStream::inside(input.tokens(), group);
  while (!inner.is_empty()) {
    QV_CHECK(skip_type(inner, true));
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
    return skip_path(input, PathStyle::Expr);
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
  QV_CHECK(check_depth(input));
  DepthGuard guard(depth_);
  if (input.next_lifetime()) return Ok{};
  if (auto group = input.next_group(Delimiter::Parenthesis)) {
    ParseStream inner = ParseStream::inside(input.tokens(), *group);
    QV_CHECK(bound(inner));
    return inner.expect_end();
  }
  if (input.peek_ident("use")) {
    input.next_ident();
    if (!input.peek_punct("<")) return input.error("expected `<`");
    Vec<GenericArgument> skipped;
    return angle_arguments(input, skipped);
  }
  input.next_punct("?");
  if (input.next_ident("for")) QV_CHECK(discard(generic_params(input)));
  if (!input.peek_punct("::") && !is_path_ident(input.peek())) {
    return input.error("expected a trait or a lifetime");
  }
  return skip_path(input, PathStyle::Type);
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
  size_t hash = *input.next_punct("#");
  QV_TRY(size_t group, input.expect_group(Delimiter::Bracket, "`[`"));
  ParseStream inner = ParseStream::inside(input.tokens(), group);
  QV_CHECK(path(inner, PathStyle::Mod, attr.path));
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
    generics.params.push_back(move(param));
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
    QV_CHECK(skip_type(input, true));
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
  QV_CHECK(is_const ? const_value(input) : skip_type(input, true));
  param.default_value = range_from(default_begin, input);
  return Ok{};
}

// WhereClause = `where` (Predicate `,`)* [Predicate], ending before a body or `;`.
Result<Opt<WhereClause>> Parser::where_clause(ParseStream& input) {
  if (!input.peek_ident("where")) return Opt<WhereClause>();
  WhereClause clause;
  clause.where_token = index32(*input.next_ident());
  while (!input.is_empty() && !input.peek_group(Delimiter::Brace) && !input.peek_punct(";")) {
    QV_TRY(TokenRange predicate, where_predicate(input));
    clause.predicates.push_back(predicate);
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
    item.variants.push_back(move(variant));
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
  for (const GenericParam& param : params) {
    if (param.kind == GenericParam::Kind::Type) return true;
  }
  return false;
}

Error nesting_too_deep(SpanId span) {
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
  if (!clause || clause->predicates.empty()) return;
  uint32_t end = clause->predicates.back().end + (clause->trailing_comma ? 1 : 0);
  append_tokens(out, *item.tokens, {clause->where_token, end});
}

}  // namespace quorvex::platform
