// Predicates evaluated against a cfg set, and the configurations an item's predicates tell apart
// enumerated, each with the condition that picks it out.
#include "viewer/cfg.h"

#include <algorithm>
#include <array>

namespace quorvex::viewer {
namespace {

using platform::Delimiter;
using platform::Token;
using platform::TokenStream;

// The text of a plain string literal without its quotes, when it has no escapes; what a cfg
// value is written as.
bool plain_string(const Token& token, std::string_view& out) {
  std::string_view text = text_view(token.text);
  // The size check keeps a lone quote from counting as both ends. Raw and byte strings start with
  // a letter and fail here.
  if (!token.is_literal() || text.size() < 2 || text.front() != '"' || text.back() != '"')
    return false;
  // A view into the token, not a copy. It is set even when the escape check then fails, so callers
  // may read it only after true.
  out = text.substr(1, text.size() - 2);
  return out.find('\\') == std::string_view::npos;
}

// `a, b, c`: the arguments of `all(..)`, `any(..)` or `not(any(..))`.
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
  return out;
}

// What a predicate gives once only some of its names are known.
enum class Truth : uint8_t { False, True, Unknown };

Truth truth_of(bool value) {
  return value ? Truth::True : Truth::False;
}

// A predicate read against `Lookup`, which answers whether a name (`value` nothing) or a
// name-value pair is set. Recursion stops at kMaxCfgNesting: a deeper
// predicate is false.
template <class Lookup>
class Evaluator {
 public:
  Evaluator(const TokenStream& tokens, const Lookup& lookup) : tokens_(tokens), lookup_(lookup) {}

  Truth holds(size_t begin, size_t end, size_t depth = 0) const {
    if (begin >= end || depth > kMaxCfgNesting || !tokens_[begin].is_ident()) return Truth::False;
    std::string_view name = text_view(tokens_[begin].text);
    size_t next = begin + 1;
    if (next == end) {
      if (name == "true" || name == "false") return truth_of(name == "true");
      return lookup_(name, std::nullopt);
    }
    if (tokens_[next].is_group(Delimiter::Parenthesis) && tokens_.tree_end(next) == end)
      return combinator_holds(name, next, depth);
    std::string_view value;
    if (tokens_[next].is_punct('=') && next + 2 == end && plain_string(tokens_[next + 1], value))
      return lookup_(name, value);
    return Truth::False;
  }

 private:
  Truth combinator_holds(std::string_view name, size_t group, size_t depth) const {
    auto parts = split_at_commas(tokens_, group + 1, tokens_.tree_end(group));
    if (name == "not") {
      if (parts.size() != 1) return Truth::False;
      Truth inner = holds(parts[0].first, parts[0].second, depth + 1);
      return inner == Truth::Unknown ? inner : truth_of(inner == Truth::False);
    }
    bool all = name == "all";
    if (!all && name != "any") return Truth::False;
    // `all` is false as soon as one part is, `any` true as soon as one part is.
    Truth decisive = all ? Truth::False : Truth::True;
    Truth result = all ? Truth::True : Truth::False;
    for (const auto& part : parts) {
      Truth truth = holds(part.first, part.second, depth + 1);
      if (truth == decisive) return decisive;
      if (truth == Truth::Unknown) result = Truth::Unknown;
    }
    return result;
  }

