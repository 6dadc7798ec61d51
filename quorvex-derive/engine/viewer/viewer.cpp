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
using platform::TokenStream;

std::string text_of(platform::Str text) {
  return {text.data(), text.size()};
}

class FileViewer {
 public:
  FileViewer(std::string_view source, std::string_view file_name,
             const platform::LexedSource& lexed)
      : source_(source), file_name_(file_name), lexed_(lexed) {}

  ItemView view(const DeriveSite& site, Form form) const {
    TokenStream input = derive_input_of(lexed_.tokens, site);
    derive::Expansion expansion = derive::derive_error(input);
    ItemView item{site.path, "", false};
    if (form == Form::Raw) {
      item.text = text_of(platform::to_string(expansion.tokens));
      return item;
    }
    if (expansion.diagnostic) {
      item.text = render(*expansion.diagnostic, site);
      item.rejected = true;
      return item;
    }
    item.text = pretty_print(expansion.tokens);
    return item;
  }

 private:
  std::string render(const Error& error, const DeriveSite& site) const {
    ByteRange first = bytes_of(error.range.first, site);
    ByteRange last = bytes_of(error.range.last, site);
    if (last.end < first.begin) last = first;
    return render_diagnostic(source_, file_name_, {first.begin, last.end}, text_of(error.message));
  }

  // The call site is the derive's name in the attribute, where the compiler points at it too.
  ByteRange bytes_of(SpanId span, const DeriveSite& site) const {
    span = platform::location_of(span);
    if (span == platform::kCallSite || span >= lexed_.spans.size())
      span = lexed_.tokens[site.derive_name].span;
    return lexed_.spans[span];
  }

  std::string_view source_;
  std::string_view file_name_;
  const platform::LexedSource& lexed_;
};

std::string where(std::string_view source, std::string_view file_name, ByteRange range) {
  LineColumn at = line_column(source, range.begin);
  return std::string(file_name) + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

}  // namespace

platform::Result<std::vector<ItemView>> view_source(std::string_view source,
                                                    std::string_view file_name, Form form) {
  platform::Vec<ByteRange> spans;
  auto lexed = platform::lex(source, &spans);
  if (!lexed.ok()) {
    const Error& error = lexed.error();
    ByteRange at = error.range.first < spans.size() ? spans[error.range.first] : ByteRange{};
    std::string message = where(source, file_name, at) + ": not Rust source: ";
    return Error::at(platform::kCallSite, platform::concat(message, error.message));
  }
  std::vector<DeriveSite> sites = find_derive_sites(lexed.value().tokens);
  if (sites.empty()) {
    return Error::at(platform::kCallSite, platform::concat(file_name, ": no item derives Error"));
  }
  FileViewer viewer(source, file_name, lexed.value());
  std::vector<ItemView> items;
  for (const DeriveSite& site : sites) items.push_back(viewer.view(site, form));
  return items;
}

}  // namespace quorvex::viewer
