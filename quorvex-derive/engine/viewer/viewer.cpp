/*
 * Lexes a source file, finds the items that derive `Error`, runs the derive on each site and
 * gathers the results as views with positions in the file. Tokens carry span ids that index a
 * table of byte ranges, and that table is what ties generated diagnostics back to the source.
 * Sites that belong to one item are expanded together, then merged where their text is equal.
 * Skipped derives are appended last, without being expanded.
 */
#include "viewer/viewer.h"

#include "derive/lib.h"
#include "lexer/lexer.h"
#include "platform/printer.h"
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

class FileViewer {
 public:
  FileViewer(std::string_view source, std::string_view file_name,
             const platform::LexedSource& lexed)
      : source_(source), file_name_(file_name), lexed_(lexed) {}

  // The raw form returns before the diagnostic is looked at, so a derive that failed is still
  // `Expanded` there; the kind becomes `Rejected` only in the readable form.
  ItemView view(const DeriveSite& site, Form form) const {
    derive::Expansion expansion = derive::derive_error(site.input);
    ItemView item{ItemView::Kind::Expanded, site.path, location_of(site.item_name), "",
                  site.condition};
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
    return {ItemView::Kind::Skipped, "", location_of(derive.at), derive.reason, ""};
  }

 private:
  Location location_of(size_t token) const {
    // Goes from token index to span id to byte range, and takes the range's start as the position.
    LineColumn at = line_column(source_, lexed_.spans[lexed_.tokens[token].span.value].begin);
    return {at.line, at.column};
  }

  std::string render(const Error& error, const DeriveSite& site) const {
    ByteRange first = bytes_of(error.range.first, site);
    ByteRange last = bytes_of(error.range.last, site);
    // The two ends are resolved separately, and one that falls back to the derive's name can land
    // before the other. The range then shrinks to its first part so that it never runs backwards.
    if (last.end < first.begin) last = first;
    return render_diagnostic(source_, file_name_, {first.begin, last.end}, text_of(error.message));
  }

  // The call site is the derive's name in the attribute, where the compiler points at it too.
  ByteRange bytes_of(SpanId span, const DeriveSite& site) const {
    span = platform::location_of(span);
    // Only ids inside the table have bytes in this file. The check has to come before the lookup
    // below, which indexes without one.
    if (span == platform::kCallSite || span.value >= lexed_.spans.size())
      span = lexed_.tokens[site.derive_name].span;
    return lexed_.spans[span.value];
  }

  std::string_view source_;
  std::string_view file_name_;
  const platform::LexedSource& lexed_;
};

std::string where(std::string_view source, std::string_view file_name, ByteRange range) {
  LineColumn at = line_column(source, range.begin);
  return std::string(file_name) + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

// `any(a, b)` of the branches' conditions; nothing when they are all the item has.
std::string any_of(const std::vector<std::string>& conditions, size_t branches) {
  // `branches` is the item's full count, so equality means that the text holds in all of them and
  // needs no predicate. With 3 branches of which `a` and `b` expand alike, one view gets `any(a,
  // b)` and the other gets just `c`.
  if (conditions.size() == branches) return "";
  if (conditions.size() == 1) return conditions[0];
  std::string out = "any(";
  // 4 is the length of `any(`, so a longer string means that a condition is already in place and a
  // comma is due.
  for (const std::string& condition : conditions) out += (out.size() > 4 ? ", " : "") + condition;
  return out + ")";
}

// The branches of one item added to `items`, those that expand alike as one view.
void add_branches(std::vector<ItemView>& items, std::vector<ItemView> branches, size_t all) {
  size_t first = items.size();
  std::vector<std::vector<std::string>> conditions;
  for (ItemView& view : branches) {
    // The search starts at `first`, so views of earlier items are never merged with this one, even
    // if their text is equal. `conditions[k]` belongs to `items[first + k]`.
    size_t same = first;
    while (same < items.size() && items[same].text != view.text) ++same;
    if (same == items.size()) {
      // Copied, not moved: the condition is still taken from `view` below.
      items.push_back(view);
      conditions.emplace_back();
    }
    conditions[same - first].push_back(std::move(view.condition));
  }
  for (size_t i = first; i < items.size(); ++i)
    items[i].condition = any_of(conditions[i - first], all);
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

platform::Result<std::vector<ItemView>> view_source(std::string_view source,
                                                    std::string_view file_name, Form form,
                                                    const CfgSet& cfg) {
  platform::Vec<ByteRange> spans;
  auto lexed = platform::lex(source, &spans);
  if (!lexed.ok()) {
    const Error& error = lexed.error();
    uint32_t first = error.range.first.value;
    // A failed lex gives no token table, so the position comes from `spans`, which is passed to
    // the lexer separately. An id beyond its end gets a default range instead of an out-of-bounds
    // read.
    ByteRange at = first < spans.size() ? spans[first] : ByteRange{};
    std::string message = where(source, file_name, at) + ": not Rust source: ";
    return Error::at(platform::kCallSite, platform::concat(message, error.message));
  }
  FileScan scan = scan_file(lexed.value().tokens, cfg);
  if (scan.sites.empty() && scan.skipped.empty()) {
    return Error::at(platform::kCallSite, platform::concat(file_name, ": no item derives Error"));
  }
  // The viewer keeps a reference to the lexed source and views of both texts, so `lexed` has to
  // stay alive as long as it does.
  FileViewer viewer(source, file_name, lexed.value());
  std::vector<ItemView> items;
  for (size_t i = 0; i < scan.sites.size();) {
    // The branches of one item are consecutive sites of the same name token.
    std::vector<ItemView> branches;
    size_t item = scan.sites[i].item_name;
    // Read from the first site of the group, before the inner loop moves `i` past it.
    size_t all = scan.sites[i].branches;
    for (; i < scan.sites.size() && scan.sites[i].item_name == item; ++i)
      branches.push_back(viewer.view(scan.sites[i], form));
    add_branches(items, std::move(branches), all);
  }
  for (const SkippedDerive& derive : scan.skipped) items.push_back(viewer.skipped(derive));
  return items;
}

}  // namespace quorvex::viewer
