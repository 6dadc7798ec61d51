#include "bench/corpus.h"

#include <cstdio>
#include <cstdlib>

#include "platform/lexer.h"
#include "platform/token.h"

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
    message += " {" + name + (i % 2 == 0 ? "}" : ":?}");
    body += "    " + name + (i % 3 == 0 ? ": String,\n" : ": u64,\n");
  }
  return "#[derive(Debug, Error)]\n#[error(\"record" + message + "\")]\npub struct Record {\n" +
         body + "}\n";
}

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

constexpr Growth kGrowthCases[] = {
    {"nested_in_type", nested_in_type, 1'000, 100'000},
    {"nested_in_where_clause", nested_in_where_clause, 1'000, 100'000},
    {"nested_in_format_argument", nested_in_format_argument, 1'000, 100'000},
    {"format_references", format_references, 1'000, 100'000},
    {"enum_variants", enum_of_shapes, 100, 10'000},
    {"struct_fields", struct_of_fields, 100, 10'000},
    {"field_attributes", attributes_on_field, 100, 10'000},
};

// The bridge's side of the wire input format (platform/wire.h).
class WireWriter {
 public:
  std::vector<uint8_t> encode(const platform::TokenStream& tokens) {
    bytes_ = {'Q', 'V', 'X', '1'};
    std::vector<size_t> ends;
    for (size_t i = 0; i < tokens.size(); ++i) {
      for (; !ends.empty() && ends.back() == i; ends.pop_back()) bytes_.push_back(5);
      record(tokens[i]);
      if (tokens[i].is_group()) ends.push_back(tokens.tree_end(i));
    }
    bytes_.insert(bytes_.end(), ends.size(), 5);
    return std::move(bytes_);
  }

 private:
  void record(const platform::Token& token) {
    using platform::TokenKind;
    switch (token.kind) {
      case TokenKind::Ident:
        bytes_.push_back(1);
        u32(token.span);
        bytes_.push_back(token.raw);
        text(token.text);
        break;
      case TokenKind::Punct:
        bytes_.push_back(2);
        u32(token.span);
        bytes_.push_back(static_cast<uint8_t>(token.text[0]));
        bytes_.push_back(token.is_joint());
        break;
      case TokenKind::Literal:
        bytes_.push_back(3);
        u32(token.span);
        text(token.text);
        break;
      case TokenKind::Group:
        bytes_.push_back(4);
        bytes_.push_back(static_cast<uint8_t>(token.delimiter));
        u32(token.span);
        u32(token.open);
        u32(token.close);
        break;
    }
  }

  void u32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(uint8_t(value >> shift));
  }

  void text(std::string_view text) {
    u32(static_cast<uint32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
  }

  std::vector<uint8_t> bytes_;
};

}  // namespace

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
  auto lexed = platform::lex(source);
  if (!lexed.ok()) {
    std::fprintf(stderr, "benchmark input does not lex: %s\n", lexed.error().message.c_str());
    std::abort();
  }
  return WireWriter().encode(lexed.value().tokens);
}

}  // namespace quorvex::bench
