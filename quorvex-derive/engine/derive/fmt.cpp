// The shorthand rewriter, one pass over the string that adds each field it names as an argument
// once, the reader of the names a display attribute passes as its own arguments, and the
// formatting traits' paths and set (fmt_traits.h).
#include "derive/fmt.h"

#include "derive/fmt_traits.h"
#include "derive/scan_expr.h"
#include "platform/base/sort.h"
#include "platform/quote/quote.h"
#include "platform/text/chars.h"
#include "platform/text/keywords.h"
#include "platform/text/literal.h"
#include "platform/text/text_index.h"

namespace quorvex::derive {

using platform::FieldPosition;
using platform::move;
using platform::Opt;
using platform::ParseStream;
using platform::Slice;
using platform::SpanId;
using platform::Str;
using platform::TextBuffer;
using platform::TextIndex;
using platform::Token;
using platform::TokenStream;
using platform::Vec;

namespace {

// ---- Shorthand ------------------------------------------------------------------------------

// A named member as references name it: `r#` in front of a raw one.
Str key_of(const Member& member) {
  return member.raw() ? platform::concat("r#", member.name()) : member.name();
}

// Whether `text` from take_ident can be emitted as an identifier naming an argument. Only the raw
// form can fail: `_` and every keyword are identifiers as plain words.
bool is_usable_name(Str text) {
  if (!text.starts_with("r#")) return true;
  Str body = text.substr(2);
  return !body.empty() && !platform::is_ascii_digit(body[0]) && platform::has_raw_form(body);
}

struct SpecifierTrait {
  char last;
  Trait trait;
};
constexpr SpecifierTrait kSpecifierTraits[] = {
    {'?', Trait::Debug},   {'o', Trait::Octal},  {'x', Trait::LowerHex}, {'X', Trait::UpperHex},
    {'p', Trait::Pointer}, {'b', Trait::Binary}, {'e', Trait::LowerExp}, {'E', Trait::UpperExp},
};

// The trait a format specifier (`:?`, `:08x`, empty) asks of its argument.
Trait trait_of_specifier(Str specifier) {
  if (specifier.empty()) return Trait::Display;
  for (const SpecifierTrait& known : kSpecifierTraits) {
    if (known.last == specifier.back()) return known.trait;
  }
  return Trait::Display;
}

bool ends_with_comma(const TokenStream& tokens) {
  size_t last = tokens.size();
  for (size_t at = 0; at < tokens.size(); at = tokens.tree_end(at)) last = at;
  return last < tokens.size() && tokens[last].is_punct(',');
}

// `r#name` becomes a raw identifier, anything else a plain one.
void push_identifier(TokenStream& out, Str text, SpanId span) {
  bool raw = text.starts_with("r#");
  platform::push_generated_ident(out, raw ? text.substr(2) : text, span, raw);
}

// The position of each named field, looked up by its key.
struct NamedPositions {
  TextIndex keys;
  Vec<FieldPosition> positions;  // By key number.
};

// An argument the string adds: `name = value`, where `position` is the field it names, if any,
// whose binding is the value, else the name as the reference wrote it (`r#` included) is; `plain`
// tells whether its first reference had no format specifier.
struct AddedArgument {
  Str name;
  Str written;
  Opt<FieldPosition> position;
  bool plain;
};

// The working state of one expansion.
struct Rewrite {
  Slice<Field> fields;
  NamedPositions named;
  TextIndex names;  // Explicit names, then every argument name added.
  // How many arguments the attribute passes without a name, when known: a count `N$` below it
  // reads one of them, as it does in hand-written code, not a field.
  Opt<size_t> positional_arguments;
  SpanId span;
  Str rest;
  TextBuffer text;
  TokenStream arguments;
  bool trailing_comma;
  bool as_display = false;
  // The arguments the string adds, in the order first referenced. They are written once every
  // reference is read: how a field is passed depends on all the placeholders that format it.
  Vec<AddedArgument> added;
  // In the order met, made into the set once at the end: references in any order (all of a
  // hundred thousand fields, last first) then cost n log n, not a shift per reference.
  Vec<FieldTraits::value_type> traits;
  Vec<FieldReference> missing;
  // The first `}` at or after some earlier front of `rest` (its end when there is none). The
  // front only moves forward, so it is searched again only once the front has passed it: a string
  // of many `{x` that no `}` follows until its end is read once, not once per reference.
  const char* next_close = nullptr;
  RewriteWork& work;

