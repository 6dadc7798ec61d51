// The item walk: a file's trees read scope by scope from an explicit stack, noting what each brace
// group is the body of, and at each item's attributes the derive's sites recorded, one for each
// configuration when every branch is shown.
#include "viewer/items.h"

#include <optional>
#include <string_view>
#include <utility>

#include "platform/parse/syntax.h"
#include "platform/text/keywords.h"
#include "viewer/configure.h"
#include "viewer/modules.h"

namespace quorvex::viewer {
namespace {

using platform::Delimiter;
using platform::Token;
using platform::TokenStream;

// A run of sibling trees [begin, end) being read, with what its items are declared in.
struct Scope {
  size_t begin = 0;
  size_t end = 0;
  size_t names = NameTable::kRoot;  // The names the items see.
  std::string path;                 // `a::f::`.
  std::string module;               // `a::`: the modules only, up to the first function or block.
  bool in_block = false;            // Inside a function, constant or other block.
  std::string macro;                // Non-empty inside a macro: why its derives cannot be followed.
  std::string label;  // The function, constant or module whose body the next brace opens.
  // When every branch is shown: the predicates that hold wherever this scope's items are
  // compiled (its modules' and functions' cfg, `test` in a test function), and those of the item
  // whose body the next brace opens.
  std::vector<CfgPredicate> enclosing;
  std::vector<CfgPredicate> next_body;
  // The three trees before the next one (kNone where there are fewer), which tell a module's
  // body (`mod name {`) and a macro's input (`name! (`, `macro_rules! name {`) from a block.
  struct Passed {
    static constexpr size_t kNone = static_cast<size_t>(-1);
    size_t last = kNone;
    size_t second_last = kNone;
    size_t third_last = kNone;
  } passed;

  void note_passed(size_t tree) {
    passed.third_last = passed.second_last;
    passed.second_last = passed.last;
    passed.last = tree;
  }
};

// What a derive's path in an attribute names.
enum class DeriveName : uint8_t { This, Unreached, Other };

class SiteFinder {
 public:
  SiteFinder(const TokenStream& file, const CfgSet& cfg, bool edition_2015)
      : file_(file), cfg_(cfg), names_(file, cfg, edition_2015) {
    test_predicate_.push_ident("test", platform::kCallSite);
  }

  // Scopes are walked from an explicit stack, since a file may nest them deeper than the call
  // stack allows. A scope's contents are walked before the rest of its parent, so the sites come
  // out in source order.
  FileScan find() {
    Scope file_scope;
    file_scope.end = file_.size();
    std::vector<Scope> pending;
    pending.push_back(std::move(file_scope));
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
      read_inner_attribute(scope, i);
      return std::nullopt;
    }
    if (is(i, end, '#') && is_group(i + 1, end, Delimiter::Bracket)) {
      read_outer_attributes(scope);
      return std::nullopt;
    }
    const Token& token = file_[i];
    scope.begin = file_.tree_end(i);
    std::optional<Scope> inner;
    if (token.is_group()) {
      inner = enter_group(scope, i);
    } else {
      note_label(scope, i);
    }
    scope.note_passed(i);
    return inner;
  }

  // `#![cfg(..)]` that does not hold removes the rest of the module or block with it.
  // When every branch is shown, its predicate holds for the rest of the scope instead.
  void read_inner_attribute(Scope& scope, size_t hash) {
    size_t bang = hash + 1;
    size_t bracket = bang + 1;
    scope.begin = file_.tree_end(bracket);
    if (!scope.macro.empty()) return;
    if (cfg_.all_branches()) {
      if (std::optional<CfgPredicate> predicate = cfg_predicate_in(bracket))
        scope.enclosing.push_back(*predicate);
      return;
    }
    if (attributes_configured_out(file_, bang, bracket + 1, cfg_)) scope.begin = scope.end;
  }

