#include "viewer/items.h"

#include <optional>
#include <string_view>
#include <utility>

#include "platform/keywords.h"
#include "platform/syntax.h"
#include "viewer/configure.h"

namespace quorvex::viewer {
namespace {

using platform::Delimiter;
using platform::Token;
using platform::TokenStream;

// What the `use` declarations of one scope make of the derive's names. A block sees its parent's
// names; a module sees only its own, and its parent's through `use super::*`.
struct Names {
  std::optional<size_t> parent;
  bool is_module = false;
  bool sees_parent = false;
  std::vector<std::string> derive;  // Names that are this derive.
  std::vector<std::string> crate;   // Names of the quorvex crate (`quorvex`, `use quorvex as q`).
  bool other_error = false;         // `Error` is imported from elsewhere.
};

bool contains(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& n : names) {
    if (n == name) return true;
  }
  return false;
}

// Whether the tokens at `i` are the path separator `::`, both before `end`.
bool is_path_separator(const TokenStream& tokens, size_t i, size_t end) {
  return i + 1 < end && tokens[i].is_punct(':') && tokens[i].is_joint() &&
         tokens[i + 1].is_punct(':');
}

// One path of a `use` tree and the name it binds (`*` for a glob).
struct UseLeaf {
  std::vector<std::string_view> path;
  std::string_view binding;
};

class UseReader {
 public:
  explicit UseReader(const TokenStream& tokens) : tokens_(tokens) {}

  // The `use` tree [begin, end), as leaves; `prefix` is the path of the groups around it.
  void read(size_t begin, size_t end, std::vector<std::string_view> prefix,
            std::vector<UseLeaf>& out) const {
    size_t i = begin;
    if (is_path_separator(tokens_, i, end)) i += 2;
    while (i < end) {
      const Token& token = tokens_[i];
      if (token.is_group(Delimiter::Brace)) {
        for (auto part : split_at_commas(tokens_, i + 1, tokens_.tree_end(i)))
          read(part.first, part.second, prefix, out);
        return;
      }
      if (token.is_punct('*')) {
        out.push_back({prefix, "*"});
        return;
      }
      if (!token.is_ident()) return;
      if (is_path_separator(tokens_, i + 1, end)) {
        prefix.push_back(text_view(token.text));
        i += 3;
        continue;
      }
      leaf(prefix, text_view(token.text), i + 1, end, out);
      return;
    }
  }

 private:
  void leaf(std::vector<std::string_view> path, std::string_view name, size_t after, size_t end,
            std::vector<UseLeaf>& out) const {
    std::string_view binding = name;
    if (name == "self") {
      binding = path.empty() ? name : path.back();
    } else {
      path.push_back(name);
    }
    if (after + 1 < end && tokens_[after].is_ident("as") && tokens_[after + 1].is_ident())
      binding = text_view(tokens_[after + 1].text);
    out.push_back({std::move(path), binding});
  }

  const TokenStream& tokens_;
};

// A run of sibling trees [begin, end) being read, with what its items are declared in.
struct Scope {
  size_t begin;
  size_t end;
  size_t names;
  std::string path;        // `a::f::`.
  std::string macro;       // Non-empty inside a macro: why its derives cannot be followed.
  std::string label = "";  // The function, constant or module whose body the next brace opens.
  // The three trees before the next one, nearest first (kNone where there are fewer).
  size_t before[3] = {kNone, kNone, kNone};
  static constexpr size_t kNone = static_cast<size_t>(-1);

  void passed(size_t tree) {
    before[2] = before[1];
    before[1] = before[0];
    before[0] = tree;
  }
};

// More cfg names in one item than this are not enumerated: each doubles the branches.
constexpr size_t kMaxBranchNames = 6;

class SiteFinder {
 public:
  SiteFinder(const TokenStream& file, const CfgSet& cfg) : file_(file), cfg_(cfg) {}

