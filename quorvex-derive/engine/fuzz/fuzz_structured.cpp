// Derive inputs built from the fuzzer's bytes: every byte picks a row of one of the tables below
// (attributes, format strings and their arguments, generics, fields, variants), so nearly every
// input parses as an item and the deep paths are reached: attribute parsing, the shorthand
// rewriting and its expression scanner, validation, the generators and the inferred bounds.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/base/arena.h"

namespace {

constexpr std::array<std::string_view, 8> kGenerics = {
    "",
    "<T>",
    "<'a, T: Clone>",
    "<T: ::core::fmt::Debug = u8>",
    "<const N: usize>",
    "<'a, T, U>",
    "<E: std::error::Error + 'static>",
    "<T: Iterator<Item = u8>>",
};

constexpr std::array<std::string_view, 6> kWhereClauses = {
    "", "", "where T: Send", "where T: 'static + Clone,", "where for<'b> &'b T: Copy", "where",
};

// Pieces a format string is put together from.
constexpr std::array<std::string_view, 28> kFormatPieces = {
    "failed",     " ",        "{}",          "{0}",     "{1:?}",
    "{x}",        "{source}", "{{",          "}}",      "{:>8}",
    "{0:.1$}",    "{r#type}", "{name:#x}",   "{:?}",    "{name:width$}",
    "{0:e}",      "{x:p}",    "{backtrace}", "{2}",     "{self}",
    "{0.0}",      "{",        "}",           "{:08.3}", "{x:?} {x}",
    "\\n\\u{e9}", "{_0}",     "{width}",
};

// What may follow the format literal inside `#[error(...)]`.
constexpr std::array<std::string_view, 24> kFormatArguments = {
    "",
    ",",
    ", a",
    ", .0",
    ", .name",
    ", x = .0",
    ", (.0 + .1)",
    ", .0.1",
    ", .0u8",
    ", .99999999999",
    ", 1 + if .x { .y } else { .z }",
    ", match .0 { Some(v) => v, None => 0 }",
    ", |a| a.b",
    ", width = 5",
    ", .0 as u8",
    ", <T as Trait>::f(.0)",
    ", async { .0 }",
    ", name = .name.len(), width = 3",
    ", .r#type",
    ", .self",
    ", &.0[..]",
    ", x = 1, x = 2",
    ", -.0 .. .1",
    ", loop { break .0; }",
};

// Attributes that are not a display attribute, for any node.
constexpr std::array<std::string_view, 18> kOtherAttributes = {
    "#[error(transparent)]",
    "#[source]",
    "#[from]",
    "#[backtrace]",
    "#[doc = \"d\"]",
    "#[error]",
    "#[error = \"x\"]",
    "#[error()]",
    "#[error(r#transparent)]",
    "#[error(transparent, \"x\")]",
    "#[from(forward)]",
    "#[source = 1]",
    "#[backtrace(x)]",
    "#[a::error(\"x\")]",
    "#[error[\"brackets {0}\"]]",
    "#[error{transparent}]",
    "#[error(42)]",
    "#[cfg_attr(all(), error(\"x\"))]",
};

constexpr std::array<std::string_view, 10> kFieldNames = {
    "source", "backtrace", "x", "name", "r#type", "width", "_0", "inner", "self_", "a",
};

constexpr std::array<std::string_view, 20> kFieldTypes = {
    "io::Error",
    "String",
    "u8",
    "T",
    "&'a T",
    "Box<dyn std::error::Error + Send + Sync>",
    "std::backtrace::Backtrace",
    "Backtrace",
    "Option<std::backtrace::Backtrace>",
    "Vec<T>",
    "[u8; N]",
    "PhantomData<T>",
    "<T as Trait>::Assoc",
    "fn(T) -> U",
    "(T, U)",
    "anyhow::Error",
    "&'static str",
    "E",
    "Option<T>",
    "dyn Fn() + 'a",
};

constexpr std::array<std::string_view, 4> kVisibilities = {"", "pub ", "pub(crate) ",
                                                           "pub(super) "};

// Reads the fuzzer's bytes as choices; past the end every choice is 0.
class Choices {
 public:
  Choices(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t below(size_t n) { return n == 0 ? 0 : next() % n; }
  bool flag() { return (next() & 1) != 0; }
  template <size_t N>
  std::string_view pick(const std::array<std::string_view, N>& table) {
    return table[below(N)];
  }

 private:
  uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class ItemWriter {
 public:
  explicit ItemWriter(Choices& choices) : choices_(choices) {}

  std::string item() {
    std::string out;
    attributes(out, 3);
    out += choices_.pick(kVisibilities);
    switch (choices_.below(8)) {
      case 0:
        out += "union";
        break;
      case 1:
      case 2:
      case 3:
        out += "enum";
        header(out);
        variants(out);
        return out;
      default:
        out += "struct";
    }
    header(out);
    struct_body(out);
    return out;
  }

 private:
  void header(std::string& out) {
    out += " Oops";
    out += choices_.pick(kGenerics);
    where_ = choices_.pick(kWhereClauses);
  }

  // Tuple structs and unit structs take their where clause after the fields and end with `;`.
  void struct_body(std::string& out) {
    switch (choices_.below(3)) {
      case 0:
        out += " " + std::string(where_) + " ";
        named_fields(out);
        return;
      case 1:
        unnamed_fields(out);
        out += " " + std::string(where_) + ";";
        return;
      default:
        out += " " + std::string(where_) + ";";
    }
  }

  void variants(std::string& out) {
    out += " " + std::string(where_) + " {";
    size_t count = choices_.below(4);
    for (size_t i = 0; i < count; ++i) {
      attributes(out, 2);
      out += "V" + std::to_string(i);
      switch (choices_.below(4)) {
        case 0:
          named_fields(out);
          break;
        case 1:
          unnamed_fields(out);
          break;
        case 2:
          out += " = " + std::to_string(i);
          break;
        default:
          break;
      }
      out += ", ";
    }
    out += "}";
  }

  void named_fields(std::string& out) {
    out += "{ ";
    size_t count = choices_.below(4);
    for (size_t i = 0; i < count; ++i) {
      attributes(out, 2);
      out += choices_.pick(kFieldNames);
      out += ": ";
      out += choices_.pick(kFieldTypes);
      out += ", ";
    }
    out += "}";
  }

  void unnamed_fields(std::string& out) {
    out += "(";
    size_t count = choices_.below(4);
    for (size_t i = 0; i < count; ++i) {
      attributes(out, 2);
      out += choices_.pick(kVisibilities);
      out += choices_.pick(kFieldTypes);
      out += ", ";
    }
    out += ")";
  }

  // Up to `most` attributes, display attributes as likely as all others together.
  void attributes(std::string& out, size_t most) {
    size_t count = choices_.below(most + 1);
    for (size_t i = 0; i < count; ++i) {
      if (choices_.flag()) {
        display_attribute(out);
      } else {
        out += choices_.pick(kOtherAttributes);
      }
      out += " ";
    }
  }

  void display_attribute(std::string& out) {
    out += "#[error(\"";
    size_t pieces = choices_.below(5);
    for (size_t i = 0; i < pieces; ++i) out += choices_.pick(kFormatPieces);
    out += "\"";
    out += choices_.pick(kFormatArguments);
    out += ")]";
  }

  Choices& choices_;
  std::string_view where_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each run's values go with its arena, as an expansion's do.
  quorvex::platform::Arena arena;
  quorvex::platform::ArenaScope scope(arena);
  Choices choices(data, size);
  std::string text = ItemWriter(choices).item();
  auto lexed = quorvex::platform::lex(text);
  // Every table row is valid Rust tokens; text that does not lex is a fault of this generator.
  if (!lexed.ok())
    quorvex::fuzz::fail(
        "generated input does not lex: " + quorvex::testing::str(lexed.error().message), text);
  quorvex::platform::TokenStream output = quorvex::fuzz::expand_and_check(lexed.value().tokens);
  quorvex::fuzz::require_text_round_trip(output);
  return 0;
}
