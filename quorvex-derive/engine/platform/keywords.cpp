/*
 * Maps a word to its flag bits by binary search in a constant table, returning 0 for a word that
 * is not there. The length test comes first, so long identifiers cost no string comparison. The
 * table must stay sorted by the same order that compare uses, or the search will miss entries that
 * exist.
 */
#include "platform/keywords.h"

namespace quorvex::platform {
namespace {

struct Keyword {
  Str word;
  uint8_t flags;
};

// Each combination includes kKeyword, so no entry carries flags of 0, the value that is_keyword
// reads as "not in the table".
constexpr uint8_t kPath = kKeyword | kPathKeyword | kNeverRaw;
constexpr uint8_t kExpr = kKeyword | kBeginsExpression;
constexpr uint8_t kNew = kKeyword | kSince2018;

// In byte order, for the binary search.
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

}  // namespace

// The longest keyword: most identifiers are longer, and need no search.
constexpr size_t kLongestKeyword = 8;

uint8_t keyword_flags(Str word) {
  // A table entry longer than kLongestKeyword would never be found, so the two must change
  // together.
  if (word.empty() || word.size() > kLongestKeyword) return 0;
  size_t low = 0;
  size_t high = sizeof(kKeywords) / sizeof(kKeywords[0]);
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    int order = compare(kKeywords[middle].word, word);
    if (order == 0) return kKeywords[middle].flags;
    if (order < 0) {
      low = middle + 1;
    } else {
      // `high` is exclusive, so this drops `middle` too and the range shrinks on every turn.
      high = middle;
    }
  }
  return 0;
}

}  // namespace quorvex::platform
