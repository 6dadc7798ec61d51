/*
 * Evaluates cfg predicates over ranges of tokens and lists the names and pairs they test. A range
 * is two indexes into one flat token stream, end exclusive, and the contents of the group at g run
 * from g + 1 to tree_end(g). cfg_holds hands a range to an Evaluator, whose holds and
 * combinator_holds call each other, one level deeper per group, and ask the CfgSet about the
 * leaves. predicate_atoms walks the same forms without a set, so a new form has to be added to
 * both.
 */
#include "viewer/cfg.h"

#include <algorithm>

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

class Evaluator {
 public:
  Evaluator(const TokenStream& tokens, const CfgSet& cfg) : tokens_(tokens), cfg_(cfg) {}

  // Recursion stops at kMaxCfgNesting: a deeper predicate is false.
  bool holds(size_t begin, size_t end, size_t depth = 0) const {
    // The range check comes first because begin may be one past the last token. An empty part, as
    // between two commas, is false.
    if (begin >= end || depth > kMaxCfgNesting || !tokens_[begin].is_ident()) return false;
    const Token& name = tokens_[begin];
    size_t next = begin + 1;
    if (next == end) return name_holds(text_view(name.text));
    if (tokens_[next].is_group(Delimiter::Parenthesis) && tokens_.tree_end(next) == end)
      return combinator_holds(text_view(name.text), next, depth);
    std::string_view value;
    // The length test also keeps next + 1 inside the range: for feature = "a" starting at 0, next
    // is 1 and end is 3.
    if (tokens_[next].is_punct('=') && next + 2 == end && plain_string(tokens_[next + 1], value))
      return cfg_.has(text_view(name.text), value);
    return false;
  }

 private:
  bool name_holds(std::string_view name) const {
    if (name == "true") return true;
    if (name == "false") return false;
    return cfg_.has(name);
  }

  bool combinator_holds(std::string_view name, size_t group, size_t depth) const {
    auto parts = split_at_commas(tokens_, group + 1, tokens_.tree_end(group));
    auto part_holds = [&](const std::pair<size_t, size_t>& part) {
      return holds(part.first, part.second, depth + 1);
    };
    // With only unix set, all(unix, not(test)) splits into unix and not(test), and both hold. An
    // empty all() holds and an empty any() does not.
    if (name == "all") return std::all_of(parts.begin(), parts.end(), part_holds);
    if (name == "any") return std::any_of(parts.begin(), parts.end(), part_holds);
    if (name == "not") return parts.size() == 1 && !part_holds(parts[0]);
    return false;
  }

  const TokenStream& tokens_;
  const CfgSet& cfg_;
};

// The atoms of the predicate [begin, end); a malformed predicate has none.
void predicate_atoms(const TokenStream& tokens, size_t begin, size_t end, size_t depth,
                     std::vector<CfgAtom>& out) {
  if (begin >= end || depth > kMaxCfgNesting || !tokens[begin].is_ident()) return;
  std::string_view name = text_view(tokens[begin].text);
  size_t next = begin + 1;
  std::string_view value;
  CfgAtom atom{std::string(name), "", false};
  if (next == end) {
    if (name == "true" || name == "false") return;
  } else if (tokens[next].is_group(Delimiter::Parenthesis)) {
    for (auto part : split_at_commas(tokens, next + 1, tokens.tree_end(next)))
      predicate_atoms(tokens, part.first, part.second, depth + 1, out);
    return;
  } else if (tokens[next].is_punct('=') && next + 2 == end &&
             plain_string(tokens[next + 1], value)) {
    atom = {std::string(name), std::string(value), true};
  } else {
    return;
  }
  // The recursion and collect_cfg_atoms share one out, so a repeat from an earlier predicate is
  // dropped too.
  if (std::find(out.begin(), out.end(), atom) == out.end()) out.push_back(std::move(atom));
}

}  // namespace

std::string CfgAtom::text() const {
  return has_value ? name + " = \"" + value + "\"" : name;
}

void collect_cfg_atoms(const TokenStream& tokens, size_t begin, size_t end,
                       std::vector<CfgAtom>& out) {
  // Steps by token, not by tree, to enter groups: a cfg_attr inside another is met later in this
  // same loop.
  for (size_t i = begin; i < end; ++i) {
    bool call = i + 1 < end && tokens[i + 1].is_group(Delimiter::Parenthesis);
    if (!call || !(tokens[i].is_ident("cfg") || tokens[i].is_ident("cfg_attr"))) continue;
    auto parts = split_at_commas(tokens, i + 2, tokens.tree_end(i + 1));
    if (!parts.empty()) predicate_atoms(tokens, parts[0].first, parts[0].second, 0, out);
  }
}

CfgSet::CfgSet(std::string_view lines) {
  while (!lines.empty()) {
    size_t newline = std::min(lines.find('\n'), lines.size());
    std::string_view line = lines.substr(0, newline);
    // On a last line without a newline, newline equals the view's size, and the min keeps the cut
    // within it.
    lines.remove_prefix(std::min(newline + 1, lines.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // The first equals sign splits the line, so a value may contain more of them. Spaces around it
    // are not trimmed.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      add(line, "", false);
      continue;
    }
    std::string_view value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    add(line.substr(0, eq), value, true);
  }
}

void CfgSet::add(std::string_view name, std::string_view value, bool has_value) {
  entries_.push_back({std::string(name), std::string(value), has_value});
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
  return Evaluator(tokens, cfg).holds(begin, end);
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
