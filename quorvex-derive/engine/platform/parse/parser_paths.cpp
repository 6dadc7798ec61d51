// The parser's paths, generic arguments and bounds, which nesting recurses through with types.
#include "platform/parse/parser.h"

namespace quorvex::platform::parsing {

// ---------------------------------------------------------------------------------------------
// Paths and generic arguments

// Path = [`::`] Segment (`::` Segment)*.
Status Parser::path(ParseStream& input, PathStyle style, Path& out) {
  size_t begin = input.position();
  out.leading_colon = input.next_punct("::").has_value();
  do {
    // Segments are appended and `out` is not cleared first. maybe_qualified_path relies on this
    // when it calls path() twice on one Path.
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
  // The self type is parsed in full but not kept. Its tokens stay covered by the path's range.
  QV_CHECK(skip_type(input, Plus::Allowed));
  // The trait is in type style even within an expression. For `<T as a::Iter>::Item` this call
  // adds `a` and `Iter`, and the later one adds `Item`, giving three segments.
  if (input.next_ident("as")) QV_CHECK(path(input, PathStyle::Type, out));
  QV_CHECK(discard(input.expect_punct(">")));
  QV_CHECK(discard(input.expect_punct("::")));
  // The segments after the qualified self follow the trait's in the same path.
  QV_CHECK(path(input, style, out));
  // Both calls to path() wrote their own leading colon and range. The whole begins with `<`, so it
  // has no leading colon, and the range is set again to start at that `<`.
  out.leading_colon = false;
  out.range = range_from(begin, input);
  has_qself = true;
  return Ok{};
}

// Segment = ident [Arguments], the arguments allowed by the style.
Status Parser::segment(ParseStream& input, PathStyle style, PathSegment& out) {
  size_t begin = input.position();
  // Mod style takes keywords as segments too. The other styles refuse them, except those that may
  // stand in a path.
  if (style == PathStyle::Mod ? !input.peek_ident() : !is_path_ident(input.peek())) {
    return input.error("expected identifier");
  }
  out.ident = *input.next_ident();
  // In type style a bare `<` opens arguments. In expression style `a < b` is a comparison, so
  // there just the `::<` tested next counts. That form is accepted in type style as well.
  bool angle = style == PathStyle::Type ? input.peek_punct("<") && !input.peek_punct("<=") : false;
  if (style != PathStyle::Mod && peek_turbofish(input)) {
    // angle_arguments starts at the `<`, so the `::` has to be consumed first.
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
  // The result is ignored: callers must have seen the `<` already, as segment, turbofish and bound
  // do.
  input.next_punct("<");
  // `<>` ends at once with no arguments. In `<A, B,>` the comma after `B` leads back to this test,
  // which takes the `>`. Without a comma just `>` may follow, so `<A B>` is an error.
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
    // What comes before `=` or `:` is first read as a type, since `Gat<'a>` can be of any length.
    // If it proves to be a name, it is thrown away: for `Item = u8` the list ends up holding `u8`
    // alone.
    Type& type = out.types.emplace_back();
    QV_CHECK(this->type(input, Plus::Allowed, type));
    // Worked out before the branches below, because `types.clear()` destroys the element that
    // `type` refers to.
    bool associated = names_associated_item(type);
    if (associated && peek_single_eq(input)) {
      out.types.clear();
      QV_CHECK(associated_binding(input, out));
    } else if (associated && peek_single_colon(input)) {
      out.types.clear();
      input.next_punct(":");
      // The bounds are checked but not stored. A constraint is known by its kind and range, with
      // `types` left empty.
      QV_CHECK(bounds(input, Plus::Allowed));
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
  // `N = 3` becomes AssocConst with no type stored. `N = LEN` has a bare path after the `=`, so it
  // becomes AssocType holding the path `LEN`.
  if (peek_const_value(input)) {
    arg.kind = GenericArgument::Kind::AssocConst;
    return const_value(input);
  }
  arg.kind = GenericArgument::Kind::AssocType;
  return type(input, Plus::Allowed, arg.types.emplace_back());
}

// `(` Types `)` [`->` TypeWithoutPlus], as in `Fn(u8) -> u8`.
Status Parser::parenthesized_arguments(ParseStream& input) {
  TokenIndex group = *input.next_group(Delimiter::Parenthesis);
  ParseStream inner = ParseStream::inside(input.tokens(), group);
  while (!inner.is_empty()) {
    QV_CHECK(skip_type(inner, Plus::Allowed));
    if (!inner.next_punct(",")) break;
  }
  QV_CHECK(inner.expect_end());
  // The return type is read without `+`, so in `Fn(A) -> B + Send` the `+ Send` is left for the
  // surrounding bounds.
  return return_type(input);
}

// ConstValue = literal | `-` literal | block | path (a named constant).
Status Parser::const_value(ParseStream& input) {
  if (input.next_literal() || input.next_group(Delimiter::Brace)) return Ok{};
  if (input.next_punct("-")) {
    if (input.next_literal()) return Ok{};
    // A minus sign takes a literal and nothing else: `-1` is read, `-N` is refused.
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
  // Must accept the same starts as bound(). bounds() uses it to tell a further bound from a
  // trailing `+`, so a form known to bound() alone would be left unread after a `+`.
  return input.peek_lifetime() || input.peek_group(Delimiter::Parenthesis) ||
         input.peek_punct("?") || input.peek_punct("::") || input.peek_ident("for") ||
         input.peek_ident("use") || is_path_ident(input.peek());
}

bool Parser::peek_dyn_bounds(const ParseStream& input) const {
  if (!input.peek_ident("dyn")) return false;
  // The look past `dyn` happens on a fork, so the caller's stream does not move. When no bound
  // follows, type() goes on to try `dyn` as a path.
  ParseStream after = input.fork();
  after.next_ident("dyn");
  return peek_bound(after);
}

// Bounds = Bound (`+` Bound)* [`+`]; a single bound when `+` is not allowed.
Status Parser::bounds(ParseStream& input, Plus plus) {
  QV_CHECK(bound(input));
  while (plus == Plus::Allowed && input.peek_punct("+") && !input.peek_punct("+=")) {
    input.next_punct("+");
    // The `+` is already consumed here, so a trailing one is accepted: in `A + B + >` the loop
    // stops in front of `>`.
    if (!peek_bound(input)) break;
    QV_CHECK(bound(input));
  }
  return Ok{};
}

// Bound = lifetime | `(` Bound `)` | `use<..>` | [`?`] [`for<..>`] TypePath.
Status Parser::bound(ParseStream& input) {
  // Parentheses make bound() call itself without passing through type(), so it has to count the
  // depth on its own.
  QV_CHECK(check_depth(input));
  DepthGuard guard(depth_);
  if (input.next_lifetime()) return Ok{};
  if (auto group = input.next_group(Delimiter::Parenthesis)) {
    ParseStream inner = ParseStream::inside(input.tokens(), *group);
    // Exactly one bound fits in the parentheses. `(A + B)` reads `A` and then fails in expect_end
    // at the `+`.
    QV_CHECK(bound(inner));
    return inner.expect_end();
  }
  if (input.peek_ident("use")) {
    input.next_ident();
    // Tested here because angle_arguments does not check for its opening `<`.
    if (!input.peek_punct("<")) return input.error("expected `<`");
    Vec<GenericArgument> skipped;
    return angle_arguments(input, skipped);
  }
  // The `?` is optional and not recorded, so the result is ignored.
  input.next_punct("?");
  if (input.next_ident("for")) QV_CHECK(skip_generic_params(input));
  if (!input.peek_punct("::") && !is_path_ident(input.peek())) {
    return input.error("expected a trait or a lifetime");
  }
  // Type style lets a bound such as `Fn(u8) -> u8` take its parentheses and return type.
  return skip_path(input, PathStyle::Type);
}

// `'b + 'c`, possibly empty, possibly with a trailing `+`.
Status Parser::lifetime_bounds(ParseStream& input) {
  while (input.next_lifetime()) {
    // After a `+` the loop looks for another lifetime and ends quietly if there is none, which is
    // how a trailing `+` passes.
    if (!input.next_punct("+")) break;
  }
  return Ok{};
}

}  // namespace quorvex::platform::parsing
