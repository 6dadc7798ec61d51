// Which types name one of the item's type parameters, and the where clause with the inferred
// bounds after the item's own predicates.
#include "derive/generics.h"

#include "platform/quote/printer.h"
#include "platform/quote/quote.h"

namespace quorvex::derive {

using platform::GenericArgument;
using platform::GenericParam;
using platform::PathSegment;
using platform::Spacing;
using platform::SpanId;
using platform::Str;
using platform::TokenStream;

// Keeps a pointer to the item's token stream, so that stream must outlive this object. Lifetimes
// and const parameters are skipped.
ParamsInScope::ParamsInScope(const platform::DeriveInput& item) : tokens_(item.tokens) {
  for (const GenericParam& param : item.generics.params) {
    if (param.kind == GenericParam::Kind::Type)
      type_param_names_.insert((*tokens_)[param.name].text);
  }
}

bool ParamsInScope::intersects(const platform::Type& ty) const {
  bool found = false;
  crawl(*this, ty, found);
  return found;
}

// Recursion follows the type's own nesting, which the parser has already bounded.
void crawl(const ParamsInScope& scope, const platform::Type& ty, bool& found) {
  // References, tuples and other non-path types end the walk, so `&T` does not count as naming
  // `T`.
  if (ty.kind != platform::Type::Kind::Path) return;
  const platform::Path& path = ty.path;
  // Only a bare name can be a parameter. `T` matches, while `T::Item`, `::T` and `<T as X>::Y` do
  // not; in `Vec<T>` the match comes from the recursion into the argument.
  if (!ty.has_qself && !path.leading_colon && path.segments.size() == 1 &&
      path.segments[0].arguments == PathSegment::Arguments::None &&
      scope.type_param_names_.find((*scope.tokens_)[path.segments[0].ident].text) !=
          platform::TextIndex::kAbsent) {
    found = true;
  }
  for (const PathSegment& segment : path.segments) {
    if (segment.arguments != PathSegment::Arguments::AngleBracketed) continue;
    for (const GenericArgument& argument : segment.args) {
      if (argument.kind == GenericArgument::Kind::Type) crawl(scope, *argument.type(), found);
    }
  }
}

void InferredBounds::insert(const TokenStream& type, const TokenStream& bound) {
  bool added = false;
  uint32_t number = type_texts_.insert(platform::to_string(type), added);
  // Each new text must push exactly one entry, or the numbers given by `type_texts_` would stop
  // matching positions in `types_in_order_`.
  if (added) types_in_order_.push_back({type, {}, {}});
  BoundedType& bounded = types_in_order_[number];
  Str bound_text = platform::to_string(bound);
  for (Str known : bounded.bound_texts) {
    if (known == bound_text) return;
  }
  bounded.bound_texts.push_back(bound_text);
  // The `+` goes in front of every bound but the first: inserting `A`, `B`, then `A` again for one
  // type leaves `A + B`.
  if (!bounded.bounds.empty()) bounded.bounds.push_punct('+', Spacing::Alone, platform::kCallSite);
  bounded.bounds.append(bound);
}

namespace {

// The predicates as written, without the comma after the last one. Returns whether there was
// any.
bool append_written_predicates(TokenStream& out, const platform::DeriveInput& item) {
  const auto& clause = item.generics.where_clause;
  if (!clause || clause->predicates.empty()) return false;
  platform::append_tokens(out, *item.tokens,
                          {clause->predicates.front().begin, clause->predicates.back().end});
  return true;
}

// The comma after the last predicate: the user's own when written (made to stand alone, as it was
// joined to whatever followed it in the source), else a new one.
void append_closing_comma(TokenStream& out, const platform::DeriveInput& item) {
  // Call this only after `append_written_predicates` returned true, because the clause and its
  // last predicate are read unchecked.
  const auto& clause = item.generics.where_clause;
  SpanId span = platform::kCallSite;
  if (clause->trailing_comma) span = (*item.tokens)[clause->predicates.back().end].span;
  platform::quote_spanned(out, span, ",");
}

void append_where_keyword(TokenStream& out, const platform::DeriveInput& item) {
  const auto& clause = item.generics.where_clause;
  if (clause) {
    out.append_tree(*item.tokens, clause->where_token);
  } else {
    out.push_ident("where", platform::kCallSite);
  }
}

}  // namespace

void append_item_predicates(TokenStream& out, const platform::DeriveInput& item) {
  if (append_written_predicates(out, item)) append_closing_comma(out, item);
}

TokenStream InferredBounds::augment_where_clause(const platform::DeriveInput& item) const {
  TokenStream predicates;
  bool written = append_written_predicates(predicates, item);
  // `written` is tested first because it proves that the where clause exists. `where T: A` stays
  // without a comma when nothing is inferred, but gets one as separator when an inferred predicate
  // follows.
  if (written && (!types_in_order_.empty() || item.generics.where_clause->trailing_comma)) {
    append_closing_comma(predicates, item);
  }
  for (size_t i = 0; i < types_in_order_.size(); ++i) {
    if (i > 0) predicates.push_punct(',', Spacing::Alone, platform::kCallSite);
    platform::quote(predicates, "# : #", {types_in_order_[i].type, types_in_order_[i].bounds});
  }
  TokenStream out;
  // A written `where` without predicates is dropped too, unless some bound was inferred.
  if (predicates.empty()) return out;
  append_where_keyword(out, item);
  out.append(predicates);
  return out;
}

}  // namespace quorvex::derive
