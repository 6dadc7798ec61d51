// The expansion viewer run over a crate: its files assembled into one token stream as the compiler
// sees it, the derive run on each site found there, and each output or diagnostic placed back in
// its own file.
#include "viewer/viewer.h"

#include <algorithm>
#include <optional>

#include "derive/lib.h"
#include "lexer/lexer.h"
#include "platform/quote/printer.h"
#include "viewer/items.h"
#include "viewer/pretty.h"
#include "viewer/report.h"

namespace quorvex::viewer {
namespace {

using platform::ByteRange;
using platform::Error;
using platform::SpanId;

std::string text_of(platform::Str text) {
  return {text.data(), text.size()};
}

// Where a span of the assembled crate is: the file, and the bytes it covers there.
struct SpanPlace {
  uint32_t file = 0;
  ByteRange range;
};

// The crate's files lexed and put together as the compiler sees them: one token stream in which
// each `mod name;` read from a file of its own is `mod name { .. }`, with spans numbered across
// the files.
struct AssembledCrate {
  platform::TokenStream tokens;
  std::vector<SourceFile> files;
  std::vector<SpanPlace> spans;  // Indexed by span id; entry 0, the call site, covers nothing.
};

std::string where(const SourceFile& file, ByteRange range) {
  LineColumn at = file.at(range.begin);
  return std::string(file.name()) + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

class Assembler {
 public:
  Assembler(const std::vector<CrateFile>& files, const CfgSet& cfg) : files_(files), cfg_(cfg) {}

  platform::Result<AssembledCrate> assemble() {
    for (const CrateFile& file : files_) {
      crate_.files.emplace_back(file.name, file.text);
      platform::Vec<ByteRange> spans;
      auto lexed = platform::lex(file.text, &spans);
      if (!lexed.ok()) {
        const Error& error = lexed.error();
        uint32_t first = error.range.first.value;
        ByteRange at = first < spans.size() ? spans[first] : ByteRange{};
        std::string message = where(crate_.files.back(), at) + ": not Rust source: ";
        return Error::at(platform::kCallSite, platform::concat(message, error.message));
      }
      lexed_.push_back(lexed.take());
    }
    link_children();
    crate_.spans.push_back({});
    copy_file(0);
    crate_.tokens.mark_as_input();
    return std::move(crate_);
  }

 private:
  // Each file in place of the `;` of its declaration in its parent.
  void link_children() {
    children_.resize(files_.size());
    std::vector<std::optional<std::vector<ModuleDeclaration>>> declared(files_.size());
    for (uint32_t f = 1; f < files_.size(); ++f) {
      uint32_t parent = files_[f].parent;
      if (parent >= f) continue;
      if (!declared[parent])
        declared[parent] = NameTable(lexed_[parent].tokens, cfg_).file_modules();
      if (files_[f].declaration < declared[parent]->size())
        children_[parent].emplace_back((*declared[parent])[files_[f].declaration].semicolon, f);
    }
    for (auto& children : children_) std::sort(children.begin(), children.end());
  }

  // The file's tokens, its spans renumbered after those of the files before it. Groups are
  // followed with a list of their own, since a file may nest them deeper than the call stack
  // allows; files, which are few and each a file on disk, by recursion.
  void copy_file(uint32_t file) {
    const platform::LexedSource& lexed = lexed_[file];
    auto base = static_cast<uint32_t>(crate_.spans.size() - 1);
    for (size_t i = 1; i < lexed.spans.size(); ++i) crate_.spans.push_back({file, lexed.spans[i]});
    auto renumbered = [&](SpanId span) {
      return span == platform::kCallSite ? span : SpanId{span.value + base};
    };
    platform::TokenStream& out = crate_.tokens;
    const platform::TokenStream& in = lexed.tokens;
    std::vector<std::pair<size_t, size_t>> open;  // (end in `in`, group in `out`)
    auto child = children_[file].begin();
    for (size_t i = 0; i < in.size(); ++i) {
      for (; !open.empty() && open.back().first <= i; open.pop_back())
        out.close_group(open.back().second);
      const platform::Token& token = in[i];
      if (token.is_group()) {
        open.emplace_back(in.tree_end(i),
                          out.open_group(token.delimiter(), renumbered(token.span),
                                         renumbered(token.open()), renumbered(token.close())));
      } else if (child != children_[file].end() && child->first == i) {
        SpanId span = renumbered(token.span);
        size_t body = out.open_group(platform::Delimiter::Brace, span, span, span);
        copy_file((child++)->second);
        out.close_group(body);
      } else {
        platform::Token copy = token;
        copy.span = renumbered(token.span);
        out.push_leaf(copy);
      }
    }
    for (; !open.empty(); open.pop_back()) out.close_group(open.back().second);
  }

  const std::vector<CrateFile>& files_;
  const CfgSet& cfg_;
  std::vector<platform::LexedSource> lexed_;
  std::vector<std::vector<std::pair<size_t, uint32_t>>> children_;  // (`;`, file), in order.
  AssembledCrate crate_;
};

class CrateViewer {
 public:
  explicit CrateViewer(const AssembledCrate& crate) : crate_(crate) {}

  ItemView view(const DeriveSite& site, Form form) const {
    derive::Expansion expansion = derive::derive_error(site.input);
    ItemView item = located(site.item_name);
    item.path = site.path;
    item.condition = site.condition;
    item.module = site.module;
    if (form == Form::Raw) {
      item.text = text_of(platform::to_string(expansion.tokens));
      return item;
    }
    if (expansion.diagnostic) {
      item.text = render(*expansion.diagnostic, site);
      item.kind = ItemView::Kind::Rejected;
      return item;
    }
    item.text = pretty_print(expansion.tokens);
    return item;
  }

  ItemView skipped(const SkippedDerive& derive) const {
    ItemView item = located(derive.at);
    item.kind = ItemView::Kind::Skipped;
    item.text = derive.reason;
    return item;
  }

 private:
  ItemView located(size_t token) const {
    const SpanPlace& place = crate_.spans[crate_.tokens[token].span.value];
    LineColumn at = crate_.files[place.file].at(place.range.begin);
    ItemView item;
    item.file = place.file;
    item.at = {at.line, at.column};
    return item;
  }

  std::string render(const Error& error, const DeriveSite& site) const {
    SpanPlace first = place_of(error.range.first, site);
    SpanPlace last = place_of(error.range.last, site);
    if (last.file != first.file || last.range.end < first.range.begin) last = first;
    return render_diagnostic(crate_.files[first.file], {first.range.begin, last.range.end},
                             text_of(error.message));
  }

  // The call site is the derive's name in the attribute, where the compiler points at it too.
  SpanPlace place_of(SpanId span, const DeriveSite& site) const {
    span = platform::location_of(span);
    if (span == platform::kCallSite || span.value >= crate_.spans.size())
      span = crate_.tokens[site.derive_name].span;
    return crate_.spans[span.value];
  }

  const AssembledCrate& crate_;
};

// `any(a, b)` of the branches' conditions; the scope's own when they are all the item has.
std::string condition_of_any(const std::vector<std::string>& conditions, size_t branches,
                             const std::string& enclosing) {
  if (conditions.size() == branches) return enclosing;
  if (conditions.size() == 1) return conditions[0];
  std::string out = "any(";
  for (const std::string& condition : conditions) out += (out.size() > 4 ? ", " : "") + condition;
  return out + ")";
}

// The branches of one item added to `items`, those that expand alike as one view.
void add_branches(std::vector<ItemView>& items, std::vector<ItemView> branches, size_t all,
                  const std::string& enclosing) {
  size_t first = items.size();
  std::vector<std::vector<std::string>> conditions;
  for (ItemView& view : branches) {
    size_t same = first;
    while (same < items.size() && items[same].text != view.text) ++same;
    if (same == items.size()) {
      items.push_back(view);
      conditions.emplace_back();
    }
    conditions[same - first].push_back(std::move(view.condition));
  }
  for (size_t i = first; i < items.size(); ++i)
    items[i].condition = condition_of_any(conditions[i - first], all, enclosing);
}

}  // namespace

std::string normalized_source(std::string_view source) {
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (source.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    source.remove_prefix(kByteOrderMark.size());
  std::string out;
  out.reserve(source.size());
  for (size_t i = 0; i < source.size(); ++i) {
    // Only a CR directly before an LF is dropped; a lone CR stays in the text.
    if (source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n') continue;
    out += source[i];
  }
  return out;
}

platform::Result<std::vector<ModuleDeclaration>> declared_modules(std::string_view source,
                                                                  std::string_view file_name,
                                                                  const CfgSet& cfg) {
  std::vector<CrateFile> files = {{file_name, source}};
  auto crate = Assembler(files, cfg).assemble();
  if (!crate.ok()) return crate.error();
  return NameTable(crate.value().tokens, cfg).file_modules();
}

platform::Result<std::vector<ItemView>> view_crate(const std::vector<CrateFile>& files,
                                                   CrateSettings settings, const CfgSet& cfg) {
  auto crate = Assembler(files, cfg).assemble();
  if (!crate.ok()) return crate.error();
  FileScan scan = scan_file(crate.value().tokens, cfg, settings.edition_2015);
  if (scan.sites.empty() && scan.skipped.empty()) {
    std::string_view root = files.empty() ? "" : files[0].name;
    return Error::at(platform::kCallSite, platform::concat(root, ": no item derives Error"));
  }
  CrateViewer viewer(crate.value());
  std::vector<ItemView> items;
  for (size_t i = 0; i < scan.sites.size();) {
    // The branches of one item are consecutive sites of the same name token.
    std::vector<ItemView> branches;
    const DeriveSite& first = scan.sites[i];
    for (; i < scan.sites.size() && scan.sites[i].item_name == first.item_name; ++i)
      branches.push_back(viewer.view(scan.sites[i], settings.form));
    add_branches(items, std::move(branches), first.branches, first.enclosing);
  }
  for (const SkippedDerive& derive : scan.skipped) items.push_back(viewer.skipped(derive));
  return items;
}

platform::Result<std::vector<ItemView>> view_source(std::string_view source,
                                                    std::string_view file_name, Form form,
                                                    const CfgSet& cfg) {
  return view_crate({{file_name, source}}, {form, false}, cfg);
}

}  // namespace quorvex::viewer
