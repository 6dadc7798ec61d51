#include "tests/test_support.h"

#include <gtest/gtest.h>

namespace quorvex::testing {
namespace {

platform::LexedSource lex_or_fail(std::string_view text) {
  auto lexed = platform::lex(text);
  if (lexed.ok()) return std::move(lexed).value();
  ADD_FAILURE() << "test input does not lex: " << lexed.error().message << "\n" << text;
  return {};
}

}  // namespace

Source::Source(std::string source_text)
    : text(std::move(source_text)), lexed(lex_or_fail(text)), tokens(lexed.tokens) {}

std::string Source::text_of(platform::SpanRange range) const {
  const auto& spans = lexed.spans;
  range = {platform::location_of(range.first), platform::location_of(range.last)};
  if (range.first == platform::kCallSite || range.last == platform::kCallSite) return "";
  if (range.first >= spans.size() || range.last >= spans.size()) return "<span out of range>";
  uint32_t begin = spans[range.first].begin;
  uint32_t end = spans[range.last].end;
  if (end < begin) return "<span range reversed>";
  return text.substr(begin, end - begin);
}

std::string describe(const platform::Error& error, const Source& source) {
  return error.message + " @ " + source.text_of(error.range);
}

}  // namespace quorvex::testing