  // Scopes are walked from an explicit stack, since a file may nest them deeper than the call
  // stack allows. A scope's contents are walked before the rest of its parent, so the sites come
  // out in source order.
  FileScan find() {
    std::vector<Scope> pending = {
        {0, file_.size(), new_names(std::nullopt, true, 0, file_.size()), "", ""}};
    while (!pending.empty()) {
      Scope& scope = pending.back();
      if (scope.begin >= scope.end) {
        pending.pop_back();
        continue;
      }
      std::optional<Scope> inner = step(scope);
      if (inner) pending.push_back(std::move(*inner));
    }
    return std::move(scan_);
  }

 private:
  bool is(size_t i, size_t end, char punct) const { return i < end && file_[i].is_punct(punct); }
  bool is_word(size_t i, size_t end, std::string_view word) const {
    return i < end && file_[i].is_ident(platform::Str(word));
  }
  bool is_group(size_t i, size_t end, Delimiter delimiter) const {
    return i < end && file_[i].is_group(delimiter);
  }

  // Reads one tree (or an item's attributes) of `scope`, moving its start past it. Returns a
  // group to be walked before the rest of the scope.
  std::optional<Scope> step(Scope& scope) {
    size_t i = scope.begin;
    size_t end = scope.end;
    if (is(i, end, '#') && is(i + 1, end, '!') && is_group(i + 2, end, Delimiter::Bracket)) {
      inner_attribute(scope, i);
      return std::nullopt;
    }
    if (is(i, end, '#') && is_group(i + 1, end, Delimiter::Bracket)) {
      attributed(scope);
      return std::nullopt;
    }
    const Token& token = file_[i];
    scope.begin = file_.tree_end(i);
    std::optional<Scope> inner;
    if (token.is_group()) {
      inner = inner_scope(scope, i);
    } else {
      note_label(scope, i);
    }
    scope.passed(i);
    return inner;
  }

  // `#![cfg(..)]` that does not hold removes the rest of the module or block with it.
  void inner_attribute(Scope& scope, size_t hash) {
    std::vector<ExpandedAttribute> attributes;
    expand_attribute(file_, hash + 1, cfg_, attributes);
    scope.begin = file_.tree_end(hash + 2);
    if (!scope.macro.empty() || cfg_.all_branches()) return;
    if (is_configured_out(attributes, cfg_)) scope.begin = scope.end;
  }

  // Which body the next brace group is, for the paths of the items inside it. `fn`, `mod` and
  // `trait` name it; `impl`, `const` and `static` only at an item's start, since they also stand
  // in types and generics (`-> impl Trait`, `impl<const N: usize>`, `const fn`).
  void note_label(Scope& scope, size_t i) {
    const Token& token = file_[i];
    if (token.is_punct(';')) scope.label.clear();
    bool at_item_start = scope.label.empty();
    if (token.is_ident("impl") && at_item_start) scope.label = "<impl>";
    bool names_body = token.is_ident("fn") || token.is_ident("mod") || token.is_ident("trait") ||
                      (at_item_start && (token.is_ident("const") || token.is_ident("static")));
    size_t name = i + 1;
    if (is_word(name, scope.end, "mut")) ++name;
    bool named = name < scope.end && (is_name(name) || file_[name].is_ident("_"));
    if (names_body && named) scope.label = std::string(file_[name].text);
  }

  bool is_name(size_t i) const {
    return file_[i].is_ident() && (file_[i].raw() || !platform::is_keyword(file_[i].text));
  }