  const TokenStream& tokens_;
  const Lookup& lookup_;
};

// The atoms of the predicate [begin, end); a malformed predicate has none.
void predicate_atoms(const TokenStream& tokens, size_t begin, size_t end, std::vector<CfgAtom>& out,
                     size_t depth = 0) {
  if (begin >= end || depth > kMaxCfgNesting || !tokens[begin].is_ident()) return;
  std::string_view name = text_view(tokens[begin].text);
  size_t next = begin + 1;
  std::string_view value;
  CfgAtom atom{std::string(name), "", false};
  if (next == end) {
    if (name == "true" || name == "false") return;
  } else if (tokens[next].is_group(Delimiter::Parenthesis)) {
    for (auto part : split_at_commas(tokens, next + 1, tokens.tree_end(next)))
      predicate_atoms(tokens, part.first, part.second, out, depth + 1);
    return;
  } else if (tokens[next].is_punct('=') && next + 2 == end &&
             plain_string(tokens[next + 1], value)) {
    atom = {std::string(name), std::string(value), true};
  } else {
    return;
  }
  if (std::find(out.begin(), out.end(), atom) == out.end()) out.push_back(std::move(atom));
}

void write_predicate(const TokenStream& tokens, size_t begin, size_t end, std::string& out,
                     size_t depth = 0) {
  for (size_t i = begin; i < end && depth <= kMaxCfgNesting; i = tokens.tree_end(i)) {
    const Token& token = tokens[i];
    if (token.is_group(Delimiter::Parenthesis)) {
      out += '(';
      auto parts = split_at_commas(tokens, i + 1, tokens.tree_end(i));
      for (size_t part = 0; part < parts.size(); ++part) {
        if (part > 0) out += ", ";
        write_predicate(tokens, parts[part].first, parts[part].second, out, depth + 1);
      }
      out += ')';
    } else if (token.is_punct('=')) {
      out += " = ";
    } else if (!token.is_group()) {
      out += text_view(token.text);
    }
  }
}

// Keys of which a target has exactly one value: a branch sets at most one of the values tested.
constexpr std::array<std::string_view, 8> kOneValueKeys = {
    "target_arch",          "target_os",     "target_env", "target_abi", "target_vendor",
    "target_pointer_width", "target_endian", "panic"};

// Names of which a target has at most one.
constexpr std::array<std::string_view, 2> kExclusiveNames = {"unix", "windows"};

// Options of which a branch sets at most one (a single name is one such group): the unit the
// enumeration splits on.
struct Dimension {
  std::vector<size_t> atoms;
};

std::vector<Dimension> dimensions_of(const std::vector<CfgAtom>& atoms) {
  std::vector<Dimension> dimensions;
  std::vector<std::string_view> keys;  // The group each dimension is, or empty for one atom.
  for (size_t i = 0; i < atoms.size(); ++i) {
    const CfgAtom& atom = atoms[i];
    std::string_view key;
    auto contains = [](const auto& list, std::string_view name) {
      return std::find(list.begin(), list.end(), name) != list.end();
    };
    if (atom.has_value && contains(kOneValueKeys, atom.name)) key = atom.name;
    if (!atom.has_value && contains(kExclusiveNames, atom.name)) key = "unix|windows";
    auto same = std::find(keys.begin(), keys.end(), key);
    if (!key.empty() && same != keys.end()) {
      dimensions[static_cast<size_t>(same - keys.begin())].atoms.push_back(i);
      continue;
    }
    dimensions.push_back({{i}});
    keys.push_back(key);
  }
  return dimensions;
}

class BranchFinder {
 public:
  BranchFinder(const std::vector<CfgPredicate>& tested, const std::vector<CfgPredicate>& required,
               const CfgSet& fixed)
      : tested_(tested), required_(required), fixed_(fixed) {
    for (const auto* list : {&tested, &required}) {
      for (const CfgPredicate& p : *list) {
        std::vector<CfgAtom> atoms;
        predicate_atoms(*p.tokens, p.begin, p.end, atoms);
        std::vector<size_t> indices;
        for (CfgAtom& atom : atoms) {
          if (atom.has_value ? fixed.has(atom.name, atom.value) : fixed.has(atom.name)) continue;
          auto known = std::find(atoms_.begin(), atoms_.end(), atom);
          indices.push_back(static_cast<size_t>(known - atoms_.begin()));
          if (known == atoms_.end()) atoms_.push_back(std::move(atom));
        }
        predicate_atoms_.push_back(std::move(indices));
      }
    }
    dimensions_ = dimensions_of(atoms_);
    state_.assign(atoms_.size(), Truth::Unknown);
  }

  std::optional<std::vector<CfgBranch>> find() {
    if (!split(0)) return std::nullopt;
    for (size_t i = 0; i < branches_.size(); ++i) {
      const std::vector<std::string>& picked = conditions_[i];
      branches_[i].condition = picked.size() == 1 ? picked[0] : "any(" + join(picked) + ")";
    }
    return std::move(branches_);
  }

