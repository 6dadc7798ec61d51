// What the modules and blocks of a crate declare that decides which derive a path names: `use`
// declarations (globs and re-exports among them), `extern crate`, and the modules themselves, as
// written inline or in files of their own (`mod x;`), so that `crate::errors::Error` or a
// `pub use quorvex::Error` in another module resolves as the compiler resolves it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tokens/token.h"
#include "viewer/cfg.h"

namespace quorvex::viewer {

// A module as the item that declares it names it: `mod name` and its `#[path = "..."]`.
struct ModuleName {
  std::string name;
  std::string path = "";  // Empty without a `path` attribute.
};

// A `mod name;` whose contents are in a file of its own, with the inline modules around it
// (outermost first), from which its file's place follows.
struct ModuleDeclaration {
  ModuleName module;
  std::vector<ModuleName> inline_modules;
  size_t semicolon = 0;  // In the tokens read: the `;` that ends the declaration.
};

// What a path names, as far as this derive is concerned.
enum class Meaning : uint8_t {
  Derive,     // quorvex's `Error` derive.
  Crate,      // The quorvex crate (`quorvex`, `extern crate quorvex as q`, `use quorvex as q`).
  Module,     // A module of the crate whose contents were read.
  Unreached,  // Something declared in a module whose file was not read.
  Unbound,    // A single name that nothing in scope declares.
  Other,      // Anything else.
};

struct Resolution {
  Meaning meaning = Meaning::Other;
  size_t scope = 0;       // For a module: its scope.
  std::string_view leaf;  // When unreached: the name it was asked for, as it was declared.
};

class NameTable {
 public:
  // The crate root is `tokens` [0, size); in edition 2015 a `use` path starts at the crate root.
  // The edition bears only on paths: the modules a file declares are the same in every one.
  NameTable(const platform::TokenStream& tokens, const CfgSet& cfg, bool edition_2015 = false);

  static constexpr size_t kRoot = 0;

  // The scope of the brace group at `group` inside `parent`: the module's, when the group is a
  // module's body (made with its parent's), or a new block scope that sees `parent`'s names.
  size_t scope_of(size_t group, size_t parent);

  // What the path [begin, end) in `scope` names; `$crate` is the crate root.
  Resolution resolve(size_t scope, size_t begin, size_t end) const;

  // The `mod name;` declarations of the crate's modules (inline ones included; blocks, read only
  // as `scope_of` meets them, are not), in source order.
  std::vector<ModuleDeclaration> file_modules() const;

 private:
  struct Path {
    std::vector<std::string_view> segments;
    bool from_root = false;  // Written with leading `::`.
    bool in_use = false;     // Written in a `use` item, which in edition 2015 starts at the root.
  };
  struct Binding {
    std::string_view name;
    Meaning meaning = Meaning::Other;  // Of what is bound, unless it is a `use`.
    size_t scope = 0;                  // For a module.
    bool is_use = false;               // A `use` binding: `path` resolved when asked.
    Path path = {};
    // While its path is resolved: a `use` does not see itself (`use quorvex::{self}`).
    mutable bool resolving = false;
  };
  struct Scope {
    std::optional<size_t> parent = std::nullopt;
    bool is_module = false;
    ModuleName module = {};
    size_t begin = 0;  // The tokens [begin, end) of its items.
    size_t end = 0;
    std::vector<Binding> bindings = {};  // Sorted by name once read.
    std::vector<Path> globs = {};
    std::vector<ModuleDeclaration> declarations = {};
  };

  size_t new_scope(Scope scope);
  void read_items(size_t scope, size_t begin, size_t end);
  void read_use(size_t scope, size_t begin, size_t end);
  void read_module(size_t scope, size_t attributes, size_t name, size_t after);

  size_t module_of(size_t scope) const;
  Resolution resolve_path(size_t scope, const Path& path, int depth = 0) const;
  Resolution first_segment(size_t scope, std::string_view name, int depth) const;
  std::optional<Resolution> member(size_t module, std::string_view name, int depth) const;
  Resolution meaning_of(size_t scope, const Binding& binding, int depth) const;

  const platform::TokenStream& tokens_;
  const CfgSet& cfg_;
  bool edition_2015_;
  std::vector<Scope> scopes_;
  std::vector<std::pair<size_t, size_t>> module_groups_;  // (brace group, scope), by group.
  std::vector<std::string_view> crate_aliases_;  // `extern crate quorvex as q;` at the root.
  // The globs searched for a name during one resolution, so that globs that lead back to each
  // other are searched once.
  mutable std::vector<std::pair<size_t, std::string_view>> searched_;
};

}  // namespace quorvex::viewer
