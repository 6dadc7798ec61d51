#include "tests/test_support.h"

#include <gtest/gtest.h>

#include "derive/valid.h"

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

ParsedItem::ParsedItem(std::string text) : source(std::move(text)) {
  auto result = platform::parse_derive_input(source.tokens);
  if (!result.ok()) {
    ADD_FAILURE() << "fixture does not parse: " << describe(result.error(), source);
    return;
  }
  item = std::move(result).value();
  parsed = true;
}

Model::Model(std::string text, Stage last) : parsed_(std::move(text)) {
  if (!parsed_.parsed) return;
  auto input = derive::input_from_parsed(parsed_.item);
  if (!input.ok()) {
    ADD_FAILURE() << "no model: " << describe(input.error(), source());
    return;
  }
  if (last == Stage::Validated) {
    if (platform::Status valid = derive::validate(input.value()); !valid.ok()) {
      ADD_FAILURE() << "invalid: " << describe(valid.error(), source());
      return;
    }
  }
  input_.emplace(std::move(input).value());
}

}  // namespace quorvex::testing