 private:
  Truth evaluate(const CfgPredicate& p) const {
    auto lookup = [&](std::string_view name, std::optional<std::string_view> value) {
      if (value ? fixed_.has(name, *value) : fixed_.has(name)) return Truth::True;
      CfgAtom atom{std::string(name), std::string(value.value_or("")), value.has_value()};
      auto at = std::find(atoms_.begin(), atoms_.end(), atom);
      return at == atoms_.end() ? Truth::False : state_[static_cast<size_t>(at - atoms_.begin())];
    };
    return Evaluator<decltype(lookup)>(*p.tokens, lookup).holds(p.begin, p.end);
  }

  // Whether some predicate whose value is still open tests an atom of the dimension.
  bool matters(const Dimension& dimension, const std::vector<bool>& open) const {
    for (size_t p = 0; p < open.size(); ++p) {
      if (!open[p]) continue;
      for (size_t atom : predicate_atoms_[p]) {
        if (std::find(dimension.atoms.begin(), dimension.atoms.end(), atom) !=
            dimension.atoms.end())
          return true;
      }
    }
    return false;
  }

  // Splits on the dimensions from `next` on; false once there are too many branches.
  bool split(size_t next) {
    std::vector<bool> open;
    for (const CfgPredicate& p : tested_) open.push_back(evaluate(p) == Truth::Unknown);
    for (const CfgPredicate& p : required_) {
      Truth truth = evaluate(p);
      if (truth == Truth::False) return true;
      open.push_back(truth == Truth::Unknown);
    }
    while (next < dimensions_.size() && !matters(dimensions_[next], open)) ++next;
    if (next == dimensions_.size()) return add_branch();
    const Dimension& dimension = dimensions_[next];
    // Each option set alone, then none of them.
    for (size_t chosen = 0; chosen <= dimension.atoms.size(); ++chosen) {
      for (size_t i = 0; i < dimension.atoms.size(); ++i)
        state_[dimension.atoms[i]] = truth_of(i == chosen);
      path_.push_back({next, chosen});
      bool fits = split(next + 1);
      path_.pop_back();
      if (!fits) return false;
    }
    for (size_t atom : dimension.atoms) state_[atom] = Truth::Unknown;
    return true;
  }

  // A configuration in which every predicate is decided: a branch of its own, or one more way to
  // a branch whose predicates all give the same.
  bool add_branch() {
    if (++leaves_ > kMaxBranches) return false;
    std::vector<bool> outcome;
    for (const CfgPredicate& p : tested_) outcome.push_back(evaluate(p) == Truth::True);
    std::vector<std::string> parts;
    for (auto [dimension, chosen] : path_)
      parts.push_back(choice_text(dimensions_[dimension], chosen));
    std::string condition = all_of(parts);
    auto same = std::find(outcomes_.begin(), outcomes_.end(), outcome);
    if (same != outcomes_.end()) {
      conditions_[static_cast<size_t>(same - outcomes_.begin())].push_back(std::move(condition));
      return true;
    }
    CfgBranch branch{fixed_, ""};
    for (size_t i = 0; i < atoms_.size(); ++i) {
      if (state_[i] != Truth::True) continue;
      if (atoms_[i].has_value) {
        branch.cfg.add(atoms_[i].name, atoms_[i].value);
      } else {
        branch.cfg.add(atoms_[i].name);
      }
    }
    branches_.push_back(std::move(branch));
    outcomes_.push_back(std::move(outcome));
    conditions_.push_back({std::move(condition)});
    return true;
  }

  // `unix`, or `not(windows)` or `not(any(unix, windows))` for none of the options.
  std::string choice_text(const Dimension& dimension, size_t chosen) const {
    if (chosen < dimension.atoms.size()) return atoms_[dimension.atoms[chosen]].text();
    std::vector<std::string> options;
    for (size_t atom : dimension.atoms) options.push_back(atoms_[atom].text());
    return options.size() == 1 ? "not(" + options[0] + ")" : "not(any(" + join(options) + "))";
  }

