// `cfg_attr` expanded, nested ones to a bounded depth, and an item copied with its configured-out
// parameters, variants and fields left out and its attributes replaced by their expansions.
#include "viewer/configure.h"

#include <algorithm>

namespace quorvex::viewer {
namespace {

using platform::Attribute;
using platform::Delimiter;
using platform::TokenRange;
using platform::TokenStream;
using platform::Vec;

// The group at `name + 1` when `name` is the identifier `word` followed by exactly one
// parenthesised group that ends at `end`.
bool call_of(const TokenStream& tokens, size_t name, size_t end, std::string_view word,
             size_t& group) {
  // The bounds test comes first, as name + 1 may lie outside the range. On false, group keeps its
  // old value.
  if (name + 1 >= end || !tokens[name].is_ident(platform::Str(word)) ||
      !tokens[name + 1].is_group(Delimiter::Parenthesis) || tokens.tree_end(name + 1) != end)
    return false;
  group = name + 1;
  return true;
}

// One attribute's expansion under way: what every level of its nested `cfg_attr`s shares.
struct AttributeExpansion {
  const TokenStream& tokens;
  size_t hash;
  const CfgSet& cfg;
  std::vector<ExpandedAttribute>& out;

  // The contents [begin, end) at `depth` nested `cfg_attr`s: the attribute itself at depth 0,
  // so whole only there.
  void expand(size_t begin, size_t end, size_t depth = 0) const {
    size_t group = 0;
    if (!call_of(tokens, begin, end, "cfg_attr", group)) {
      out.push_back({hash, begin, end, depth == 0});
      return;
    }
    auto parts = split_at_commas(tokens, group + 1, tokens.tree_end(group));
    if (parts.empty() || depth >= kMaxCfgNesting ||
        !cfg_holds(tokens, parts[0].first, parts[0].second, cfg))
      return;
    for (size_t i = 1; i < parts.size(); ++i) expand(parts[i].first, parts[i].second, depth + 1);
  }
};

// An edit of the copy: a range left out, or an attribute replaced by its expansion.
struct Edit {
  size_t begin;
  size_t end;
  // Empty for a node left out, and also for a cfg_attr that yields nothing.
  std::vector<ExpandedAttribute> replacement;
  bool drop;
};

// Serves one copy: node calls come first, then a single copy, which moves the output away and
// leaves the edit cursor at its end.
class Configurer {
 public:
  Configurer(const TokenStream& raw, const CfgSet& cfg) : raw_(raw), cfg_(cfg) {}

  // A parameter, variant or field: left out with its comma when its cfg does not hold, its
  // cfg_attr expanded otherwise.
  void node(const Vec<Attribute>& attributes, TokenRange range) {
    // Held back until every attribute has passed. If the node starts with its first attribute, a
    // replacement and the node's removal would share a begin, and the sort could put either first.
    std::vector<Edit> replacements;
    for (const Attribute& attribute : attributes) {
      std::vector<ExpandedAttribute> expanded;
      expand_attribute(raw_, attribute.range.begin.value, cfg_, expanded);
      for (const ExpandedAttribute& e : expanded) {
        // Tests the expanded form, so cfg_attr(unix, cfg(test)) also removes the node when unix is
        // set and test is not.
        if (!configured_out(raw_, e, cfg_)) continue;
        edits_.push_back({range.begin.value, end_with_comma(range), {}, true});
        return;
      }
      // A single whole result is the attribute as written, which the plain copy already carries
      // over.
      if (expanded.size() != 1 || !expanded[0].whole)
        replacements.push_back(
            {attribute.range.begin.value, attribute.range.end.value, expanded, false});
    }
    for (Edit& edit : replacements) edits_.push_back(std::move(edit));
  }