  std::optional<Scope> inner_scope(Scope& scope, size_t group) {
    size_t begin = group + 1;
    size_t end = file_.tree_end(group);
    // Only a brace group is the body the label names; parameters and types come before it.
    std::string label;
    if (file_[group].is_group(Delimiter::Brace)) label = std::exchange(scope.label, "");
    Scope inner{begin, end, scope.names, scope.path, scope.macro, ""};
    if (!scope.macro.empty()) return inner;
    if (std::optional<std::string> macro = macro_invoked_with(scope)) {
      if (*macro == "include") {
        scan_.skipped.push_back(
            {scope.before[1], "include! not followed: the items it includes are not shown"});
        return std::nullopt;
      }
      inner.macro = *macro;
      return inner;
    }
    if (!file_[group].is_group(Delimiter::Brace)) return inner;
    bool is_module = is_before(scope, 1, "mod");
    if (!label.empty()) inner.path += label + "::";
    inner.names = new_names(scope.names, is_module, begin, end);
    return inner;
  }

  // The reason the derives inside the group cannot be followed, when it is a macro's input or a
  // `macro_rules!` body; `include` for `include!(..)`.
  std::optional<std::string> macro_invoked_with(const Scope& scope) const {
    if (is_before(scope, 2, "macro_rules") && is_bang_before(scope, 1) && ident_before(scope, 0))
      return "derive(Error) not shown: it is inside the `macro_rules! " +
             std::string(file_[scope.before[0]].text) +
             "` body, whose items exist only where the macro is invoked";
    // A keyword before `!` is no macro's name: `if !{ .. }` negates a block.
    if (!is_bang_before(scope, 0) || !ident_before(scope, 1) || !is_name(scope.before[1]))
      return std::nullopt;
    std::string name(file_[scope.before[1]].text);
    if (name == "include") return name;
    return "derive(Error) not shown: it is inside the invocation of `" + name +
           "!`, whose items only the compiler knows once it expands the macro";
  }

  bool ident_before(const Scope& scope, size_t n) const {
    return scope.before[n] != Scope::kNone && file_[scope.before[n]].is_ident();
  }
  bool is_bang_before(const Scope& scope, size_t n) const {
    return scope.before[n] != Scope::kNone && file_[scope.before[n]].is_punct('!');
  }

  // Whether the tree `n` places before the next one is the identifier `word`.
  bool is_before(const Scope& scope, size_t n, std::string_view word) const {
    size_t tree = scope.before[n];
    return tree != Scope::kNone && file_[tree].is_ident(platform::Str(word));
  }

  size_t new_names(std::optional<size_t> parent, bool is_module, size_t begin, size_t end) {
    Names names;
    names.parent = parent;
    names.is_module = is_module;
    names.crate.push_back("quorvex");
    names_.push_back(std::move(names));
    size_t index = names_.size() - 1;
    read_uses(index, begin, end);
    return index;
  }

  // The `use` declarations among the trees [begin, end).
  void read_uses(size_t names, size_t begin, size_t end) {
    UseReader reader(file_);
    for (size_t i = begin; i < end; i = file_.tree_end(i)) {
      if (!file_[i].is_ident("use")) continue;
      size_t tree_end = i + 1;
      while (tree_end < end && !file_[tree_end].is_punct(';')) tree_end = file_.tree_end(tree_end);
      std::vector<UseLeaf> leaves;
      reader.read(i + 1, tree_end, {}, leaves);
      for (const UseLeaf& leaf : leaves) bind(names, leaf);
    }
  }

  void bind(size_t index, const UseLeaf& leaf) {
    Names& names = names_[index];
    bool from_crate = !leaf.path.empty() && is_crate_name(index, leaf.path[0]);
    bool crate_item = from_crate && leaf.path.size() == 2;
    if (leaf.binding == "_") return;
    if (from_crate && leaf.path.size() == 1 && leaf.binding != "*") {
      names.crate.emplace_back(leaf.binding);
    } else if (crate_item && leaf.path[1] == "Error") {
      names.derive.emplace_back(leaf.binding);
    } else if (from_crate && leaf.path.size() == 1 && leaf.binding == "*") {
      names.derive.emplace_back("Error");
    } else if (leaf.path.size() == 1 && leaf.path[0] == "super" && leaf.binding == "*") {
      names.sees_parent = true;
    } else if (leaf.path.size() == 2 && leaf.path[0] == "super" && names.parent &&
               is_derive_name(*names.parent, leaf.path[1])) {
      names.derive.emplace_back(leaf.binding);
    } else if (leaf.binding == "Error") {
      names.other_error = true;
    }
  }