  const std::vector<CfgPredicate>& tested_;
  const std::vector<CfgPredicate>& required_;
  const CfgSet& fixed_;
  std::vector<CfgAtom> atoms_;                        // Those not fixed, in order of appearance.
  std::vector<std::vector<size_t>> predicate_atoms_;  // Tested, then required.
  std::vector<Dimension> dimensions_;
  std::vector<Truth> state_;                     // Of each atom, in the branch being made.
  std::vector<std::pair<size_t, size_t>> path_;  // (dimension, option chosen), as split.
  size_t leaves_ = 0;
  std::vector<CfgBranch> branches_;
  std::vector<std::vector<bool>> outcomes_;           // Of each branch's tested predicates.
  std::vector<std::vector<std::string>> conditions_;  // The ways to each branch.
};

}  // namespace

std::string CfgAtom::text() const {
  return has_value ? name + " = \"" + value + "\"" : name;
}

void collect_cfg_predicates(const TokenStream& tokens, size_t begin, size_t end,
                            std::vector<CfgPredicate>& out) {
  for (size_t i = begin; i < end; ++i) {
    bool call = i + 1 < end && tokens[i + 1].is_group(Delimiter::Parenthesis);
    if (!call || !(tokens[i].is_ident("cfg") || tokens[i].is_ident("cfg_attr"))) continue;
    auto parts = split_at_commas(tokens, i + 2, tokens.tree_end(i + 1));
    if (!parts.empty()) out.push_back({&tokens, parts[0].first, parts[0].second});
  }
}

std::string predicate_text(const CfgPredicate& predicate) {
  std::string out;
  write_predicate(*predicate.tokens, predicate.begin, predicate.end, out);
  return out;
}

std::string all_of(const std::vector<std::string>& predicates) {
  if (predicates.size() == 1) return predicates[0];
  return predicates.empty() ? "" : "all(" + join(predicates) + ")";
}

std::optional<std::vector<CfgBranch>> enumerate_branches(const std::vector<CfgPredicate>& tested,
                                                         const std::vector<CfgPredicate>& required,
                                                         const CfgSet& fixed) {
  return BranchFinder(tested, required, fixed).find();
}

CfgSet::CfgSet(std::string_view lines) {
  while (!lines.empty()) {
    size_t newline = std::min(lines.find('\n'), lines.size());
    std::string_view line = lines.substr(0, newline);
    lines.remove_prefix(std::min(newline + 1, lines.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      add(line);
      continue;
    }
    std::string_view value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    add(line.substr(0, eq), value);
  }
}

void CfgSet::add(std::string_view name) {
  entries_.push_back({.name = std::string(name), .value = {}, .has_value = false});
}

void CfgSet::add(std::string_view name, std::string_view value) {
  entries_.push_back({.name = std::string(name), .value = std::string(value), .has_value = true});
}

void CfgSet::add_all(const CfgSet& other) {
  entries_.insert(entries_.end(), other.entries_.begin(), other.entries_.end());
}

bool CfgSet::has(std::string_view name) const {
  // A bare name does not match a pair: feature="a" alone leaves feature unset.
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return !e.has_value && e.name == name; });
}

bool CfgSet::has(std::string_view name, std::string_view value) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.has_value && e.name == name && e.value == value;
  });
}

bool cfg_holds(const TokenStream& tokens, size_t begin, size_t end, const CfgSet& cfg) {
  auto lookup = [&](std::string_view name, std::optional<std::string_view> value) {
    return truth_of(value ? cfg.has(name, *value) : cfg.has(name));
  };
  return Evaluator<decltype(lookup)>(tokens, lookup).holds(begin, end) == Truth::True;
}

std::vector<std::pair<size_t, size_t>> split_at_commas(const TokenStream& tokens, size_t begin,
                                                       size_t end) {
  std::vector<std::pair<size_t, size_t>> parts;
  size_t part = begin;
  // Going from tree to tree hides the commas inside groups: a, any(b, c), gives the parts a and
  // any(b, c).
  for (size_t i = begin; i < end; i = tokens.tree_end(i)) {
    if (!tokens[i].is_punct(',')) continue;
    parts.emplace_back(part, i);
    part = i + 1;
  }
  if (part < end) parts.emplace_back(part, end);
  return parts;
}

}  // namespace quorvex::viewer
