// The syntax tree of a derive input, and of the types, paths and generic arguments in it.
//
// Every node records the range of tokens it was parsed from, so printing a node copies the
// input's own tokens (and so their spans and origins). Nodes refer to tokens by index into the
// stream they were parsed from; that stream must outlive them.
#pragma once

#include <cstdint>

#include "platform/base/opt.h"
#include "platform/parse/parse_stream.h"
#include "platform/tokens/result.h"
#include "platform/tokens/token.h"

namespace quorvex::platform {

// Tokens [begin, end) of the stream a node was parsed from.
struct TokenRange {
  TokenIndex begin;
  TokenIndex end;
  bool empty() const { return begin.value >= end.value; }
};

// Deeper nesting than this (of types, or of groups the parser enters) is refused rather than
// risking the compiler's stack, which for a macro may be far smaller than a main thread's. The
// compiler itself accepts far deeper items; the parser's frames are kept small enough that the
// deepest accepted descent stays within a megabyte of stack.
inline constexpr size_t kMaxNesting = 512;

// The error for nesting past kMaxNesting, at the first token past the limit.
Error nesting_too_deep(SpanId span);

struct Type;

struct GenericArgument {
  enum class Kind : uint8_t { Lifetime, Type, Const, AssocType, AssocConst, Constraint };
  Kind kind = Kind::Type;
  TokenRange range;
  // Kind::Type: the argument. AssocType (`Item = T`): the bound type. Otherwise empty. An array
  // gives the indirection that a type nested in a type needs, since it may name an element type
  // not yet complete.
  Vec<Type> types;  // At most one.

  // The one type, or null.
  const Type* type() const;
};

struct PathSegment {
  enum class Arguments : uint8_t { None, AngleBracketed, Parenthesized };
  TokenIndex ident;  // The identifier token (`$crate` included).
  Arguments arguments = Arguments::None;
  // Angle-bracketed only; an empty `<>` has none.
  Vec<GenericArgument> args;
  TokenRange range;
};

// In expression position (`parse_expr_path`) a qualified self is stepped over: the segments and
// the range are as for a type.
struct Path {
  bool leading_colon = false;
  Vec<PathSegment> segments;
  TokenRange range;
};

struct Type {
  enum class Kind : uint8_t {
    Path,         // `a::B<C>`, `<T as Trait>::Assoc`
    Reference,    // `&'a mut T`
    Ptr,          // `*const T`
    Slice,        // `[T]`
    Array,        // `[T; N]`
    Tuple,        // `(A, B)`, `()`
    Paren,        // `(T)`
    Never,        // `!`
    Infer,        // `_`
    BareFn,       // `unsafe extern "C" fn(u8) -> T`
    TraitObject,  // `dyn A + 'a`, bare `A + B`
    ImplTrait,    // `impl A + B`
    Macro,        // `m!(...)`
    Group,        // an invisible group holding a type
  };
  Kind kind = Kind::Path;
  TokenRange range;
  // Path: whether it has a qualified-self prefix `<X as Trait>::`, and the path after it (for
  // `<X as Trait>::Assoc`, the segments are those of `Trait::Assoc`, as the compiler's own tree
  // has them; for `<X>::Assoc` just `Assoc`). Macro: the macro's path. `Fn(A) -> B` written
  // without `dyn` is a Path whose last segment is Parenthesized, as long as no `+` follows.
  bool has_qself = false;
  Path path;
  // Reference: the index of the `'` of its lifetime, if it names one.
  Opt<TokenIndex> lifetime;
  // Reference, Ptr, Slice, Array, Paren, Group: the inner type. Tuple: the elements.
  Vec<Type> elems;
};

inline const Type* GenericArgument::type() const {
  return types.empty() ? nullptr : types.data();
}

struct Attribute {
  enum class Style : uint8_t { Path, List, NameValue };  // `#[a]`, `#[a(..)]`, `#[a = ..]`
  TokenRange range;                                      // From `#` to the closing `]`.
  Path path;
  Style style = Style::Path;
  // List: the delimited group. NameValue: the `=`.
  TokenIndex args;
};

struct GenericParam {
  enum class Kind : uint8_t { Lifetime, Type, Const };
  Kind kind = Kind::Type;
  Vec<Attribute> attrs;
  // Lifetime: the `'` token (the identifier follows). Type and Const: the identifier.
  TokenIndex name;
  // After `:` (bounds of a lifetime or type parameter), empty when there are none.
  TokenRange bounds;
  // Const only: the type after `:`.
  TokenRange const_type;
  // After `=`; empty without a default.
  TokenRange default_value;
  TokenRange range;  // The whole parameter, attributes included.
};

struct WhereClause {
  TokenIndex where_token;
  Vec<TokenRange> predicates;
  bool trailing_comma = false;
};

struct Generics {
  bool has_brackets = false;  // `<...>` was written, possibly empty.
  Vec<GenericParam> params;
  Opt<WhereClause> where_clause;

