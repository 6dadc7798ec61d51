// The benchmark's inputs built: the corpus of error types as users write them, the generators of
// inputs grown along one dimension, and each input as the bridge's wire bytes.
#include "bench/corpus.h"

#include <cstdio>
#include <cstdlib>

#include "lexer/lexer.h"
#include "platform/base/arena.h"
#include "platform/tokens/token.h"
#include "tests/wire_input.h"

namespace quorvex::bench {
namespace {

constexpr std::string_view kSmallStruct = R"(
#[derive(Debug, Error)]
#[error("missing field {name} at line {line}")]
pub struct MissingField {
    name: String,
    line: u32,
}
)";

// One variant of every common shape; the large enum repeats these same six, so that the cost
// per variant of both compares.
constexpr std::string_view kVariantShapes[] = {
    R"(    #[error("cannot read {path}: {source}")]
    Read{i} { path: PathBuf, #[source] source: io::Error },
)",
    R"(    #[error("i/o failed")]
    Io{i}(#[from] io::Error),
)",
    R"(    #[error("bad number {value:?} on line {line}")]
    Parse{i} { value: String, line: usize, #[source] source: ParseIntError },
)",
    R"(    #[error("unexpected end of input")]
    Eof{i},
)",
    R"(    #[error("key {0} repeated at {1:?}")]
    Duplicate{i}(String, usize),
)",
    R"(    #[error(transparent)]
    Other{i}(Box<dyn std::error::Error + Send + Sync>),
)",
};
constexpr size_t kShapeCount = std::size(kVariantShapes);

constexpr std::string_view kGenericEnum = R"(
#[derive(Debug, Error)]
pub enum Wrapped<E, T: Clone>
where
    T: Default,
{
    #[error("inner failed: {0}")]
    Inner(#[source] E),
    #[error("bad value {value:?} after {count} tries")]
    Value { value: T, count: u32 },
    #[error(transparent)]
    Forward(E),
}
)";

constexpr std::string_view kTransparentWrapper = R"(
#[derive(Debug, Error)]
#[error(transparent)]
pub struct Opaque(#[from] Box<dyn std::error::Error + Send + Sync + 'static>);
)";

// Copies the text in one pass and does not rescan what it inserted. `from` must not be empty: an
// empty match would leave `at` where it was and the loop would not end.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  for (size_t at = 0;;) {
    size_t next = text.find(from, at);
    out += text.substr(at, next - at);
    if (next == std::string_view::npos) return out;
    out += to;
    at = next + from.size();
  }
}

std::string enum_of_shapes(size_t variants) {
  std::string out = "#[derive(Debug, Error)]\npub enum ConfigError {\n";
  for (size_t i = 0; i < variants; ++i) {
    // The first round keeps the plain names; later rounds number theirs apart.
    std::string suffix = i < kShapeCount ? "" : std::to_string(i);
    // Variant 7 takes shape 7 % 6 = 1 and becomes `Io7`. Only the exact text `{i}` is replaced, so
    // message placeholders such as `{path}` and `{0}` stay.
    std::string variant = replace_all(kVariantShapes[i % kShapeCount], "{i}", suffix);
    // Two `From<io::Error>` would conflict in the compiler; the engine would not care, but the
    // input stays one a user could write.
    if (i >= kShapeCount) variant = replace_all(variant, "#[from] ", "#[source] ");
    out += variant;
  }
  return out + "}\n";
}

std::string struct_of_fields(size_t fields) {
  std::string message;
  std::string body;
  for (size_t i = 0; i < fields; ++i) {
    std::string name = "field_" + std::to_string(i);
    // The remainders by 2 here and by 3 below together cover both types with both formats every
    // six fields: field_0 is a String shown plainly, field_1 a u64 with `:?`, field_2 a u64 shown
    // plainly and field_3 a String with `:?`.
    message += " {" + name + (i % 2 == 0 ? "}" : ":?}");
    body += "    " + name + (i % 3 == 0 ? ": String,\n" : ": u64,\n");
  }
  return "#[derive(Debug, Error)]\n#[error(\"record" + message + "\")]\npub struct Record {\n" +
         body + "}\n";
}

