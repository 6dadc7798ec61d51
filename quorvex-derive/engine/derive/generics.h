// The item's type-parameter scope, and the where-clause bounds that generated implementations need
// because a field's type involves the item's type parameters.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "derive/attr.h"
#include "platform/syntax.h"
#include "platform/token.h"

namespace quorvex::derive {

class ParamsInScope {
 public:
  explicit ParamsInScope(const platform::DeriveInput& item);
  // Whether `ty` names one of the type parameters, by the rule of `crawl`.
  bool intersects(const platform::Type& ty) const;

 private:
  friend void crawl(const ParamsInScope& scope, const platform::Type& ty, bool& found);
  const TokenStream* tokens_;
  std::set<std::string_view> type_param_names_;
};

void crawl(const ParamsInScope& scope, const platform::Type& ty, bool& found);

class InferredBounds {
 public:
  void insert(const TokenStream& type, const TokenStream& bound);
  void insert(const TokenStream& type, Trait bound) { insert(type, trait_tokens(bound)); }
  // The item's where clause with one predicate appended per bounded type, printed: nothing at all
  // when there are no predicates, else `where` and the predicates.
  TokenStream augment_where_clause(const platform::DeriveInput& item) const;

 private:
  struct Bounds {
    std::set<std::string> texts;
    TokenStream tokens;  // Joined by `+`.
  };
  std::map<std::string, Bounds> by_type_;
  std::vector<TokenStream> types_in_order_;
};

}  // namespace quorvex::derive
