// An item as the compiler configures it before a derive sees it: `cfg_attr` expanded into the
// attributes it stands for, and every generic parameter, variant or field whose `cfg` does not
// hold removed with its comma. A `cfg` that holds stays, as it does for the compiler.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/parse/syntax.h"
#include "viewer/cfg.h"

namespace quorvex::viewer {

// One attribute after `cfg_attr` expansion: the tokens [begin, end) inside the brackets of the
// attribute whose `#` is at `hash`. `whole` when it is that attribute unchanged.
struct ExpandedAttribute {
  size_t hash = 0;
  size_t begin = 0;
  size_t end = 0;
  bool whole = true;
};

// The attribute `#[...]` at `hash` (of `#![...]`, the `!`), expanded: itself, the attributes of a
// `cfg_attr` whose predicate holds (nested ones expanded too), or nothing.
void expand_attribute(const platform::TokenStream& tokens, size_t hash, const CfgSet& cfg,
                      std::vector<ExpandedAttribute>& out);

// Whether the attribute is a `cfg` whose predicate does not hold.
bool configured_out(const platform::TokenStream& tokens, const ExpandedAttribute& attribute,
                    const CfgSet& cfg);

// Whether one of the attributes `#[..]` (or `#![..]`) among the trees [begin, end) is a `cfg`
// whose predicate does not hold, once expanded.
bool attributes_configured_out(const platform::TokenStream& tokens, size_t begin, size_t end,
                               const CfgSet& cfg);

// The parenthesised list of a `derive(...)` attribute, when it is one.
bool derive_list(const platform::TokenStream& tokens, const ExpandedAttribute& attribute,
                 size_t& list);

// `#` and the brackets, the attribute's own tokens when it is whole.
void append_attribute(platform::TokenStream& out, const platform::TokenStream& tokens,
                      const ExpandedAttribute& attribute);

// The item `raw` (its outer attributes first, parsed as `item`) as the derive receives it: the
// item's attributes are `attributes` (already expanded, the consumed derives left out), followed
// by the rest of the item configured.
platform::TokenStream configure_item(const platform::TokenStream& raw,
                                     const platform::DeriveInput& item,
                                     const std::vector<ExpandedAttribute>& attributes,
                                     const CfgSet& cfg);

}  // namespace quorvex::viewer