  // Which body the next brace group is, for the paths of the items inside it. `fn`, `mod` and
  // `trait` name it; `impl`, `const` and `static` only at an item's start, since they also stand
  // in types and generics (`-> impl Trait`, `impl<const N: usize>`, `const fn`).
  void note_label(Scope& scope, size_t i) {
    const Token& token = file_[i];
    if (token.is_punct(';')) {
      scope.label.clear();
      scope.next_body.clear();
    }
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

  // The scope of the group at `group`, to be walked before the rest of `scope`; none for an
  // `include!`, which is noted as skipped. A brace group takes the label and body predicates
  // that `scope` kept for it.
  std::optional<Scope> enter_group(Scope& scope, size_t group) {
    size_t begin = group + 1;
    size_t end = file_.tree_end(group);
    // Only a brace group is the body the label names; parameters and types come before it.
    std::string label;
    std::vector<CfgPredicate> body_conditions;
    if (file_[group].is_group(Delimiter::Brace)) {
      label = std::exchange(scope.label, {});
      body_conditions = std::exchange(scope.next_body, {});
    }
    Scope inner = scope;
    inner.begin = begin;
    inner.end = end;
    inner.label.clear();
    inner.next_body.clear();
    inner.passed = {};
    if (!scope.macro.empty()) return inner;
    if (std::optional<std::string> macro = macro_invoked_with(scope)) {
      if (*macro == "include") {
        scan_.skipped.push_back({scope.passed.second_last,
                                 "include! not followed: the items it includes are not shown"});
        return std::nullopt;
      }
      inner.macro = *macro;
      return inner;
    }
    if (!file_[group].is_group(Delimiter::Brace)) return inner;
    bool is_module = is_word_at(scope.passed.second_last, "mod");
    if (!label.empty()) inner.path += label + "::";
    inner.in_block = scope.in_block || !is_module;
    if (!inner.in_block) inner.module += label + "::";
    inner.names = names_.scope_of(group, scope.names);
    inner.enclosing.insert(inner.enclosing.end(), body_conditions.begin(), body_conditions.end());
    return inner;
  }

  // The reason the derives inside the group cannot be followed, when it is a macro's input or a
  // `macro_rules!` body; `include` for `include!(..)`.
  std::optional<std::string> macro_invoked_with(const Scope& scope) const {
    const Scope::Passed& passed = scope.passed;
    if (is_word_at(passed.third_last, "macro_rules") && is_bang_at(passed.second_last) &&
        is_ident_at(passed.last))
      return "derive(Error) not shown: it is inside the `macro_rules! " +
             std::string(file_[passed.last].text) +
             "` body, whose items exist only where the macro is invoked";
    // A keyword before `!` is no macro's name: `if !{ .. }` negates a block.
    if (!is_bang_at(passed.last) || !is_ident_at(passed.second_last) ||
        !is_name(passed.second_last))
      return std::nullopt;
    std::string name(file_[passed.second_last].text);
    if (name == "include") return name;
    return "derive(Error) not shown: it is inside the invocation of `" + name +
           "!`, whose items only the compiler knows once it expands the macro";
  }

  // Whether a tree the walk passed (kNone for none) is an identifier, `!`, or the word `word`.
  bool is_ident_at(size_t tree) const {
    return tree != Scope::Passed::kNone && file_[tree].is_ident();
  }
  bool is_bang_at(size_t tree) const {
    return tree != Scope::Passed::kNone && file_[tree].is_punct('!');
  }
  bool is_word_at(size_t tree, std::string_view word) const {
    return tree != Scope::Passed::kNone && file_[tree].is_ident(platform::Str(word));
  }

  // What the path [begin, end) of a derive list names: this derive (a single `Error` that
  // nothing in scope declares counts), or an `Error` declared where the viewer did not read.
  DeriveName derive_in_path(const Scope& scope, size_t begin, size_t end) const {
    if (begin >= end || !file_[end - 1].is_ident()) return DeriveName::Other;
    Resolution resolved = names_.resolve(scope.names, begin, end);
    bool named_error = file_[end - 1].is_ident("Error");
    switch (resolved.meaning) {
      case Meaning::Derive:
        return DeriveName::This;
      case Meaning::Unbound:
        return named_error ? DeriveName::This : DeriveName::Other;
      case Meaning::Unreached:
        return resolved.leaf == "Error" || named_error ? DeriveName::Unreached : DeriveName::Other;
      default:
        // In a macro, `$crate::Error` is the macro's crate's: a derive the viewer names.
        return !scope.macro.empty() && named_error && file_[begin].is_punct('$')
                   ? DeriveName::This
                   : DeriveName::Other;
    }
  }

  // An entry of a derive list that is this derive or may be.
  struct ListedDerive {
    size_t name;  // The entry's last token.
    DeriveName meaning;
  };

  // The first entry of the derive list at `list` that is this derive or may be.
  std::optional<ListedDerive> derive_in_list(const Scope& scope, size_t list) const {
    for (auto entry : split_at_commas(file_, list + 1, file_.tree_end(list))) {
      DeriveName meaning = derive_in_path(scope, entry.first, entry.second);
      if (meaning != DeriveName::Other) return ListedDerive{entry.second - 1, meaning};
    }
    return std::nullopt;
  }

  // The outer attributes at the scope's start and what they are on. The scope's start moves past
  // them, or past the whole item where a cfg removes it.
  void read_outer_attributes(Scope& scope) {
    size_t after_attributes = outer_attributes_end(scope.begin, scope.end);
    std::vector<ExpandedAttribute> attributes =
        expanded_attributes(scope.begin, after_attributes, cfg_);
    size_t resume = after_attributes;
    if (!scope.macro.empty()) {
      skip_derives_in(scope, attributes);
    } else if (cfg_.all_branches()) {
      read_every_branch(scope, after_attributes, attributes);
    } else {
      resume = read_in_configuration(scope, after_attributes, attributes);
    }
    scope.begin = resume;
  }

  // When every branch is shown: a data item's sites, one for each branch, or another item's cfg
  // predicates for its body. What a cfg would remove is walked as well, under its predicates.
  void read_every_branch(Scope& scope, size_t after_attributes,
                         const std::vector<ExpandedAttribute>& attributes) {
    if (std::optional<DataItem> item = data_item_at(scope, after_attributes)) {
      record_branches(scope, *item);
    } else {
      note_body_conditions(scope, after_attributes, is_test_function(attributes));
    }
  }

  // In the one configuration the file is read in, the site of a data item that the derive runs
  // on. Returns where the walk goes on: after the attributes, or after the item when a cfg
  // removes it (a test function outside a test build is removed too).
  size_t read_in_configuration(const Scope& scope, size_t after_attributes,
                               const std::vector<ExpandedAttribute>& attributes) {
    std::optional<DataItem> item = data_item_at(scope, after_attributes);
    bool removed =
        is_configured_out(attributes, cfg_) || (is_test_function(attributes) && !cfg_.has("test"));
    if (removed) {
      return item ? next_candidate(item->name + 1, scope.end).end
                  : other_item_end(after_attributes, scope.end);
    }
    if (item) {
      std::optional<RawItem> raw;
      record_site(scope, *item, attributes, raw, {.cfg = cfg_});
    }
    return after_attributes;
  }

  // A struct, enum or union, from its first outer attribute on.
  struct DataItem {
    size_t begin;             // Its first outer attribute.
    size_t after_attributes;  // Its visibility or its keyword.
    size_t name;              // After `struct`, `enum` or `union`.
    size_t scope_end;         // The end of the trees it is among.
  };

  // The data item whose outer attributes run from the scope's start to `after_attributes`, when
  // the item is one.
  std::optional<DataItem> data_item_at(const Scope& scope, size_t after_attributes) const {
    size_t keyword = skip_visibility(after_attributes, scope.end);
    bool data_keyword = is_word(keyword, scope.end, "struct") ||
                        is_word(keyword, scope.end, "enum") || is_word(keyword, scope.end, "union");
    size_t name = keyword + 1;
    if (!data_keyword || name >= scope.end || !file_[name].is_ident()) return std::nullopt;
    return DataItem{scope.begin, after_attributes, name, scope.end};
  }

  // `#[test]`, also as another crate's test attribute names it (`#[tokio::test]`): the function
  // exists only when the crate is compiled for its tests.
  bool is_test_function(const std::vector<ExpandedAttribute>& attributes) const {
    for (const ExpandedAttribute& attribute : attributes) {
      size_t i = attribute.begin;
      bool test = false;
      while (i < attribute.end && file_[i].is_ident()) {
        test = file_[i].is_ident("test");
        bool separator = is(i + 1, attribute.end, ':') && is(i + 2, attribute.end, ':');
        i += separator ? 3 : 1;
        if (!separator) break;
      }
      bool arguments_end =
          i == attribute.end || (is_group(i, attribute.end, Delimiter::Parenthesis) &&
                                 file_.tree_end(i) == attribute.end);
      if (test && arguments_end) return true;
    }
    return false;
  }

  // The `cfg` predicates of an item other than a data item (and `test` for a test function), for
  // the items inside its body.
  void note_body_conditions(Scope& scope, size_t after_attributes, bool test) {
    scope.next_body.clear();
    for (size_t hash = scope.begin; hash < after_attributes; hash = file_.tree_end(hash + 1)) {
      if (std::optional<CfgPredicate> predicate = cfg_predicate_in(hash + 1))
        scope.next_body.push_back(*predicate);
    }
    if (test)
      scope.next_body.push_back(
          {.tokens = &test_predicate_, .begin = 0, .end = test_predicate_.size()});
  }

  // The predicate of the attribute in the brackets at `bracket`, when it is `cfg(..)`.
  std::optional<CfgPredicate> cfg_predicate_in(size_t bracket) const {
    size_t name = bracket + 1;
    size_t parentheses = name + 1;
    size_t end = file_.tree_end(bracket);
    bool cfg_call = parentheses < end && file_[name].is_ident("cfg") &&
                    file_[parentheses].is_group(Delimiter::Parenthesis) &&
                    file_.tree_end(parentheses) == end;
    if (!cfg_call) return std::nullopt;
    return CfgPredicate{&file_, parentheses + 1, file_.tree_end(parentheses)};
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

  // Each configuration of the cfg names the item and the scopes around it test, as a site of
  // its own when the derive runs in it.
  void record_branches(const Scope& scope, const DataItem& item) {
    std::optional<RawItem> raw;
    raw.emplace(*this, item);
    std::vector<CfgPredicate> tested;
    collect_cfg_predicates(file_, raw->begin, raw->end, tested);
    std::optional<std::vector<CfgBranch>> branches =
        enumerate_branches(tested, scope.enclosing, cfg_);
    if (!branches) {
      scan_.skipped.push_back(
          {item.name, "--all-cfg: the item's cfg names give more than " +
                          std::to_string(kMaxBranches) +
                          " configurations; set some of them with --cfg or --features"});
      return;
    }
    std::vector<std::string> enclosing_parts;
    for (const CfgPredicate& predicate : scope.enclosing)
      enclosing_parts.push_back(predicate_text(predicate));
    std::string enclosing = all_of(enclosing_parts);
    for (const CfgBranch& branch : *branches) {
      std::vector<ExpandedAttribute> attributes =
          expanded_attributes(item.begin, item.after_attributes, branch.cfg);
      if (is_configured_out(attributes, branch.cfg)) continue;
      record_site(scope, item, attributes, raw,
                  {.cfg = branch.cfg,
                   .condition = branch.condition,
                   .branches = branches->size(),
                   .enclosing = enclosing});
    }
  }

  void skip_derives_in(const Scope& scope, const std::vector<ExpandedAttribute>& attributes) {
    for (const ExpandedAttribute& attribute : attributes) {
      size_t list = 0;
      if (!derive_list(file_, attribute, list)) continue;
      if (std::optional<ListedDerive> derive = derive_in_list(scope, list))
        scan_.skipped.push_back({derive->name, scope.macro});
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

  // Where a data item may end, from `from` on: after the next brace group (a brace group may
  // also be a const argument or default inside the generics) or after a `;`, which always ends
  // it; `end` when neither comes. The parser decides which one ends it.
  struct Candidate {
    size_t end;
    bool last;
  };
  Candidate next_candidate(size_t from, size_t end) const {
    for (size_t j = from; j < end; j = file_.tree_end(j)) {
      if (file_[j].is_group(Delimiter::Brace)) return {.end = file_.tree_end(j), .last = false};
      if (file_[j].is_punct(';')) return {.end = j + 1, .last = true};
    }
    return {.end = end, .last = true};
  }

  // An item's tokens from its first attribute, to where the derive's parser ends it: the first
  // candidate end at which the item parses; an item that parses at none ends at the first, for
  // the derive to report. The candidates are tried as they come, and end at the first `;`, so
  // finding an item costs its own tokens, not the rest of the file's. The parse is kept for each
  // configuration the item is shown in.
  struct RawItem {
    RawItem(const SiteFinder& finder, const DataItem& item)
        : begin(item.begin), after_attributes(item.after_attributes) {
      Candidate candidate = finder.next_candidate(item.name + 1, item.scope_end);
      end = candidate.end;
      for (;;) {
        tokens = TokenStream();
        tokens.append_range(finder.file_, begin, candidate.end);
        auto result = platform::parse_derive_input(tokens);
        if (result.ok()) {
          end = candidate.end;
          parsed = result.take();
          return;
        }
        if (candidate.last) return;
        candidate = finder.next_candidate(candidate.end, item.scope_end);
      }
    }
    // The parse refers to `tokens`, so the item stays where it is made.
    RawItem(const RawItem&) = delete;
    RawItem& operator=(const RawItem&) = delete;

    size_t begin;
    size_t after_attributes;
    size_t end = 0;
    TokenStream tokens;                           // What `parsed` is read from.
    std::optional<platform::DeriveInput> parsed;  // Unset when the item does not parse.
  };

  // The configuration a site is recorded in, and how it is shown (DeriveSite says); by default
  // the file's one configuration, under no condition.
  struct SiteBranch {
    const CfgSet& cfg;
    std::string condition = "";
    size_t branches = 1;
    std::string enclosing = "";
  };

  // The site of `item` with the outer attributes `attributes`, when the derive runs on it. `raw`
  // is found here when not yet known: only for an item the derive runs on.
  void record_site(const Scope& scope, const DataItem& item,
                   const std::vector<ExpandedAttribute>& attributes, std::optional<RawItem>& raw,
                   SiteBranch branch) {
    std::vector<ExpandedAttribute> kept;
    std::optional<ListedDerive> derive;
    for (const ExpandedAttribute& attribute : attributes) {
      size_t list = 0;
      // Derive attributes before this one were consumed by the time it runs; later ones remain.
      if (!derive && derive_list(file_, attribute, list)) {
        derive = derive_in_list(scope, list);
        continue;
      }
      kept.push_back(attribute);
    }
    if (!derive) return;
    if (derive->meaning == DeriveName::Unreached) {
      scan_.skipped.push_back(
          {derive->name,
           "derive(Error) not shown: its name comes from a module in a file that is not read "
           "(`cargo quorvex-expand` reads the crate's modules)"});
      return;
    }
    if (!raw) raw.emplace(*this, item);
    std::string module = scope.module;
    if (!module.empty()) module.resize(module.size() - 2);  // `a::b::` without its last `::`.
    scan_.sites.push_back({.input = item_input(*raw, kept, branch.cfg),
                           .derive_name = derive->name,
                           .item_name = item.name,
                           .path = scope.path + std::string(file_[item.name].text),
                           .module = std::move(module),
                           .condition = std::move(branch.condition),
                           .branches = branch.branches,
                           .enclosing = std::move(branch.enclosing)});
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
  NameTable names_;
  TokenStream test_predicate_;  // `test`, the predicate of a test function's body.
  FileScan scan_;
};

}  // namespace

FileScan scan_file(const TokenStream& file, const CfgSet& cfg, bool edition_2015) {
  return SiteFinder(file, cfg, edition_2015).find();
}

}  // namespace quorvex::viewer