  bool has_type_params() const;
};

struct Field {
  Vec<Attribute> attrs;
  TokenRange vis;
  Opt<TokenIndex> name;  // Named fields: the identifier.
  Type type;
  TokenRange range;  // Attributes, visibility, name and type.
};

// The position of a field in its struct or variant, counted from 0: what `self.N`, `_N` and a
// format string's `{N}` name.
struct FieldPosition {
  uint32_t value = 0;

  friend constexpr bool operator==(const FieldPosition&, const FieldPosition&) = default;
  friend constexpr bool operator<(const FieldPosition& a, const FieldPosition& b) {
    return a.value < b.value;
  }
};
static_assert(sizeof(FieldPosition) == 4 && QV_TRIVIALLY_COPYABLE(FieldPosition),
              "field positions are stored with every field");

struct Fields {
  enum class Kind : uint8_t { Named, Unnamed, Unit };
  Kind kind = Kind::Unit;
  Vec<Field> fields;
};

struct Variant {
  Vec<Attribute> attrs;
  TokenIndex name;
  Fields fields;
  TokenRange discriminant;  // After `=`, empty without one.
  TokenRange range;         // Attributes to the last token.
};

struct DeriveInput {
  enum class Body : uint8_t { Struct, Enum, Union };
  const TokenStream* tokens = nullptr;
  Vec<Attribute> attrs;
  TokenRange vis;
  Body body = Body::Struct;
  TokenIndex name;
  Generics generics;
  Fields fields;          // Struct and union.
  Vec<Variant> variants;  // Enum.
  TokenRange range;       // The whole item.
};

// The item a derive is applied to: outer attributes, visibility, `struct`, `enum` or `union`, a
// name, generics with an optional where clause, and the body. The whole stream must be consumed.
Result<DeriveInput> parse_derive_input(const TokenStream& tokens);

// Building blocks, also used by the expression scanner on other streams.
Result<Type> parse_type(ParseStream& input);
// A type that does not take a top-level `+` bound list (after `as`, and in `&T`).
Result<Type> parse_type_without_plus(ParseStream& input);
// A path in expression position: generic arguments are written `::<...>`.
Result<Path> parse_expr_path(ParseStream& input);
// A path in type position (generic arguments `<...>` without `::`).
Result<Path> parse_type_path(ParseStream& input);
// `::<...>` generic arguments (the `::` included), as in `x.method::<u8>()`.
Result<Vec<GenericArgument>> parse_turbofish(ParseStream& input);
// Outer attributes `#[...]`, as many as follow.
Result<Vec<Attribute>> parse_outer_attributes(ParseStream& input);
// One where-clause predicate (`T: A + B`, `'a: 'b`, `for<'x> F: Fn(&'x u8)`), without the comma
// after it: the range it covers.
Result<TokenRange> parse_where_predicate(ParseStream& input);

// A copy of a node's tokens, with their spans and origins.
TokenStream tokens_of(const TokenStream& tokens, TokenRange range);
void append_tokens(TokenStream& out, const TokenStream& tokens, TokenRange range);

// The item's generics as written after `impl` (parameters with bounds, without defaults), as the
// arguments of its type (names only), and its where clause (nothing when it has no predicates).
void append_impl_generics(TokenStream& out, const DeriveInput& item);
void append_type_generics(TokenStream& out, const DeriveInput& item);
void append_where_clause(TokenStream& out, const DeriveInput& item);

}  // namespace quorvex::platform
