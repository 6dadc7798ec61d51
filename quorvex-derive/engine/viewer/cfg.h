// The configuration a file is read under, and the `cfg` predicates the compiler evaluates against
// it: on items, variants, fields and generic parameters, and in `cfg_attr`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tokens/token.h"

namespace quorvex::viewer {

// Deeper nesting than this, of a `cfg` predicate or of `cfg_attr` in `cfg_attr`, is read as not
// holding, so that a hostile file cannot exhaust the stack.
inline constexpr size_t kMaxCfgNesting = 256;

// A token's text as the standard library's view, for comparing and copying it.
inline std::string_view text_view(platform::Str text) {
  return {text.data(), text.size()};
}

// Names set (`unix`, `test`) and name-value pairs (`target_os = "linux"`, one pair per value, as
// `feature` has many), in the form `rustc --print cfg` prints them: one a line, `name` or
// `name="value"`.
class CfgSet {
 public:
  CfgSet() = default;
  explicit CfgSet(std::string_view lines);

  void add(std::string_view name);
  void add(std::string_view name, std::string_view value);
  // Every branch of each item is shown, each under its own configuration; modules, functions
  // and blocks are read whatever their cfg.
  void show_all_branches() { all_branches_ = true; }
  bool all_branches() const { return all_branches_; }
  bool has(std::string_view name) const;
  bool has(std::string_view name, std::string_view value) const;
  // Every entry of `other` added.
  void add_all(const CfgSet& other);

 private:
  struct Entry {
    std::string name;
    std::string value;
    bool has_value;
  };
  std::vector<Entry> entries_;
  bool all_branches_ = false;
};

// One name or name-value pair that a predicate tests: what a branch sets or leaves unset.
struct CfgAtom {
  std::string name;
  std::string value;
  bool has_value = false;

  std::string text() const;  // `unix`, `feature = "a"`.
  bool operator==(const CfgAtom& other) const = default;
};

// A predicate: the trees [begin, end) of `tokens`.
struct CfgPredicate {
  const platform::TokenStream* tokens;
  size_t begin;
  size_t end;
};

// Every `cfg(..)` and `cfg_attr(pred, ..)` predicate among the trees [begin, end), at any depth,
// in order of appearance.
void collect_cfg_predicates(const platform::TokenStream& tokens, size_t begin, size_t end,
                            std::vector<CfgPredicate>& out);

// `all(unix, not(windows))`: the predicate as a person writes it.
std::string predicate_text(const CfgPredicate& predicate);

// The predicate that holds where all of `predicates` (each as predicate_text writes it) hold: the
// one alone, `all(a, b)` for more, empty for none.
std::string all_of(const std::vector<std::string>& predicates);

// One configuration that an item may be compiled in, for showing every branch of it: the cfg
// set and the predicate that picks it out (`all(unix, not(feature = "a"))`; empty when no name
// was needed to pick it).
struct CfgBranch {
  CfgSet cfg;
  std::string condition;
};

// Configurations beyond this many are not enumerated: each independent name doubles them, and
// every branch among them is expanded and shown.
inline constexpr size_t kMaxBranches = 4096;

// The configurations of the names that `tested` and `required` test, those of `fixed` set in
// each, that some target can have: a key that a target has one value of (`target_os`) takes one
// of the values tested or none, and `unix` and `windows` are never both set. A configuration
// in which a `required` predicate does not hold is left out, names that no longer change what
// any predicate gives are not split on, and configurations in which every `tested` predicate
// gives the same are one branch (its condition the `any` of theirs). Nothing when there would be
// more than kMaxBranches configurations.
std::optional<std::vector<CfgBranch>> enumerate_branches(const std::vector<CfgPredicate>& tested,
                                                         const std::vector<CfgPredicate>& required,
                                                         const CfgSet& fixed);

// The predicate made of the trees [begin, end) of `tokens`: `name`, `name = "value"`,
// `all(..)`, `any(..)`, `not(..)`, `true`, `false`. A predicate the compiler would refuse is false:
// the compiler refuses the file, so no expansion of it is shown as if it had been made.
bool cfg_holds(const platform::TokenStream& tokens, size_t begin, size_t end, const CfgSet& cfg);

// The trees [begin, end) split at their top-level commas, as (begin, end) pairs; an empty last
// part (a trailing comma) is left out.
std::vector<std::pair<size_t, size_t>> split_at_commas(const platform::TokenStream& tokens,
                                                       size_t begin, size_t end);

}  // namespace quorvex::viewer
