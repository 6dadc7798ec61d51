// The name table: the `use`, `extern crate` and `mod` items of each module and block read into
// sorted bindings, and a path resolved through them, globs and re-exports included.
#include "viewer/modules.h"

#include <algorithm>
#include <utility>

#include "viewer/configure.h"

namespace quorvex::viewer {
namespace {

using platform::Delimiter;
using platform::Token;
using platform::TokenStream;

// Longer chains of `use` bindings than this are read as naming nothing, so that a hostile file
// cannot exhaust the stack; real ones are a few links long.
constexpr int kMaxUseChain = 64;

// Whether the tokens at `i` are the path separator `::`, both before `end`.
bool is_path_separator(const TokenStream& tokens, size_t i, size_t end) {
  return i + 1 < end && tokens[i].is_punct(':') && tokens[i].is_joint() &&
         tokens[i + 1].is_punct(':');
}

// The text of a string literal without its quotes: `"a\\b.rs"` with its escaped backslashes and
// quotes read, or a raw string as it stands; nothing for another literal.
std::optional<std::string> string_value(const Token& token) {
  if (!token.is_literal()) return std::nullopt;
  std::string_view text = text_view(token.text);
  if (text.size() >= 3 && text[0] == 'r' && (text[1] == '"' || text[1] == '#')) {
    size_t hashes = text.find('"') - 1;
    if (text.size() < 3 + 2 * hashes) return std::nullopt;
    return std::string(text.substr(2 + hashes, text.size() - 3 - 2 * hashes));
  }
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  std::string out;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '\\' && i + 2 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// One path of a `use` tree and the name it binds (`*` for a glob).
struct UseLeaf {
  std::vector<std::string_view> path;
  std::string_view binding;
  bool from_root = false;
};

class UseReader {
 public:
  explicit UseReader(const TokenStream& tokens) : tokens_(tokens) {}

  // The `use` tree [begin, end), as leaves; `prefix` is the path of the groups around it.
  void read(size_t begin, size_t end, UseLeaf prefix, std::vector<UseLeaf>& out) const {
    size_t i = begin;
    if (is_path_separator(tokens_, i, end)) {
      i += 2;
      if (prefix.path.empty()) prefix.from_root = true;
    }
    while (i < end) {
      const Token& token = tokens_[i];
      if (token.is_group(Delimiter::Brace)) {
        for (auto part : split_at_commas(tokens_, i + 1, tokens_.tree_end(i)))
          read(part.first, part.second, prefix, out);
        return;
      }
      if (token.is_punct('*')) {
        prefix.binding = "*";
        out.push_back(std::move(prefix));
        return;
      }
      if (!token.is_ident()) return;
      if (is_path_separator(tokens_, i + 1, end)) {
        prefix.path.push_back(text_view(token.text));
        i += 3;
        continue;
      }
      leaf(std::move(prefix), text_view(token.text), i + 1, end, out);
      return;
    }
  }

 private:
  void leaf(UseLeaf use, std::string_view name, size_t after, size_t end,
            std::vector<UseLeaf>& out) const {
    use.binding = name;
    if (name == "self") {
      use.binding = use.path.empty() ? name : use.path.back();
    } else {
      use.path.push_back(name);
    }
    if (after + 1 < end && tokens_[after].is_ident("as") && tokens_[after + 1].is_ident())
      use.binding = text_view(tokens_[after + 1].text);
    out.push_back(std::move(use));
  }

  const TokenStream& tokens_;
};

Resolution module_named(size_t scope) {
  Resolution resolution;
  resolution.meaning = Meaning::Module;
  resolution.scope = scope;
  return resolution;
}

Resolution meaning(Meaning meaning) {
  Resolution resolution;
  resolution.meaning = meaning;
  return resolution;
}

}  // namespace

NameTable::NameTable(const TokenStream& tokens, const CfgSet& cfg, bool edition_2015)
    : tokens_(tokens), cfg_(cfg), edition_2015_(edition_2015) {
  new_scope({.is_module = true, .begin = 0, .end = tokens.size()});
}

size_t NameTable::scope_of(size_t group, size_t parent) {
  auto found = std::lower_bound(module_groups_.begin(), module_groups_.end(),
                                std::pair<size_t, size_t>(group, 0));
  if (found != module_groups_.end() && found->first == group) return found->second;
  return new_scope({.parent = parent, .begin = group + 1, .end = tokens_.tree_end(group)});
}

// The scope is read at once, and the modules inside it with it, each added to the list as it is
// found rather than read by recursion: a file may nest modules deeper than the call stack allows.
size_t NameTable::new_scope(Scope scope) {
  size_t first = scopes_.size();
  scopes_.push_back(std::move(scope));
  for (size_t scope = first; scope < scopes_.size(); ++scope)
    read_items(scope, scopes_[scope].begin, scopes_[scope].end);
  std::sort(module_groups_.begin(), module_groups_.end());
  return first;
}

// The items of a module or block: after a `;` or a brace group (or at the start) an item's
// attributes begin; `use`, `extern crate` and `mod` are read, everything else is passed over.
void NameTable::read_items(size_t scope, size_t begin, size_t end) {
  size_t item = begin;
  for (size_t i = begin; i < end;) {
    const Token& token = tokens_[i];
    bool bracket_next = i + 1 < end && tokens_[i + 1].is_group(Delimiter::Bracket);
    bool inner = token.is_punct('#') && i + 2 < end && tokens_[i + 1].is_punct('!') &&
                 tokens_[i + 2].is_group(Delimiter::Bracket);
    if (inner) {
      bool gone = !cfg_.all_branches() && attributes_configured_out(tokens_, i + 1, i + 3, cfg_);
      if (gone) break;
      i = item = tokens_.tree_end(i + 2);
      continue;
    }
    if (token.is_punct('#') && bracket_next) {
      i = tokens_.tree_end(i + 1);
      continue;
    }
    size_t keyword = i;
    if (tokens_[keyword].is_ident("pub")) {
      ++keyword;
      if (keyword < end && tokens_[keyword].is_group(Delimiter::Parenthesis)) ++keyword;
    }
    bool kept = cfg_.all_branches() || !attributes_configured_out(tokens_, item, i, cfg_);
    auto ident_at = [&](size_t at) { return at < end && tokens_[at].is_ident(); };
    if (keyword < end && tokens_[keyword].is_ident("use")) {
      size_t semicolon = keyword + 1;
      while (semicolon < end && !tokens_[semicolon].is_punct(';'))
        semicolon = tokens_.tree_end(semicolon);
      if (kept) read_use(scope, keyword + 1, semicolon);
      i = item = std::min(semicolon + 1, end);
      continue;
    }
    bool extern_crate = keyword + 2 < end && tokens_[keyword].is_ident("extern") &&
                        tokens_[keyword + 1].is_ident("crate") && ident_at(keyword + 2);
    if (extern_crate && kept) {
      std::string_view crate = text_view(tokens_[keyword + 2].text);
      std::string_view name = crate;
      if (keyword + 4 < end && tokens_[keyword + 3].is_ident("as") && ident_at(keyword + 4))
        name = text_view(tokens_[keyword + 4].text);
      Meaning meaning = crate == "quorvex" ? Meaning::Crate : Meaning::Other;
      scopes_[scope].bindings.push_back({.name = name, .meaning = meaning});
      if (scope == kRoot && meaning == Meaning::Crate) crate_aliases_.push_back(name);
    }
    bool module =
        keyword + 2 < end && tokens_[keyword].is_ident("mod") && ident_at(keyword + 1) &&
        (tokens_[keyword + 2].is_punct(';') || tokens_[keyword + 2].is_group(Delimiter::Brace));
    if (module) {
      if (kept) read_module(scope, item, keyword + 1, keyword + 2);
      i = item = tokens_.tree_end(keyword + 2);
      continue;
    }
    bool ends_item = token.is_punct(';') || token.is_group(Delimiter::Brace);
    i = tokens_.tree_end(i);
    if (ends_item) item = i;
  }
  std::stable_sort(scopes_[scope].bindings.begin(), scopes_[scope].bindings.end(),
                   [](const Binding& a, const Binding& b) { return a.name < b.name; });
}

void NameTable::read_use(size_t scope, size_t begin, size_t end) {
  std::vector<UseLeaf> leaves;
  UseReader(tokens_).read(begin, end, {}, leaves);
  for (UseLeaf& leaf : leaves) {
    Path path{.segments = std::move(leaf.path), .from_root = leaf.from_root, .in_use = true};
    if (leaf.binding == "*") {
      scopes_[scope].globs.push_back(std::move(path));
    } else if (leaf.binding != "_") {
      scopes_[scope].bindings.push_back(
          {.name = leaf.binding, .is_use = true, .path = std::move(path)});
    }
  }
}

// `mod name;` or `mod name { .. }`, its outer attributes from `attributes` on.
void NameTable::read_module(size_t scope, size_t attributes, size_t name, size_t after) {
  ModuleName module{.name = std::string(tokens_[name].text)};
  std::vector<ExpandedAttribute> expanded;
  for (size_t i = attributes; i + 1 < name && tokens_[i].is_punct('#'); i = tokens_.tree_end(i + 1))
    expand_attribute(tokens_, i, cfg_, expanded);
  for (const ExpandedAttribute& attribute : expanded) {
    bool is_path = attribute.begin + 3 == attribute.end &&
                   tokens_[attribute.begin].is_ident("path") &&
                   tokens_[attribute.begin + 1].is_punct('=');
    std::optional<std::string> value;
    if (is_path) value = string_value(tokens_[attribute.begin + 2]);
    if (value) module.path = *value;
  }
  std::string_view binding = text_view(tokens_[name].text);
  if (tokens_[after].is_punct(';')) {
    scopes_[scope].bindings.push_back({.name = binding, .meaning = Meaning::Unreached});
    std::vector<ModuleName> inline_modules;
    for (size_t at = scope; at != kRoot; at = *scopes_[at].parent)
      inline_modules.insert(inline_modules.begin(), scopes_[at].module);
    scopes_[scope].declarations.push_back({.module = std::move(module),
                                           .inline_modules = std::move(inline_modules),
                                           .semicolon = after});
    return;
  }
  scopes_.push_back({.parent = scope,
                     .is_module = true,
                     .module = std::move(module),
                     .begin = after + 1,
                     .end = tokens_.tree_end(after)});
  module_groups_.emplace_back(after, scopes_.size() - 1);
  scopes_[scope].bindings.push_back(
      {.name = binding, .meaning = Meaning::Module, .scope = scopes_.size() - 1});
}

std::vector<ModuleDeclaration> NameTable::file_modules() const {
  std::vector<ModuleDeclaration> out;
  for (const Scope& scope : scopes_)
    out.insert(out.end(), scope.declarations.begin(), scope.declarations.end());
  std::sort(out.begin(), out.end(), [](const ModuleDeclaration& a, const ModuleDeclaration& b) {
    return a.semicolon < b.semicolon;
  });
  return out;
}

size_t NameTable::module_of(size_t scope) const {
  while (!scopes_[scope].is_module && scopes_[scope].parent) scope = *scopes_[scope].parent;
  return scope;
}

Resolution NameTable::resolve(size_t scope, size_t begin, size_t end) const {
  Path path;
  size_t i = begin;
  if (is_path_separator(tokens_, i, end)) {
    path.from_root = true;
    i += 2;
  } else if (i + 1 < end && tokens_[i].is_punct('$') && tokens_[i + 1].is_ident("crate")) {
    path.segments.push_back("crate");
    i += 2;
    if (i < end && !is_path_separator(tokens_, i, end)) return {};
    if (i < end) i += 2;
  }
  for (; i < end; i += 3) {
    if (!tokens_[i].is_ident()) return {};
    path.segments.push_back(text_view(tokens_[i].text));
    if (i + 1 < end && !is_path_separator(tokens_, i + 1, end)) return {};
  }
  searched_.clear();
  return resolve_path(scope, path);
}

Resolution NameTable::resolve_path(size_t scope, const Path& path, int depth) const {
  if (path.segments.empty() || depth > kMaxUseChain) return {};
  std::string_view first = path.segments[0];
  size_t module = module_of(scope);
  Resolution at;
  if (first == "crate") {
    at = module_named(kRoot);
  } else if (first == "self") {
    at = module_named(module);
  } else if (first == "super") {
    std::optional<size_t> parent = scopes_[module].parent;
    at = parent ? module_named(module_of(*parent)) : Resolution{};
  } else if (path.from_root && !edition_2015_) {
    bool crate = first == "quorvex" || std::find(crate_aliases_.begin(), crate_aliases_.end(),
                                                 first) != crate_aliases_.end();
    at = meaning(crate ? Meaning::Crate : Meaning::Other);
  } else if (path.from_root || (path.in_use && edition_2015_)) {
    // In edition 2015 a `use` path and a `::` path start at the crate root.
    std::optional<Resolution> root = member(kRoot, first, depth);
    at = root ? *root : first_segment(kRoot, first, depth);
  } else {
    at = first_segment(scope, first, depth);
  }
  size_t last = path.segments.size() - 1;
  for (size_t i = 1; i <= last; ++i) {
    std::string_view segment = path.segments[i];
    if (at.meaning == Meaning::Unreached) {
      // What is asked for lies beyond what was read: it is the path's last name.
      at.leaf = path.segments[last];
      break;
    }
    if (at.meaning == Meaning::Module) {
      std::optional<size_t> parent = scopes_[at.scope].parent;
      if (segment == "super") {
        at = parent ? module_named(module_of(*parent)) : Resolution{};
      } else if (segment != "self") {
        at = member(at.scope, segment, depth).value_or(Resolution{});
      }
    } else if (at.meaning == Meaning::Crate) {
      at = meaning(segment == "Error" ? Meaning::Derive : Meaning::Other);
    } else {
      at = {};
    }
  }
  return at;
}

// A first segment: the names of the scope and of the blocks around it up to their module, then
// the crates every module sees.
Resolution NameTable::first_segment(size_t scope, std::string_view name, int depth) const {
  for (size_t at = scope;; at = *scopes_[at].parent) {
    if (std::optional<Resolution> found = member(at, name, depth)) return *found;
    if (scopes_[at].is_module || !scopes_[at].parent) break;
  }
  bool crate = name == "quorvex" || std::find(crate_aliases_.begin(), crate_aliases_.end(), name) !=
                                        crate_aliases_.end();
  return meaning(crate ? Meaning::Crate : Meaning::Unbound);
}

// What `name` is in the scope itself: its own bindings first, then what its globs bring. A glob
// of a module whose file was not read brings nothing known, and a glob that comes back to a
// scope already being searched adds nothing.
std::optional<Resolution> NameTable::member(size_t scope, std::string_view name, int depth) const {
  if (depth > kMaxUseChain) return Resolution{};
  const std::vector<Binding>& bindings = scopes_[scope].bindings;
  auto found = std::lower_bound(bindings.begin(), bindings.end(), name,
                                [](const Binding& b, std::string_view n) { return b.name < n; });
  if (found != bindings.end() && found->name == name && !found->resolving) {
    found->resolving = true;
    Resolution resolution = meaning_of(scope, *found, depth);
    found->resolving = false;
    return resolution;
  }
  std::pair<size_t, std::string_view> search(scope, name);
  if (std::find(searched_.begin(), searched_.end(), search) != searched_.end()) return std::nullopt;
  searched_.push_back(search);
  for (const Path& glob : scopes_[scope].globs) {
    Resolution from = resolve_path(scope, glob, depth + 1);
    if (from.meaning == Meaning::Crate && name == "Error") return meaning(Meaning::Derive);
    if (from.meaning != Meaning::Module || from.scope == scope) continue;
    std::optional<Resolution> inside = member(from.scope, name, depth + 1);
    if (inside && inside->meaning != Meaning::Unbound) return inside;
  }
  return std::nullopt;
}

Resolution NameTable::meaning_of(size_t scope, const Binding& binding, int depth) const {
  if (!binding.is_use) return {binding.meaning, binding.scope, binding.name};
  Resolution used = resolve_path(scope, binding.path, depth + 1);
  // A name imported from what is not known here (another crate) is bound all the same.
  return used.meaning == Meaning::Unbound ? Resolution{} : used;
}

}  // namespace quorvex::viewer
