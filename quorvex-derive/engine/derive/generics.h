// The item's type-parameter scope, and the where-clause bounds that generated implementations need
// because a field's type involves the item's type parameters.
#pragma once

#include <cstdint>

#include "derive/fmt_traits.h"
#include "platform/parse/syntax.h"
#include "platform/text/text_index.h"
#include "platform/tokens/token.h"

namespace quorvex::derive {

class ParamsInScope {
 public:
  explicit ParamsInScope(const platform::DeriveInput& item);
  // Whether `ty` names one of the type parameters, by the rule of `crawl`.
  bool intersects(const platform::Type& ty) const;

 private:
  friend void crawl(const ParamsInScope& scope, const platform::Type& ty, bool& found);
  const platform::TokenStream* tokens_;
  platform::TextIndex type_param_names_;
};

void crawl(const ParamsInScope& scope, const platform::Type& ty, bool& found);

class InferredBounds {
 public:
  void insert(const platform::TokenStream& type, const platform::TokenStream& bound);
  void insert(const platform::TokenStream& type, Trait bound) { insert(type, trait_tokens(bound)); }
  // The item's where clause with one predicate appended per bounded type, printed: nothing at all
  // when there are no predicates, else `where` and the predicates.
  platform::TokenStream augment_where_clause(const platform::DeriveInput& item) const;

 private:
  struct BoundedType {
    platform::TokenStream type;
    // A type takes a few bounds at most, so they are looked up one by one.
    platform::Vec<platform::Str> bound_texts;
    platform::TokenStream bounds;  // In first-insertion order, joined by `+`.
  };
  // Types and bounds are told apart by their printed text only. An item can bound thousands of
  // types, so they are found by hashing their text; its number is the type's place in order.
  platform::TextIndex type_texts_;
  platform::Vec<BoundedType> types_in_order_;
};

// The predicates of the item's where clause as written, each followed by a comma; nothing when
// it has none.
void append_item_predicates(platform::TokenStream& out, const platform::DeriveInput& item);

}  // namespace quorvex::derive
