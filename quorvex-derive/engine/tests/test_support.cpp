// What the engine's tests share: an arena for each test, sources lexed, parsed and modelled to a
// chosen stage, errors described by the text they cover, and answers through the C door.
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <memory>

#include "capi/capi.h"
#include "derive/valid.h"
#include "platform/base/arena.h"
#include "tests/wire_input.h"

namespace quorvex::testing {
namespace {

// An arena, made current while it is held.
class HeldArena {
 public:
  void hold() {
    arena_ = std::make_unique<platform::Arena>();
    scope_ = std::make_unique<platform::ArenaScope>(*arena_);
  }
  void release() {
    scope_.reset();
    arena_.reset();
  }

 private:
  std::unique_ptr<platform::Arena> arena_;
  std::unique_ptr<platform::ArenaScope> scope_;
};

// Each test builds its values in an arena of its own, released when it ends, as an expansion's
// are: a test that leaves something pointing into the arena fails under the sanitizers.
class ArenaPerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { arena_.hold(); }
  void OnTestEnd(const ::testing::TestInfo&) override { arena_.release(); }

  HeldArena arena_;
};

// Where a death test cannot fork (Windows), GoogleTest runs its test again in a child process
// that forwards no test events, so no test arena is made there: the test builds in this one,
// which spans the whole run and lies under every test's own.
class ArenaPerRun : public ::testing::Environment {
  void SetUp() override { arena_.hold(); }
  void TearDown() override { arena_.release(); }

  HeldArena arena_;
};

const bool kArenaPerTest = [] {
  ::testing::AddGlobalTestEnvironment(new ArenaPerRun);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ArenaPerTest);
  return true;
}();

platform::LexedSource lex_or_fail(std::string_view text) {
  auto lexed = platform::lex(text);
  if (lexed.ok()) return lexed.take();
  ADD_FAILURE() << "test input does not lex: " << str(lexed.error().message) << "\n" << text;
  return {};
}

}  // namespace

Source::Source(std::string source_text)
    : text(std::move(source_text)), lexed(lex_or_fail(text)), tokens(lexed.tokens) {}

std::string Source::text_of(platform::SpanRange range) const {
  const auto& spans = lexed.spans;
  range = {platform::location_of(range.first), platform::location_of(range.last)};
  if (range.first == platform::kCallSite || range.last == platform::kCallSite) return "";
  uint32_t first = range.first.value;
  uint32_t last = range.last.value;
  if (first >= spans.size() || last >= spans.size()) return "<span out of range>";
  uint32_t begin = spans[first].begin;
  uint32_t end = spans[last].end;
  if (end < begin) return "<span range reversed>";
  return text.substr(begin, end - begin);
}

std::string describe(const platform::Error& error, const Source& source) {
  return str(error.message) + " @ " + source.text_of(error.range);
}

ParsedItem::ParsedItem(std::string text) : source(std::move(text)) {
  auto result = platform::parse_derive_input(source.tokens);
  if (!result.ok()) {
    ADD_FAILURE() << "fixture does not parse: " << describe(result.error(), source);
    return;
  }
  item = result.take();
  parsed = true;
}

Model::Model(std::string text, Stage last) : parsed_(std::move(text)) {
  if (!parsed_.parsed) return;
  auto input = model_of(parsed_.item);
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
  input_.emplace(input.take());
}

std::vector<uint8_t> answer_through_c_door(const platform::TokenStream& tokens) {
  std::vector<uint8_t> input = encode_input(tokens);
  QuorvexBuffer answer{nullptr, 0};
  EXPECT_EQ(QUORVEX_OK, quorvex_derive_error(input.data(), input.size(), &answer));
  std::vector<uint8_t> bytes(answer.data, answer.data + answer.len);
  quorvex_buffer_free(answer);
  return bytes;
}

}  // namespace quorvex::testing