  TokenStream copy(size_t begin) {
    // copy_range looks only at the next edit, so they must ascend. An edit before begin would
    // never match and would block those after it.
    std::sort(edits_.begin(), edits_.end(),
              [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    copy_range(begin, raw_.size());
    return std::move(out_);
  }

  TokenStream& out() { return out_; }

 private:
  // One past the node and the comma after it. After the last node of a group stands the token
  // after the group, which is never dropped: the group's copy stops at the group's end.
  size_t end_with_comma(TokenRange range) const {
    size_t end = range.end.value;
    return end < raw_.size() && raw_[end].is_punct(',') ? end + 1 : end;
  }

  void copy_range(size_t begin, size_t end) {
    // The index can pass end by one. In A(x), B with x left out, the edit takes the comma after
    // the group as well; this loop then stops, and the caller resumes at the group's end and
    // copies that comma.
    for (size_t i = begin; i < end;) {
      if (next_edit_ < edits_.size() && edits_[next_edit_].begin == i) {
        const Edit& edit = edits_[next_edit_++];
        for (const ExpandedAttribute& e : edit.replacement) append_attribute(out_, raw_, e);
        i = edit.end;
        // The fields of a removed variant have recorded edits of their own, which would otherwise
        // stall the cursor.
        skip_edits_before(i);
        continue;
      }
      size_t tree_end = raw_.tree_end(i);
      // A group is rebuilt only when the next edit lies inside it; otherwise the whole tree is
      // copied at once.
      if (raw_[i].is_group() && next_edit_ < edits_.size() && edits_[next_edit_].begin < tree_end) {
        const platform::Token& group = raw_[i];
        size_t opened = out_.open_group(group.delimiter(), group.span, group.open(), group.close());
        copy_range(i + 1, tree_end);
        out_.close_group(opened);
      } else {
        out_.append_range(raw_, i, tree_end);
      }
      i = tree_end;
    }
  }

  // Edits inside a range already left out or replaced.
  void skip_edits_before(size_t index) {
    while (next_edit_ < edits_.size() && edits_[next_edit_].begin < index) ++next_edit_;
  }

  const TokenStream& raw_;
  const CfgSet& cfg_;
  std::vector<Edit> edits_;
  // Shared by all levels of copy_range, so an outer level goes on after the edits an inner one
  // used.
  size_t next_edit_ = 0;
  TokenStream out_;
};

}  // namespace

void expand_attribute(const TokenStream& tokens, size_t hash, const CfgSet& cfg,
                      std::vector<ExpandedAttribute>& out) {
  size_t bracket = hash + 1;
  AttributeExpansion{tokens, hash, cfg, out}.expand(bracket + 1, tokens.tree_end(bracket));
}

bool configured_out(const TokenStream& tokens, const ExpandedAttribute& attribute,
                    const CfgSet& cfg) {
  size_t group = 0;
  if (!call_of(tokens, attribute.begin, attribute.end, "cfg", group)) return false;
  // An empty cfg() does not hold, so it counts as configured out.
  return !cfg_holds(tokens, group + 1, tokens.tree_end(group), cfg);
}

bool attributes_configured_out(const TokenStream& tokens, size_t begin, size_t end,
                               const CfgSet& cfg) {
  std::vector<ExpandedAttribute> attributes;
  for (size_t i = begin; i < end; i = tokens.tree_end(i)) {
    if (tokens[i].is_group(Delimiter::Bracket)) expand_attribute(tokens, i - 1, cfg, attributes);
  }
  return std::any_of(attributes.begin(), attributes.end(),
                     [&](const ExpandedAttribute& a) { return configured_out(tokens, a, cfg); });
}

bool derive_list(const TokenStream& tokens, const ExpandedAttribute& attribute, size_t& list) {
  return call_of(tokens, attribute.begin, attribute.end, "derive", list);
}

void append_attribute(TokenStream& out, const TokenStream& tokens,
                      const ExpandedAttribute& attribute) {
  size_t bracket = attribute.hash + 1;
  if (attribute.whole) {
    out.append_range(tokens, attribute.hash, tokens.tree_end(bracket));
    return;
  }
  // Builds a new attribute around the contents. Several from one cfg_attr carry the same hash and
  // bracket spans.
  out.push_punct('#', platform::Spacing::Alone, tokens[attribute.hash].span);
  const platform::Token& brackets = tokens[bracket];
  size_t group =
      out.open_group(Delimiter::Bracket, brackets.span, brackets.open(), brackets.close());
  out.append_range(tokens, attribute.begin, attribute.end);
  out.close_group(group);
}

TokenStream configure_item(const TokenStream& raw, const platform::DeriveInput& item,
                           const std::vector<ExpandedAttribute>& attributes, const CfgSet& cfg) {
  // The item's ranges index into raw, so it must be the stream the item was parsed from.
  Configurer configurer(raw, cfg);
  for (const platform::GenericParam& param : item.generics.params)
    configurer.node(param.attrs, param.range);
  for (const platform::Variant& variant : item.variants) {
    configurer.node(variant.attrs, variant.range);
    for (const platform::Field& field : variant.fields.fields)
      configurer.node(field.attrs, field.range);
  }
  for (const platform::Field& field : item.fields.fields) configurer.node(field.attrs, field.range);
  // The caller has already expanded these, and a cfg among them is not tested here. They must be
  // written before copy, which appends the rest and moves the output out.
  for (const ExpandedAttribute& attribute : attributes)
    append_attribute(configurer.out(), raw, attribute);
  // The raw attributes are skipped, since their expansions are already written.
  size_t after_attributes = item.attrs.empty() ? 0 : item.attrs.back().range.end.value;
  return configurer.copy(after_attributes);
}

}  // namespace quorvex::viewer