  // The scopes whose names `index` sees, itself first.
  template <class Visit>
  bool any_visible(size_t index, Visit visit) const {
    for (std::optional<size_t> at = index; at;) {
      const Names& names = names_[*at];
      if (visit(names)) return true;
      at = names.is_module && !names.sees_parent ? std::nullopt : names.parent;
    }
    return false;
  }

  bool is_crate_name(size_t index, std::string_view name) const {
    return any_visible(index, [&](const Names& n) { return contains(n.crate, name); });
  }
  bool is_derive_name(size_t index, std::string_view name) const {
    if (any_visible(index, [&](const Names& n) { return contains(n.derive, name); })) return true;
    return name == "Error" && !any_visible(index, [](const Names& n) { return n.other_error; });
  }

  // The derive's name in the path [begin, end), when the path names this derive.
  std::optional<size_t> derive_in_path(size_t names, size_t begin, size_t end) const {
    size_t i = begin;
    bool leading_colons = is_path_separator(file_, i, end);
    if (leading_colons) i += 2;
    if (i + 1 == end && !leading_colons && file_[i].is_ident() &&
        is_derive_name(names, text_view(file_[i].text)))
      return i;
    bool crate = i + 4 == end && file_[i].is_ident() && is_path_separator(file_, i + 1, end) &&
                 is_word(i + 3, end, "Error");
    if (!crate) return std::nullopt;
    std::string_view name = text_view(file_[i].text);
    bool names_crate = leading_colons ? name == "quorvex" : is_crate_name(names, name);
    return names_crate ? std::optional<size_t>(i + 3) : std::nullopt;
  }

  std::optional<size_t> derive_in_list(size_t names, size_t list) const {
    for (auto entry : split_at_commas(file_, list + 1, file_.tree_end(list))) {
      if (std::optional<size_t> name = derive_in_path(names, entry.first, entry.second))
        return name;
    }
    return std::nullopt;
  }

  // The outer attributes at the scope's start and what they are on.
  void attributed(Scope& scope) {
    size_t i = outer_attributes_end(scope.begin, scope.end);
    std::vector<ExpandedAttribute> attributes = expanded_attributes(scope.begin, i, cfg_);
    if (!scope.macro.empty()) {
      skip_derives_in(scope, attributes);
      scope.begin = i;
      return;
    }
    size_t keyword = skip_visibility(i, scope.end);
    bool data_item =
        (is_word(keyword, scope.end, "struct") || is_word(keyword, scope.end, "enum") ||
         is_word(keyword, scope.end, "union")) &&
        keyword + 1 < scope.end && file_[keyword + 1].is_ident();
    if (data_item && cfg_.all_branches()) {
      record_branches(scope, i, keyword);
    } else if (cfg_.all_branches()) {
      // Every branch is read: what a cfg would remove is walked as well.
    } else if (is_configured_out(attributes, cfg_)) {
      scope.begin = data_item ? data_item_candidates(keyword + 2, scope.end).front()
                              : other_item_end(i, scope.end);
      return;
    } else if (data_item) {
      std::optional<RawItem> raw;
      record_site(scope, attributes, i, keyword, raw, cfg_, "", 1);
    }
    scope.begin = i;
  }

  // One past the outer attributes `#[..]` from `i` on.
  size_t outer_attributes_end(size_t i, size_t end) const {
    while (is(i, end, '#') && is_group(i + 1, end, Delimiter::Bracket)) i = file_.tree_end(i + 1);
    return i;
  }

