// The derive-input parser's own declarations, shared by its sources: parser_types.cpp (types)
// and parser_paths.cpp (paths, generic arguments and bounds), which nesting recurses through,
// parser_generics.cpp (attributes, visibility, generic parameters, where clauses) and
// parser_items.cpp (items, and the entry points that syntax.h declares). Not part of the
// platform's interface: syntax.h is. Four sources rather than two so that no unit of the
// parallel build waits on the parser alone: two sources of 250 ms each (g++ 12, the shipped
// flags) became four of 125 to 155 ms.
#pragma once

#include <cstdint>

#include "platform/parse/syntax.h"

namespace quorvex::platform::parsing {

// A keyword in every edition (not raw): no name of a type, field, variant or parameter. The
// compiler has accepted the item, so any other identifier it hands over is a name, `async` and
// `dyn` in an edition-2015 crate included.
bool is_keyword_in_every_edition(const Token& token);
// A path segment: any name, and `self`, `Self`, `super` and `crate` (`$crate` reaches the engine
// as an identifier of its own).
bool is_path_ident(const Token* token);
// `:` that does not begin `::`; `=` that begins neither `==` nor `=>`.
bool peek_single_colon(const ParseStream& input);
bool peek_single_eq(const ParseStream& input);
bool peek_underscore(const ParseStream& input);
// A constant that no type could be mistaken for: a literal, a negative literal, a block, or
// `true` / `false`.
bool peek_const_value(const ParseStream& input);
// `Item` or `Gat<'a>` before `=` or `:` in generic arguments: one plain segment.
bool names_associated_item(const Type& type);
// `::` followed by `<`: generic arguments written in expression style.
bool peek_turbofish(const ParseStream& input);
// `::` followed by something that continues a path.
bool peek_path_separator(const ParseStream& input);

// The trees from the cursor position `begin` to where `input` stands, kept as a node's range.
inline TokenRange range_from(size_t begin, const ParseStream& input) {
  return {TokenIndex::at(begin), TokenIndex::at(input.position())};
}

// Keeps only whether a step failed, for constructs that are checked and stepped over.
template <class T>
Status discard(const Result<T>& result) {
  if (!result.ok()) return result.failure();
  return Ok{};
}

// The argument forms of a path: type position takes `<..>`, `::<..>` and `(..) -> T`;
// expression position only `::<..>`; attribute paths take none but allow any word.
enum class PathStyle : uint8_t { Type, Expr, Mod };

// Whether a type may be a sum of bounds (`A + B`) where it stands: not after `&`, `*` or a
// function's `->`, where a `+` ends the type, nor where the caller asks for a type without one.
enum class Plus : bool { Refused, Allowed };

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

// The parsers write every node larger than a few words into the place the caller gives them
// instead of returning it: a node returned by value would be copied through a Result and a local
// at every level, every level's frame would hold those copies, and the compiler would emit code
// for each copy: written so, parser_items.cpp and parser_generics.cpp compile in 11% and 9% fewer
// instructions (g++ 12, -O1). A Status is one pointer.
class Parser {
 public:
  Status type(ParseStream& input, Plus plus, Type& out);
  Status path(ParseStream& input, PathStyle style, Path& out);
  // A path that may start with a qualified self `<T as Trait>::`; sets `has_qself`.
  Status maybe_qualified_path(ParseStream& input, PathStyle style, Path& out, bool& has_qself);
  Status turbofish(ParseStream& input, Vec<GenericArgument>& out);
  Result<Vec<Attribute>> outer_attributes(ParseStream& input);
  Status derive_input(const TokenStream& tokens, DeriveInput& out);
  Result<TokenRange> where_predicate(ParseStream& input);

 private:
  // Fails when one more level would nest too deep; a DepthGuard then counts the level.
  Status check_depth(const ParseStream& input) const;
  // A type that is only checked and stepped over.
  Status skip_type(ParseStream& input, Plus plus);
  Status skip_path(ParseStream& input, PathStyle style);

  QV_NOINLINE Status group_type(ParseStream& input, Type& out);
  QV_NOINLINE Status paren_type(ParseStream& input, Plus plus, Type& out);
  QV_NOINLINE Status bracket_type(ParseStream& input, Type& out);
  QV_NOINLINE Status reference_type(ParseStream& input, Type& out);
  QV_NOINLINE Status pointer_type(ParseStream& input, Type& out);
  QV_NOINLINE Status bare_fn_type(ParseStream& input, size_t begin, Type& out);
  QV_NOINLINE Status for_type(ParseStream& input, Plus plus, Type& out);
  // The bounds of `dyn` / `impl` or of a bare trait object; the type starts at `begin`.
  QV_NOINLINE Status bounded_type(ParseStream& input, size_t begin, Type::Kind kind, Plus plus,
                                  Type& out);
  QV_NOINLINE Status path_type(ParseStream& input, Plus plus, Type& out);
  // The one element of a Reference, Ptr, Slice, Array, Paren or Group type of `kind`.
  Type& wrap(Type& out, Type::Kind kind);
  Status bare_fn_params(ParseStream& input);
  Status return_type(ParseStream& input);
  // Continues a bare trait object after its first bound, when a `+` follows.
  Status more_bounds(ParseStream& input, Type& type, Plus plus);

  QV_NOINLINE Status segment(ParseStream& input, PathStyle style, PathSegment& out);
  Status angle_arguments(ParseStream& input, Vec<GenericArgument>& out);
  QV_NOINLINE Status generic_argument(ParseStream& input, GenericArgument& out);
  Status associated_binding(ParseStream& input, GenericArgument& arg);
  Status parenthesized_arguments(ParseStream& input);
  Status const_value(ParseStream& input);

  Status bounds(ParseStream& input, Plus plus);
  QV_NOINLINE Status bound(ParseStream& input);
  Status lifetime_bounds(ParseStream& input);
  bool peek_bound(const ParseStream& input) const;
  // `dyn` and a bound after it. In edition 2015 `dyn` is also a plain name (`dyn<T>`, a lone
  // `dyn`), which is what it is before anything else; `dyn ::a::B` is read as later editions
  // read it.
  bool peek_dyn_bounds(const ParseStream& input) const;

  Status attribute(ParseStream& input, Attribute& out);
  Result<TokenRange> visibility(ParseStream& input);
  Status generic_params(ParseStream& input, Generics& out);
  // Generic parameters that are only checked and stepped over, as in `for<'a>`.
  Status skip_generic_params(ParseStream& input);
  Status generic_param(ParseStream& input, GenericParam& out);
  Status type_or_const_param(ParseStream& input, GenericParam& param);
  Status where_clause(ParseStream& input, Opt<WhereClause>& out);

  Status struct_body(ParseStream& input, DeriveInput& item);
  Status enum_body(ParseStream& input, DeriveInput& item);
  Status fields(const TokenStream& tokens, TokenIndex group, Fields& out);
  Status field(ParseStream& input, bool named, Field& out);
  Status variant(ParseStream& input, Variant& out);
  Result<TokenRange> discriminant(ParseStream& input);

  size_t depth_ = 0;
};

}  // namespace quorvex::platform::parsing