  // The field that a reference `{N}` names.
  Opt<FieldPosition> position_of(uint32_t index) const {
    if (index >= fields.size() || fields[index].member.is_named()) return platform::nothing;
    return FieldPosition{index};
  }
  // The field that a reference `{name}` names (`r#` in front of a raw name).
  Opt<FieldPosition> position_of(Str name) const {
    uint32_t number = named.keys.find(name);
    if (number == TextIndex::kAbsent) return platform::nothing;
    return named.positions[number];
  }

  // Notes a reference to `name`, which names no field, unless the attribute passes it.
  void note_missing(Str name) {
    if (names.find(name) == TextIndex::kAbsent) missing.push_back({name, 0});
  }
  // Notes a reference to position `index`, which names no field, unless the attribute passes it
  // or may pass it.
  void note_missing(uint64_t index) {
    if (!positional_arguments || index < *positional_arguments || index > UINT32_MAX) return;
    missing.push_back({{}, static_cast<uint32_t>(index)});
  }

  // Where the first `c` of `rest` stands (npos when there is none), counting the bytes read.
  size_t find_in_rest(char c) {
    size_t at = rest.find(c);
    work.bytes_searched += at == Str::npos ? rest.size() : at + 1;
    return at;
  }

  // Where the first `}` of `rest` stands, if it has one.
  Opt<size_t> close_in_rest() {
    if (next_close == nullptr || next_close < rest.data()) {
      size_t close = find_in_rest('}');
      next_close = rest.data() + (close == Str::npos ? rest.size() : close);
    }
    if (next_close == rest.data() + rest.size()) return platform::nothing;
    return static_cast<size_t>(next_close - rest.data());
  }
};

enum class Step : uint8_t { Continue, Stop };

// The value of a run of decimal digits, saturated above 32 bits.
uint64_t read_index(Str digits) {
  return platform::read_digits(digits, 10, false).value;
}

// Appends `, name = value` (comma unless one ends the list) for an argument the string added.
// A plain `{field}` passes the field through the runtime's display adapter, wrapped so that no
// method of the field's own type can take the call. A field that a `{field:p}` formats is passed
// as itself, not as its binding, a reference to it: `Pointer` is the one formatting trait that
// a reference does not forward, so the reference would print where the field is stored.
void emit_argument(Rewrite& w, const AddedArgument& added, const FieldTraits& traits) {
  if (!w.trailing_comma) platform::quote_spanned(w.arguments, w.span, ",");
  w.trailing_comma = false;
  push_identifier(w.arguments, added.name, w.span);
  platform::quote_spanned(w.arguments, w.span, "=");
  // A position's reference is written as its binding `_N` already; a name's binding may differ.
  auto binding = [&](TokenStream& out) {
    const Field* field = added.position ? &w.fields[added.position->value] : nullptr;
    if (!field || !field->member.is_named()) return push_identifier(out, added.written, w.span);
    append_binding(out, field->member, w.span);
  };
  platform::Fragment value = platform::Fragment::written_by(binding);
  if (added.position && traits.contains({*added.position, Trait::Pointer})) {
    return platform::quote_spanned(w.arguments, w.span, "*#binding", {value});
  }
  if (added.position && added.plain) {
    w.as_display = true;
    return platform::quote_spanned(w.arguments, w.span,
                                   "::quorvex::__private::Field(#binding).as_display()", {value});
  }
  binding(w.arguments);
}

// Writes the name of the argument `written` (`r#` included) into the text and adds the argument
// unless the attribute or an earlier reference passes it; `position` is the field it names, if
// any, and `plain` tells whether the reference is a placeholder without a format specifier.
void name_argument(Rewrite& w, Str written, Opt<FieldPosition> position, bool plain) {
  // A raw name cannot be a format argument's name, so `r#type` is passed as `r_type`.
  Str name = written.starts_with("r#") ? platform::concat("r_", written.substr(2)) : written;
  w.text += name;
  bool added = false;
  w.names.insert(name, added);
  if (!added) return;
  w.added.push_back({name, written, position, plain});
  if (!position) w.missing.push_back({written, 0});
}

// A reference to the argument `written` (`r#` included); `position` is the field it names, if any.
Step add_reference(Rewrite& w, Str written, Opt<FieldPosition> position) {
  if (position) {
    Opt<size_t> close = w.close_in_rest();
    if (!close) return Step::Stop;
    w.traits.push_back({*position, trait_of_specifier(w.rest.substr(0, *close))});
  }
  name_argument(w, written, position, w.rest.starts_with('}'));
  return Step::Continue;
}

Step rewrite_positional(Rewrite& w) {
  Str number = take_int(w.rest);
  uint64_t index = read_index(number);
  if (index > UINT32_MAX) return Step::Stop;
  Opt<FieldPosition> position = w.position_of(static_cast<uint32_t>(index));
  if (!position) {
    w.note_missing(index);
    w.text += number;
    return Step::Continue;
  }
  return add_reference(w, positional_binding(*position), position);
}

// Extends `name`, which take_ident took from the front of `rest`, over the non-ASCII letters and
// ASCII identifier characters that follow it there.
Str take_rest_of_name(Str name, Str& rest) {
  size_t end = 0;
  while (end < rest.size() &&
         (!platform::is_ascii(rest[end]) || platform::is_ident_continue(rest[end]))) {
    ++end;
  }
  rest.remove_prefix(end);
  return Str(name.data(), name.size() + end);
}

Step rewrite_named(Rewrite& w) {
  Str name = take_ident(w.rest);
  bool beyond_ascii = !w.rest.empty() && !platform::is_ascii(w.rest[0]);
  if (beyond_ascii) name = take_rest_of_name(name, w.rest);
  Opt<FieldPosition> position = w.position_of(name);
  // Which characters beyond ASCII may stand in an identifier is the compiler's knowledge, so such
  // a name is rewritten only when it is a field's, whose text the compiler has accepted; any
  // other is left as written for the formatting macro, as a name that begins with such a letter.
  if (beyond_ascii && !position) {
    w.note_missing(name);
    w.text += name;
    return Step::Continue;
  }
  if (!is_usable_name(name)) return Step::Stop;
  return add_reference(w, name, position);
}

// ---- Format specifiers ----------------------------------------------------------------------
//
// A width or precision may be read from an argument: `{:>1$}`, `{:.prec$}`. Such a count names a
// field as a placeholder does, so that `1$` in a tuple struct's message is its field `.1`; it asks
// no formatting trait of the field, which the formatting macro requires to be a `usize`.

constexpr bool is_align(char c) {
  return c == '<' || c == '^' || c == '>';
}

// Parses [[fill] align] [sign] ['#'] ['0'] and returns its length. A `0` that a `$` follows is no
// flag but the count `0$`, as the formatting macro reads it.
size_t flags_length(Str spec) {
  char32_t fill_char = 0;
  size_t fill = platform::decode_utf8(spec, fill_char);
  if (fill == 0) fill = 1;
  size_t at = 0;
  if (spec.size() > fill && is_align(spec[fill])) {
    at = fill + 1;
  } else if (!spec.empty() && is_align(spec[0])) {
    at = 1;
  }
  if (at < spec.size() && (spec[at] == '+' || spec[at] == '-')) ++at;
  if (at < spec.size() && spec[at] == '#') ++at;
  if (at < spec.size() && spec[at] == '0' && !spec.substr(at + 1).starts_with('$')) ++at;
  return at;
}

// The field that a count read from the argument `argument` names, if any.
Opt<FieldPosition> field_of_count(const Rewrite& w, Str argument) {
  if (!platform::is_ascii_digit(argument[0])) return w.position_of(argument);
  uint64_t index = read_index(argument);
  if (index > UINT32_MAX || !w.positional_arguments) return platform::nothing;
  if (index < *w.positional_arguments) return platform::nothing;
  return w.position_of(static_cast<uint32_t>(index));
}

// Copies the count at the front of `spec` (an integer or a word, followed by `$` when it is read
// from an argument) into the text, rewritten when its argument is a field.
void rewrite_count(Rewrite& w, Str& spec) {
  if (spec.empty() || (platform::is_ascii(spec[0]) && !platform::is_ident_continue(spec[0]))) {
    return;
  }
  Str argument = platform::is_ascii_digit(spec[0]) ? take_int(spec)
                                                   : take_rest_of_name(Str(spec.data(), 0), spec);
  bool named = !platform::is_ascii_digit(argument[0]);
  if (!spec.starts_with('$')) {
    w.text += argument;
    return;
  }
  Opt<FieldPosition> position = field_of_count(w, argument);
  if (!position) {
    named ? w.note_missing(argument) : w.note_missing(read_index(argument));
    w.text += argument;
    return;
  }
  name_argument(w, named ? argument : positional_binding(*position), position, false);
  w.text += '$';
  spec.remove_prefix(1);
}

// Copies the format specifier that begins the rest (`:` included, up to the placeholder's `}`)
// into the text, with the counts that name fields rewritten. A placeholder without `}` is left for
// the formatting macro to report, and so is an ill-formed specifier, whose text is kept.
void rewrite_specifier(Rewrite& w) {
  if (!w.rest.starts_with(':')) return;
  Opt<size_t> close = w.close_in_rest();
  if (!close) return;
  Str spec = w.rest.substr(1, *close - 1);
  w.rest.remove_prefix(*close);
  w.text += ':';
  size_t flags = flags_length(spec);
  w.text += spec.substr(0, flags);
  spec.remove_prefix(flags);
  rewrite_count(w, spec);
  if (spec.starts_with(".") && !spec.starts_with(".*")) {
    w.text += '.';
    spec.remove_prefix(1);
    rewrite_count(w, spec);
  }
  w.text += spec;
}

// Reads the argument that a placeholder's `{` is followed by, if any.
Step rewrite_argument(Rewrite& w) {
  if (platform::is_ascii_digit(w.rest[0])) return rewrite_positional(w);
  if (platform::is_ident_start(w.rest[0])) return rewrite_named(w);
  return Step::Continue;
}

// Reads what follows a `{` that opens a placeholder.
Step rewrite_placeholder(Rewrite& w) {
  if (w.rest.empty()) return Step::Stop;
  Step step = rewrite_argument(w);
  if (step == Step::Continue) rewrite_specifier(w);
  return step;
}

// Copies the text up to the next `{` into the rewritten text and handles what follows it; nothing
// when no `{` is left.
Opt<Step> rewrite_next(Rewrite& w) {
  size_t brace = w.find_in_rest('{');
  if (brace == Str::npos) return platform::nothing;
  w.text += w.rest.substr(0, brace + 1);
  w.rest.remove_prefix(brace + 1);
  if (w.rest.starts_with('{')) {
    w.text += '{';
    w.rest.remove_prefix(1);
    return Step::Continue;
  }
  return rewrite_placeholder(w);
}

NamedPositions position_map(Slice<Field> fields) {
  NamedPositions named;
  for (uint32_t position = 0; position < fields.size(); ++position) {
    const Member& member = fields[position].member;
    if (!member.is_named()) continue;
    bool added = false;
    uint32_t number = named.keys.insert(key_of(member), added);
    if (added) {
      named.positions.push_back(FieldPosition{position});
    } else {
      named.positions[number] = FieldPosition{position};  // A repeated name means its last field.
    }
  }
  return named;
}

// ---- Named arguments ------------------------------------------------------------------------

// Names are collected in source order, repeats included, and put in order once at the end.
void sort_names(FmtArguments& found) {
  Vec<Str>& names = found.explicit_names;
  names.truncate(
      platform::sort_unique(names.begin(), names.end(), [](Str a, Str b) { return a < b; }));
}

// `name =` at `offset` trees ahead, where `=` is not the start of `==`.
bool named_argument_at(const ParseStream& input, size_t offset) {
  const Token* name = input.peek_nth(offset);
  const Token* equals = input.peek_nth(offset + 1);
  if (!name || !name->is_ident() || !equals || !equals->is_punct('=')) return false;
  const Token* after = input.peek_nth(offset + 2);
  return !(equals->is_joint() && after && after->is_punct('='));
}

Str text_as_written(const Token& ident) {
  return ident.raw() ? platform::concat("r#", ident.text) : ident.text;
}

// Reads `name =`, which named_argument_at found, and returns the name as written.
Str take_argument_name(ParseStream& input) {
  Str name = text_as_written(*input.peek());
  input.next_ident();
  input.next_punct("=");
  return name;
}

}  // namespace

Str take_int(Str& rest) {
  size_t end = 0;
  while (end < rest.size() && platform::is_ascii_digit(rest[end])) ++end;
  Str digits = rest.substr(0, end);
  rest.remove_prefix(end);
  return digits;
}

Str take_ident(Str& rest) {
  size_t end = rest.starts_with("r#") ? 2 : 0;
  while (end < rest.size() && platform::is_ident_continue(rest[end])) ++end;
  Str text = rest.substr(0, end);
  rest.remove_prefix(end);
  return text;
}

void expand_shorthand(Display& display, Slice<Field> fields, RewriteWork* work) {
  ParseStream arguments = ParseStream::over(display.arguments);
  FmtArguments explicit_args = explicit_named_args(arguments);
  const Token& literal = display.format_literal[0];
  Opt<Str> value = platform::string_literal_value(literal.text);
  if (!value) return;
  if (value->find('}') != Str::npos) display.needs_formatting = true;
  RewriteWork uncounted;

  Rewrite w{
      .fields = fields,
      .named = position_map(fields),
      .names = {},
      .positional_arguments = explicit_args.positional_count,
      .span = literal.span,
      .rest = *value,
      .text = TextBuffer(value->size()),
      .arguments = display.arguments,
      .trailing_comma = ends_with_comma(display.arguments),
      .as_display = false,
      .added = {},
      .traits = {},
      .missing = {},
      .next_close = nullptr,
      .work = work ? *work : uncounted,
  };
  for (Str name : explicit_args.explicit_names) w.names.insert(name);
  while (Opt<Step> step = rewrite_next(w)) {
    display.needs_formatting = true;
    // The record keeps its original form and the formatting macro reports the string.
    if (*step == Step::Stop) return;
  }
  w.text += w.rest;

  FieldTraits traits(move(w.traits));
  for (const AddedArgument& added : w.added) emit_argument(w, added, traits);
  display.format_literal = TokenStream();
  platform::push_string(display.format_literal, w.text.text(), w.span);
  display.arguments = move(w.arguments);
  display.uses_as_display = w.as_display;
  display.field_traits = move(traits);
  display.missing_fields = move(w.missing);
}

FmtArguments explicit_named_args(ParseStream& input) {
  ParseStream walk = input.fork();
  if (auto found = try_explicit_named_args(walk); found.ok()) {
    input.commit(walk);
    return found.take();
  }
  ParseStream fallback = input.fork();
  if (auto found = fallback_explicit_named_args(fallback); found.ok()) {
    input.commit(fallback);
    return found.take();
  }
  input.skip_to_end();
  return {};
}

platform::Result<FmtArguments> try_explicit_named_args(ParseStream& input) {
  FmtArguments found;
  size_t positional = 0;
  while (!input.is_empty()) {
    QV_CHECK(input.expect_punct(","));
    if (input.is_empty()) break;
    if (named_argument_at(input, 0)) {
      found.explicit_names.push_back(take_argument_name(input));
    } else {
      ++positional;
    }
    QV_CHECK(scan_expr(input));
  }
  found.positional_count = positional;
  sort_names(found);
  return found;
}

platform::Result<FmtArguments> fallback_explicit_named_args(ParseStream& input) {
  FmtArguments found;
  while (!input.is_empty()) {
    if (input.peek_punct(",") && named_argument_at(input, 1)) {
      input.next_punct(",");
      found.explicit_names.push_back(take_argument_name(input));
    } else {
      input.next_tree();
    }
  }
  sort_names(found);
  return found;
}

// ---- Traits ---------------------------------------------------------------------------------

namespace {

// Indexed by Trait: the enumeration's order is the table's order.
constexpr Str kTraitNames[] = {
    "Debug",   "Display", "Octal",    "LowerHex", "UpperHex",
    "Pointer", "Binary",  "LowerExp", "UpperExp",
};
static_assert(sizeof(kTraitNames) / sizeof(kTraitNames[0]) ==
              static_cast<size_t>(Trait::UpperExp) + 1);

bool comes_before(const FieldTrait& a, const FieldTrait& b) {
  return a < b;
}

}  // namespace

FieldTraits::FieldTraits(std::initializer_list<value_type> entries)
    : FieldTraits(Vec<value_type>(entries)) {}

FieldTraits::FieldTraits(Vec<value_type> entries) : entries_(move(entries)) {
  entries_.truncate(platform::sort_unique(entries_.begin(), entries_.end(), comes_before));
}

// References are mostly met in field order, so the common insertion is at the end.
bool FieldTraits::insert(value_type entry) {
  if (entries_.empty() || entries_.back() < entry) {
    entries_.push_back(entry);
    return true;
  }
  value_type* at = platform::lower_bound(entries_.begin(), entries_.end(), entry, comes_before);
  if (*at == entry) return false;
  entries_.insert(at, entry);
  return true;
}

bool FieldTraits::contains(value_type entry) const {
  const value_type* at =
      platform::lower_bound(entries_.begin(), entries_.end(), entry, comes_before);
  return at != entries_.end() && *at == entry;
}

bool operator==(const FieldTraits& a, const FieldTraits& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!(a.entries_[i] == b.entries_[i])) return false;
  }
  return true;
}

void append_trait(TokenStream& out, Trait trait) {
  platform::quote(out, "::core::fmt::");
  out.push_ident(kTraitNames[static_cast<size_t>(trait)], platform::kCallSite);
}

TokenStream trait_tokens(Trait trait) {
  TokenStream out;
  append_trait(out, trait);
  return out;
}

}  // namespace quorvex::derive
