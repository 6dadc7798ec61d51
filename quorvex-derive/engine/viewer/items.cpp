#include "viewer/items.h"

#include <optional>

namespace quorvex::viewer {
namespace {

using platform::Delimiter;
using platform::Token;
using platform::TokenStream;

// A run of sibling trees [begin, end) inside one module, with the module path of its items.
struct Scope {
  size_t begin;
  size_t end;
  std::string path;
};

class SiteFinder {
 public:
  explicit SiteFinder(const TokenStream& file) : file_(file) {}

  // Modules are walked from an explicit stack, since a file may nest them deeper than the call
  // stack allows. A module's contents are walked before the rest of its parent, so the sites come
  // out in source order.
  std::vector<DeriveSite> find() {
    walk({0, file_.size(), ""});
    return std::move(sites_);
  }

 private:
  void walk(Scope root) {
    std::vector<Scope> pending = {std::move(root)};
    while (!pending.empty()) {
      Scope& scope = pending.back();
      if (scope.begin >= scope.end) {
        pending.pop_back();
        continue;
      }
      std::optional<Scope> module = step(scope);
      if (module) pending.push_back(std::move(*module));
    }
  }

  bool is(size_t index, size_t end, char punct) const {
    return index < end && file_[index].is_punct(punct);
  }
  bool is_word(size_t index, size_t end, std::string_view word) const {
    return index < end && file_[index].is_ident(word);
  }
  bool is_group(size_t index, size_t end, Delimiter delimiter) const {
    return index < end && file_[index].is_group(delimiter);
  }

  // Reads one item (or stray token) of `scope`, moving its start past it. Returns the contents of
  // an inline module, to be walked before the rest of the scope.
  std::optional<Scope> step(Scope& scope) {
    size_t end = scope.end;
    size_t i = scope.begin;
    if (is(i, end, '#') && is(i + 1, end, '!') && is_group(i + 2, end, Delimiter::Bracket)) {
      scope.begin = file_.tree_end(i + 2);
      return std::nullopt;
    }
    std::vector<size_t> attributes;
    while (is(i, end, '#') && is_group(i + 1, end, Delimiter::Bracket)) {
      attributes.push_back(i);
      i = file_.tree_end(i + 1);
    }
    size_t item_begin = scope.begin;
    i = skip_visibility(i, end);
    if (is_word(i, end, "mod") && i + 1 < end && file_[i + 1].is_ident() &&
        is_group(i + 2, end, Delimiter::Brace)) {
      scope.begin = file_.tree_end(i + 2);
      std::string path = scope.path + std::string(file_[i + 1].text) + "::";
      return Scope{i + 3, file_.tree_end(i + 2), std::move(path)};
    }
    bool data_item =
        (is_word(i, end, "struct") || is_word(i, end, "enum") || is_word(i, end, "union")) &&
        i + 1 < end && file_[i + 1].is_ident();
    if (!data_item) {
      scope.begin = skip_other_item(i, end);
      return std::nullopt;
    }
    size_t item_end = data_item_end(i + 2, end);
    record_site(item_begin, item_end, attributes, scope.path + std::string(file_[i + 1].text));
    scope.begin = item_end;
    return std::nullopt;
  }

  size_t skip_visibility(size_t i, size_t end) const {
    if (!is_word(i, end, "pub")) return i;
    return is_group(i + 1, end, Delimiter::Parenthesis) ? file_.tree_end(i + 1) : i + 1;
  }

  // Any item other than a struct, enum, union or inline module ends at its `;` or at its body's
  // braces; a stray token stands alone.
  size_t skip_other_item(size_t i, size_t end) const {
    for (size_t j = i; j < end; j = file_.tree_end(j)) {
      if (file_[j].is_punct(';') || file_[j].is_group(Delimiter::Brace)) return file_.tree_end(j);
    }
    return end;
  }

  // After the name: generics, where clause and body. A brace group inside `<...>` is a const
  // argument, not the body; `->` and `=>` close no angle bracket.
  size_t data_item_end(size_t i, size_t end) const {
    size_t angle_depth = 0;
    bool after_joint = false;
    for (size_t j = i; j < end; j = file_.tree_end(j)) {
      const Token& token = file_[j];
      if (token.is_punct('<')) ++angle_depth;
      if (token.is_punct('>') && !after_joint && angle_depth > 0) --angle_depth;
      after_joint = token.is_joint();
      if (angle_depth > 0) continue;
      if (token.is_punct(';') || token.is_group(Delimiter::Brace)) return file_.tree_end(j);
    }
    return end;
  }

  void record_site(size_t begin, size_t end, const std::vector<size_t>& attributes,
                   std::string path) {
    DeriveSite site{begin, end, {}, 0, std::move(path)};
    for (size_t hash : attributes) {
      std::optional<size_t> derive_list = derive_list_of(hash);
      if (!derive_list) continue;
      site.consumed_attributes.push_back(hash);
      if (std::optional<size_t> name = error_in_list(*derive_list)) {
        site.derive_name = *name;
        sites_.push_back(std::move(site));
        return;
      }
    }
  }

  // The parenthesised list of `#[derive(...)]` whose `#` is at `hash`.
  std::optional<size_t> derive_list_of(size_t hash) const {
    size_t bracket = hash + 1;
    size_t end = file_.tree_end(bracket);
    size_t word = bracket + 1;
    if (!is_word(word, end, "derive") || !is_group(word + 1, end, Delimiter::Parenthesis) ||
        file_.tree_end(word + 1) != end)
      return std::nullopt;
    return word + 1;
  }

  // The `Error` identifier of an `Error`, `quorvex::Error` or `::quorvex::Error` entry.
  std::optional<size_t> error_in_list(size_t list) const {
    size_t end = file_.tree_end(list);
    size_t entry = list + 1;
    while (entry < end) {
      size_t entry_end = entry;
      while (entry_end < end && !file_[entry_end].is_punct(','))
        entry_end = file_.tree_end(entry_end);
      if (std::optional<size_t> name = error_path(entry, entry_end)) return name;
      entry = entry_end + 1;
    }
    return std::nullopt;
  }

  std::optional<size_t> error_path(size_t begin, size_t end) const {
    size_t i = begin;
    bool leading_colons = is_path_separator(i, end);
    if (leading_colons) i += 2;
    if (is_word(i, end, "quorvex") && is_path_separator(i + 1, end)) {
      i += 3;
    } else if (leading_colons) {
      return std::nullopt;
    }
    if (is_word(i, end, "Error") && i + 1 == end) return i;
    return std::nullopt;
  }

  bool is_path_separator(size_t i, size_t end) const {
    return is(i, end, ':') && file_[i].is_joint() && is(i + 1, end, ':');
  }

  const TokenStream& file_;
  std::vector<DeriveSite> sites_;
};

}  // namespace

std::vector<DeriveSite> find_derive_sites(const TokenStream& file) {
  return SiteFinder(file).find();
}

TokenStream derive_input_of(const TokenStream& file, const DeriveSite& site) {
  TokenStream item;
  size_t copied = site.begin;
  for (size_t hash : site.consumed_attributes) {
    item.append_range(file, copied, hash);
    copied = file.tree_end(hash + 1);
  }
  item.append_range(file, copied, site.end);
  item.mark_as_input();
  return item;
}

}  // namespace quorvex::viewer
