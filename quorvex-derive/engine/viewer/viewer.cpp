#include "viewer/viewer.h"

#include <charconv>
#include <optional>

#include "derive/lib.h"
#include "platform/lexer.h"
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

void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
    return;
  }
  int extra = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
  static constexpr uint8_t kLead[] = {0, 0xC0, 0xE0, 0xF0};
  out += static_cast<char>(kLead[extra] | (code >> (6 * extra)));
  for (int k = extra - 1; k >= 0; --k) out += static_cast<char>(0x80 | ((code >> (6 * k)) & 0x3F));
}

// The value of a plain string literal as `string_literal` escapes it: quotes, backslashes,
// control characters and `\u{...}` escapes.
std::string unescape(std::string_view spelling) {
  std::string out;
  std::string_view body = spelling.substr(1, spelling.size() >= 2 ? spelling.size() - 2 : 0);
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 == body.size()) {
      out += body[i];
      continue;
    }
    char c = body[++i];
    switch (c) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '0':
        out += '\0';
        break;
      case 'u': {
        size_t close = body.find('}', i);
        uint32_t code = 0;
        if (i + 1 < body.size() && body[i + 1] == '{' && close != std::string_view::npos) {
          std::from_chars(body.data() + i + 2, body.data() + close, code, 16);
          i = close;
        }
        append_utf8(out, code);
        break;
      }
      default:
        out += c;
    }
  }
  return out;
}

// The derive's own diagnostic, when the output begins with one: `::core::compile_error! { "m" }`,
// whose path carries the start of the range and whose literal carries its end.
std::optional<Error> leading_diagnostic(const TokenStream& output) {
  if (output.size() < 9 || !output[5].is_ident("compile_error") || !output[7].is_group() ||
      !output[8].is_literal() || output[8].text.empty() || output[8].text[0] != '"')
    return std::nullopt;
  return Error::over({output[0].span, output[8].span}, unescape(output[8].text));
}

class FileViewer {
 public:
  FileViewer(std::string_view source, std::string_view file_name,
             const platform::LexedSource& lexed)
      : source_(source), file_name_(file_name), lexed_(lexed) {}

  ItemView view(const DeriveSite& site, Form form) const {
    TokenStream input = derive_input_of(lexed_.tokens, site);
    TokenStream output = derive::derive_error(input);
    ItemView item{site.path, "", false};
    if (form == Form::Raw) {
      item.text = platform::to_string(output);
      return item;
    }
    if (std::optional<Error> error = leading_diagnostic(output)) {
      item.text = render(*error, site);
      item.rejected = true;
      return item;
    }
    item.text = pretty_print(output);
    return item;
  }

 private:
  std::string render(const Error& error, const DeriveSite& site) const {
    ByteRange first = bytes_of(error.range.first, site);
    ByteRange last = bytes_of(error.range.last, site);
    if (last.end < first.begin) last = first;
    return render_diagnostic(source_, file_name_, {first.begin, last.end}, error.message);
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
  std::vector<ByteRange> spans;
  auto lexed = platform::lex(source, &spans);
  if (!lexed.ok()) {
    const Error& error = lexed.error();
    ByteRange at = error.range.first < spans.size() ? spans[error.range.first] : ByteRange{};
    return Error::at(platform::kCallSite,
                     where(source, file_name, at) + ": not Rust source: " + error.message);
  }
  std::vector<DeriveSite> sites = find_derive_sites(lexed.value().tokens);
  if (sites.empty())
    return Error::at(platform::kCallSite, std::string(file_name) + ": no item derives Error");
  FileViewer viewer(source, file_name, lexed.value());
  std::vector<ItemView> items;
  for (const DeriveSite& site : sites) items.push_back(viewer.view(site, form));
  return items;
}

}  // namespace quorvex::viewer