  // The outer attributes [begin, after_attributes) as `cfg` expands them.
  std::vector<ExpandedAttribute> expanded_attributes(size_t begin, size_t after_attributes,
                                                     const CfgSet& cfg) const {
    std::vector<ExpandedAttribute> attributes;
    for (size_t i = begin; i < after_attributes; i = file_.tree_end(i + 1))
      expand_attribute(file_, i, cfg, attributes);
    return attributes;
  }

  bool is_configured_out(const std::vector<ExpandedAttribute>& attributes,
                         const CfgSet& cfg) const {
    for (const ExpandedAttribute& attribute : attributes) {
      if (configured_out(file_, attribute, cfg)) return true;
    }
    return false;
  }

  // Each configuration of the cfg names the item tests, as a site of its own when the derive
  // runs in it.
  void record_branches(const Scope& scope, size_t after_attributes, size_t keyword) {
    std::optional<RawItem> raw;
    find_raw_item(scope, after_attributes, keyword, raw);
    std::vector<CfgAtom> atoms;
    collect_cfg_atoms(file_, raw->begin, raw->end, atoms);
    if (atoms.size() > kMaxBranchNames) {
      scan_.skipped.push_back(
          {keyword + 1, "--all-cfg: the item tests " + std::to_string(atoms.size()) +
                            " cfg names; at most " + std::to_string(kMaxBranchNames) +
                            " are enumerated (give the others with --cfg)"});
      return;
    }
    size_t branches = size_t{1} << atoms.size();
    for (size_t mask = 0; mask < branches; ++mask) {
      CfgSet branch;
      for (size_t bit = 0; bit < atoms.size(); ++bit) {
        if ((mask >> bit & 1) != 0)
          branch.add(atoms[bit].name, atoms[bit].value, atoms[bit].has_value);
      }
      std::vector<ExpandedAttribute> attributes =
          expanded_attributes(raw->begin, after_attributes, branch);
      if (!is_configured_out(attributes, branch))
        record_site(scope, attributes, after_attributes, keyword, raw, branch,
                    condition(atoms, mask), branches);
    }
  }

  // `all(a, not(b))` for the atoms set and unset in `mask`; one atom stands alone.
  static std::string condition(const std::vector<CfgAtom>& atoms, size_t mask) {
    std::string out;
    for (size_t bit = 0; bit < atoms.size(); ++bit) {
      if (!out.empty()) out += ", ";
      bool set = (mask >> bit & 1) != 0;
      out += set ? atoms[bit].text() : "not(" + atoms[bit].text() + ")";
    }
    return atoms.size() > 1 ? "all(" + out + ")" : out;
  }

  void skip_derives_in(const Scope& scope, const std::vector<ExpandedAttribute>& attributes) {
    for (const ExpandedAttribute& attribute : attributes) {
      size_t list = 0;
      if (!derive_list(file_, attribute, list)) continue;
      if (std::optional<size_t> name = derive_in_list(scope.names, list))
        scan_.skipped.push_back({*name, scope.macro});
    }
  }

  size_t skip_visibility(size_t i, size_t end) const {
    if (!is_word(i, end, "pub")) return i;
    return is_group(i + 1, end, Delimiter::Parenthesis) ? file_.tree_end(i + 1) : i + 1;
  }

  // Any item but a struct, enum or union ends at its `;` or at its body's braces.
  size_t other_item_end(size_t i, size_t end) const {
    for (size_t j = i; j < end; j = file_.tree_end(j)) {
      if (file_[j].is_punct(';') || file_[j].is_group(Delimiter::Brace)) return file_.tree_end(j);
    }
    return end;
  }

  // Where a data item may end, after its name: at each brace group (a brace group may also be a
  // const argument or default inside the generics) and at the first `;`. The parser decides.
  std::vector<size_t> data_item_candidates(size_t i, size_t end) const {
    std::vector<size_t> candidates;
    for (size_t j = i; j < end; j = file_.tree_end(j)) {
      if (file_[j].is_group(Delimiter::Brace)) candidates.push_back(file_.tree_end(j));
      if (!file_[j].is_punct(';')) continue;
      candidates.push_back(j + 1);
      break;
    }
    if (candidates.empty()) candidates.push_back(end);
    return candidates;
  }

