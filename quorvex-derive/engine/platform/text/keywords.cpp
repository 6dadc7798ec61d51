// The keyword table, and its lookup: an open-addressing table built at compile time, a word found
// by its length and outer letters.
#include "platform/text/keywords.h"

namespace quorvex::platform {
namespace {

struct Keyword {
  Str word;
  uint8_t flags;
};

constexpr uint8_t kPath = kKeyword | kPathKeyword | kNeverRaw;
constexpr uint8_t kExpr = kKeyword | kBeginsExpression;
constexpr uint8_t kNew = kKeyword | kSince2018;

constexpr Keyword kKeywords[] = {
    {"Self", kPath},        {"_", kKeyword | kNeverRaw},
    {"abstract", kKeyword}, {"as", kKeyword},
    {"async", kNew},        {"await", kNew},
    {"become", kKeyword},   {"box", kKeyword},
    {"break", kExpr},       {"const", kKeyword},
    {"continue", kExpr},    {"crate", kPath},
    {"do", kKeyword},       {"dyn", kNew},
    {"else", kKeyword},     {"enum", kKeyword},
    {"extern", kKeyword},   {"false", kKeyword},
    {"final", kKeyword},    {"fn", kKeyword},
    {"for", kKeyword},      {"if", kExpr},
    {"impl", kKeyword},     {"in", kExpr},
    {"let", kKeyword},      {"loop", kKeyword},
    {"macro", kKeyword},    {"match", kExpr},
    {"mod", kKeyword},      {"move", kKeyword},
    {"mut", kExpr},         {"override", kKeyword},
    {"priv", kKeyword},     {"pub", kKeyword},
    {"ref", kKeyword},      {"return", kExpr},
    {"self", kPath},        {"static", kKeyword},
    {"struct", kKeyword},   {"super", kPath},
    {"trait", kKeyword},    {"true", kKeyword},
    {"try", kNew},          {"type", kKeyword},
    {"typeof", kKeyword},   {"unsafe", kKeyword},
    {"unsized", kKeyword},  {"use", kKeyword},
    {"virtual", kKeyword},  {"where", kKeyword},
    {"while", kExpr},       {"yield", kKeyword},
};

constexpr size_t kKeywordCount = sizeof(kKeywords) / sizeof(kKeywords[0]);

constexpr size_t longest_keyword() {
  size_t longest = 0;
  for (const Keyword& keyword : kKeywords) {
    if (keyword.word.size() > longest) longest = keyword.word.size();
  }
  return longest;
}
// The longest keyword: most identifiers are longer, and need no search.
constexpr size_t kLongestKeyword = longest_keyword();

// An open-addressing table of the keywords, built at compile time: a word is looked up by its
// length and outer letters, the few words that share a slot's chain compared whole.
constexpr size_t kSlots = 128;

constexpr size_t slot_of(const char* text, size_t size) {
  return (size * 31 + static_cast<unsigned char>(text[0]) * 7 +
          static_cast<unsigned char>(text[size - 1])) %
         kSlots;
}

struct KeywordSlots {
  uint8_t entry[kSlots];  // 1 + the index in kKeywords, or 0 for an empty slot.
};

constexpr KeywordSlots make_slots() {
  KeywordSlots table{};
  for (size_t i = 0; i < kKeywordCount; ++i) {
    size_t slot = slot_of(kKeywords[i].word.data(), kKeywords[i].word.size());
    while (table.entry[slot] != 0) slot = (slot + 1) % kSlots;
    table.entry[slot] = static_cast<uint8_t>(i + 1);
  }
  return table;
}
constexpr KeywordSlots kSlotTable = make_slots();

}  // namespace

uint8_t keyword_flags(Str word) {
  if (word.empty() || word.size() > kLongestKeyword) return 0;
  for (size_t slot = slot_of(word.data(), word.size());; slot = (slot + 1) % kSlots) {
    uint8_t entry = kSlotTable.entry[slot];
    if (entry == 0) return 0;
    if (kKeywords[entry - 1].word == word) return kKeywords[entry - 1].flags;
  }
}

}  // namespace quorvex::platform