// A depth of 2 around `u8` gives `((u8))`. Without a comma Rust reads this as parentheses, not as
// a tuple, so only the depth grows.
std::string nested(size_t depth, std::string_view core) {
  return std::string(depth, '(') + std::string(core) + std::string(depth, ')');
}

std::string nested_in_type(size_t depth) {
  return "#[derive(Debug, Error)]\n#[error(\"deep\")]\npub struct Deep(" + nested(depth, "u8") +
         ");\n";
}

std::string nested_in_where_clause(size_t depth) {
  return "#[derive(Debug, Error)]\n#[error(\"deep\")]\npub struct Deep<T>(T) where T: From<" +
         nested(depth, "u8") + ">;\n";
}

std::string nested_in_format_argument(size_t depth) {
  return "#[derive(Debug, Error)]\n#[error(\"{}\", " + nested(depth, "self.0") +
         ")]\npub struct Deep(u32);\n";
}

// About ten bytes per reference, so that 100,000 references make a 1 MiB string.
std::string format_references(size_t references) {
  constexpr size_t kBytesPerReference = (1 << 20) / 100'000;
  std::string message;
  for (size_t i = 0; i < references; ++i) {
    message += "{0}";
    // Pads each reference to ten bytes, `{0}` plus seven `x`: the integer division 1,048,576 /
    // 100,000 gives 10. With fewer than three bytes per reference, resize would cut into the
    // reference itself.
    message.resize((i + 1) * kBytesPerReference, 'x');
  }
  return "#[derive(Debug, Error)]\n#[error(\"" + message + "\")]\npub struct Long(u32);\n";
}

std::string attributes_on_field(size_t attributes) {
  std::string attrs;
  for (size_t i = 0; i < attributes; ++i) {
    attrs += i % 2 == 0 ? "#[doc = \"line\"] " : "#[allow(dead_code)] ";
  }
  return "#[derive(Debug, Error)]\n#[error(\"{0}\")]\npub struct Noted(" + attrs + "u32);\n";
}

// The benchmark's callbacks keep references to these entries until they run, so the table needs
// static storage. Its sizes grow tenfold, so 1'000 to 100'000 is measured at three sizes.
constexpr Growth kGrowthCases[] = {
    {"nested_in_type", nested_in_type, 1'000, 100'000},
    {"nested_in_where_clause", nested_in_where_clause, 1'000, 100'000},
    {"nested_in_format_argument", nested_in_format_argument, 1'000, 100'000},
    {"format_references", format_references, 1'000, 100'000},
    {"enum_variants", enum_of_shapes, 100, 10'000},
    {"struct_fields", struct_of_fields, 100, 10'000},
    {"field_attributes", attributes_on_field, 100, 10'000},
};

}  // namespace

// The last number must match what the text holds, since the reported time is divided by it:
// variants for the enums, fields for the structs.
std::vector<Input> realistic_corpus() {
  return {
      {"small_struct", std::string(kSmallStruct), 2},
      {"enum_6_variants", enum_of_shapes(6), 6},
      {"generic_enum", std::string(kGenericEnum), 3},
      {"transparent_wrapper", std::string(kTransparentWrapper), 1},
      {"enum_200_variants", enum_of_shapes(200), 200},
      {"struct_20_fields", struct_of_fields(20), 20},
  };
}

std::span<const Growth> growth_cases() {
  return kGrowthCases;
}

std::vector<uint8_t> wire_input(std::string_view source) {
  // The tokens last only until they are encoded.
  platform::Arena arena;
  // Declared after the arena so that it ends first. The result is a std::vector, which outlives
  // both.
  platform::ArenaScope scope(arena);
  auto lexed = platform::lex(source);
  if (!lexed.ok()) {
    std::fprintf(stderr, "benchmark input does not lex: %s\n",
                 quorvex::testing::str(lexed.error().message).c_str());
    std::abort();
  }
  return testing::encode_input(lexed.value().tokens);
}

}  // namespace quorvex::bench