  // An item's tokens from its first attribute, to where the derive's parser ends it: the first
  // candidate end at which the item parses; an item that parses at none ends at the first, for
  // the derive to report. The parse is kept for each configuration the item is shown in.
  struct RawItem {
    RawItem(const TokenStream& file, size_t begin, size_t after_attributes,
            const std::vector<size_t>& candidates)
        : begin(begin), after_attributes(after_attributes), end(candidates.front()) {
      for (size_t candidate : candidates) {
        tokens = TokenStream();
        tokens.append_range(file, begin, candidate);
        auto result = platform::parse_derive_input(tokens);
        if (!result.ok()) continue;
        end = candidate;
        parsed = result.take();
        return;
      }
    }
    // The parse refers to `tokens`, so the item stays where it is made.
    RawItem(const RawItem&) = delete;
    RawItem& operator=(const RawItem&) = delete;

    size_t begin;
    size_t after_attributes;
    size_t end;
    TokenStream tokens;                           // What `parsed` is read from.
    std::optional<platform::DeriveInput> parsed;  // Unset when the item does not parse.
  };

  void find_raw_item(const Scope& scope, size_t after_attributes, size_t keyword,
                     std::optional<RawItem>& raw) const {
    raw.emplace(file_, scope.begin, after_attributes, data_item_candidates(keyword + 2, scope.end));
  }

  // `raw` is found here when not yet known: only for an item the derive runs on.
  void record_site(const Scope& scope, const std::vector<ExpandedAttribute>& attributes,
                   size_t after_attributes, size_t keyword, std::optional<RawItem>& raw,
                   const CfgSet& cfg, std::string condition, size_t branches) {
    std::vector<ExpandedAttribute> kept;
    std::optional<size_t> derive_name;
    for (const ExpandedAttribute& attribute : attributes) {
      size_t list = 0;
      // Derive attributes before this one were consumed by the time it runs; later ones remain.
      if (!derive_name && derive_list(file_, attribute, list)) {
        derive_name = derive_in_list(scope.names, list);
        continue;
      }
      kept.push_back(attribute);
    }
    if (!derive_name) return;
    if (!raw) find_raw_item(scope, after_attributes, keyword, raw);
    std::string path = scope.path + std::string(file_[keyword + 1].text);
    scan_.sites.push_back({item_input(*raw, kept, cfg), *derive_name, keyword + 1, std::move(path),
                           std::move(condition), branches});
  }

  // The item as the derive receives it in the configuration `cfg`, the consumed derive
  // attributes left out.
  TokenStream item_input(const RawItem& raw, const std::vector<ExpandedAttribute>& kept,
                         const CfgSet& cfg) const {
    TokenStream input;
    if (raw.parsed) {
      input = configure_item(raw.tokens, *raw.parsed, rebased(kept, raw.begin), cfg);
    } else {
      for (const ExpandedAttribute& attribute : kept) append_attribute(input, file_, attribute);
      input.append_range(file_, raw.after_attributes, raw.end);
    }
    input.mark_as_input();
    return input;
  }

  // The attributes as indices into a copy of the file that starts at `begin`.
  static std::vector<ExpandedAttribute> rebased(std::vector<ExpandedAttribute> attributes,
                                                size_t begin) {
    for (ExpandedAttribute& attribute : attributes) {
      attribute.hash -= begin;
      attribute.begin -= begin;
      attribute.end -= begin;
    }
    return attributes;
  }

  const TokenStream& file_;
  const CfgSet& cfg_;
  std::vector<Names> names_;
  FileScan scan_;
};

}  // namespace

FileScan scan_file(const TokenStream& file, const CfgSet& cfg) {
  return SiteFinder(file, cfg).find();
}

}  // namespace quorvex::viewer
