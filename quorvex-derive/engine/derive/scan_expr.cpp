// The expression scanner: its grammar as constant state tables, one row per line, and the loop
// that runs them, counting open constructs instead of recursing.
#include "derive/scan_expr.h"

#include <cstddef>
#include <cstdint>

#include "platform/parse/syntax.h"
#include "platform/text/keywords.h"

namespace quorvex::derive {
namespace {

using platform::Delimiter;
using platform::Error;
using platform::ParseStream;
using platform::Result;
using platform::Slice;
using platform::Status;
using platform::Str;
using platform::Token;

// Every state table, as a handle: rows name the state they lead to by value, so the tables can
// refer to one another while each stays plain constant data. The last four are the one-row tables
// that the scanner's grammar uses in a single place each.
enum class State : uint8_t {
  // Stands before an operand. Prefix operators such as `-` and `*` lead back here, since an
  // operand is still owed after them.
  Init,
  // Stands after a complete operand, where an operator, a call, a field access or the end of the
  // argument may follow.
  Postfix,
  Async,
  Block,
  BreakLabel,
  BreakValue,
  Closure,
  ClosureArgs,
  ClosureRet,
  Const,
  Continue,
  Dot,
  For,
  IfElse,
  IfThen,
  Method,
  Path,
  Pattern,
  Range,
  Raw,
  Reference,
  Return,
  AfterAttributeHash,
  AfterLabel,
  CastType,
  ClosureReturnType,
};
// Taken from the last enumerator, so a state appended after ClosureReturnType must be named here
// too, or the check on kTables counts without it.
inline constexpr size_t kStateCount = static_cast<size_t>(State::ClosureReturnType) + 1;

// What a row tests the stream for. Only `Word` and `Symbol` carry a text.
struct Condition {
  enum Kind : uint8_t {
    Word,
    Symbol,
    AnyToken,
    BinaryOperator,
    BraceGroup,
    AnyGroup,
    PlainName,
    LabelOrLifetime,
    AnyLiteral,
    // A brace group that counts only while a construct waits for its block. It ends the condition
    // in `if a { b }`, whereas at depth 0 the braces in `a { b }` are read as part of the operand.
    NestedBraceGroup,
    // The Required kinds do not miss: they match or end the scan with the parser's own error. A
    // row that tests one must therefore be the last of its table.
    RequiredPath,
    OptionalTurbofish,
    RequiredType,
    // A pure lookahead: it consumes nothing, so that Init can read the same tokens afterwards.
    ExpressionStart,
    Always,
    // Also consumes nothing, which leaves the `,` in the stream for the caller of `scan_expr`.
    ArgumentEnd,
  };
  Kind kind;
  Str text = {};
};

// Descend counts one more open construct and goes on at Init; Ascend closes one and goes on at
// Postfix; so neither needs a table.
struct Action {
  enum Kind : uint8_t { Goto, Descend, Ascend, Stop };
  Kind kind;
  State table = State::Init;  // Goto only.
};

struct Row {
  Condition input;
  Action action;
};

using enum Condition::Kind;
using enum Action::Kind;
using enum State;

// Descend, Ascend and Stop name no table.
constexpr Action kDescend{Descend};
constexpr Action kAscend{Ascend};
constexpr Action kStop{Stop};

// One row per line, in the order the rows are tried.
// clang-format off
constexpr Row kInitRows[] = {
    {{AnyGroup}, {Goto, Postfix}},
    {{Word, "async"}, {Goto, Async}},
    {{Word, "break"}, {Goto, BreakLabel}},
    {{Word, "const"}, {Goto, Const}},
    {{Word, "continue"}, {Goto, Continue}},
    {{Word, "for"}, {Goto, For}},
    {{Word, "if"}, kDescend},
    {{Word, "let"}, {Goto, Pattern}},
    {{Word, "loop"}, {Goto, Block}},
    {{Word, "match"}, kDescend},
    {{Word, "move"}, {Goto, Closure}},
    {{Word, "return"}, {Goto, Return}},
    {{Word, "static"}, {Goto, Closure}},
    {{Word, "unsafe"}, {Goto, Block}},
    {{Word, "while"}, kDescend},
    {{Word, "yield"}, {Goto, Return}},
    {{Word, "_"}, {Goto, Postfix}},
    {{Symbol, "!"}, {Goto, Init}},
    {{Symbol, "#"}, {Goto, AfterAttributeHash}},
    {{Symbol, "&"}, {Goto, Reference}},
    {{Symbol, "*"}, {Goto, Init}},
    {{Symbol, "-"}, {Goto, Init}},
    {{Symbol, "..="}, {Goto, Init}},
    {{Symbol, ".."}, {Goto, Range}},
    {{Symbol, "|"}, {Goto, ClosureArgs}},
    {{LabelOrLifetime}, {Goto, AfterLabel}},
    {{AnyLiteral}, {Goto, Postfix}},
    {{RequiredPath}, {Goto, Path}},
};

// Order matters: `..=`, `..` and `.` go from longest to shortest, BinaryOperator takes `==` whole
// before the row for `=`, and NestedBraceGroup claims a waiting block before AnyGroup would read
// it as part of the operand.
constexpr Row kPostfixRows[] = {
    {{Word, "as"}, {Goto, CastType}},
    {{Symbol, "..="}, {Goto, Init}},
    {{Symbol, ".."}, {Goto, Range}},
    {{Symbol, "."}, {Goto, Dot}},
    {{Symbol, "?"}, {Goto, Postfix}},
    {{BinaryOperator}, {Goto, Init}},
    {{Symbol, "="}, {Goto, Init}},
    {{NestedBraceGroup}, {Goto, IfThen}},
    {{AnyGroup}, {Goto, Postfix}},
    {{ArgumentEnd}, kStop},
};

constexpr Row kAsyncRows[] = {
    {{Word, "move"}, {Goto, Async}},
    {{Symbol, "|"}, {Goto, ClosureArgs}},
    {{BraceGroup}, {Goto, Postfix}},
};

constexpr Row kBlockRows[] = {
    {{BraceGroup}, {Goto, Postfix}},
};

constexpr Row kBreakLabelRows[] = {
    {{LabelOrLifetime}, {Goto, BreakValue}},
    {{Always}, {Goto, BreakValue}},
};

// NestedBraceGroup comes first because a brace also counts as an ExpressionStart: in `if break {
// }` the braces are the block of the `if`, while at depth 0 they are the value of the `break`.
constexpr Row kBreakValueRows[] = {
    {{NestedBraceGroup}, {Goto, IfThen}},
    {{ExpressionStart}, {Goto, Init}},
    {{Always}, {Goto, Postfix}},
};

// The part of a closure before its first `|`, including what follows `for<`. In `for<'a, 'b> move
// |x| x` the lifetimes, the comma, the `>` and `move` are each stepped over here.
constexpr Row kClosureRows[] = {
    {{Word, "async"}, {Goto, Closure}},
    {{Word, "move"}, {Goto, Closure}},
    {{Symbol, ","}, {Goto, Closure}},
    {{Symbol, ">"}, {Goto, Closure}},
    {{Symbol, "|"}, {Goto, ClosureArgs}},
    {{LabelOrLifetime}, {Goto, Closure}},
};

// Everything up to the closing `|` is skipped, so the comma in `|a, b| a + b` does not end the
// argument. A group is skipped as one tree, which hides a `|` inside it. If the input ends first,
// no row matches and the scan fails.
constexpr Row kClosureArgsRows[] = {
    {{Symbol, "|"}, {Goto, ClosureRet}},
    {{AnyToken}, {Goto, ClosureArgs}},
};

constexpr Row kClosureRetRows[] = {
    {{Symbol, "->"}, {Goto, ClosureReturnType}},
    {{Always}, {Goto, Init}},
};

constexpr Row kConstRows[] = {
    {{Symbol, "|"}, {Goto, ClosureArgs}},
    {{BraceGroup}, {Goto, Postfix}},
};

// Both rows lead to Postfix; the first exists to consume the label.
constexpr Row kContinueRows[] = {
    {{LabelOrLifetime}, {Goto, Postfix}},
    {{Always}, {Goto, Postfix}},
};

// A tuple index is a literal, and `t.0.1` may hold `0.1` as one float literal, which AnyLiteral
// takes in a single step.
constexpr Row kDotRows[] = {
    {{Word, "await"}, {Goto, Postfix}},
    {{PlainName}, {Goto, Method}},
    {{AnyLiteral}, {Goto, Postfix}},
};

// A `<` right after `for` begins a closure's lifetime binder; anything else is the pattern of a
// loop.
constexpr Row kForRows[] = {
    {{Symbol, "<"}, {Goto, Closure}},
    {{Always}, {Goto, Pattern}},
};

// `else if` goes to Init without a Descend, because the chain is still the one construct counted
// at its first `if`. In `if a { } else if b { } else { }` the depth stays 1 until the last block
// ascends to 0.
constexpr Row kIfElseRows[] = {
    {{Word, "if"}, {Goto, Init}},
    {{BraceGroup}, kAscend},
};

// Reached after the block of any counted construct, `match`, `while` and `for` included; without
// an `else` the construct is closed.
constexpr Row kIfThenRows[] = {
    {{Word, "else"}, {Goto, IfElse}},
    {{Always}, kAscend},
};

// Matches with or without a turbofish. The call's parentheses are left to Postfix, so `a.b` and
// `a.b()` share this path.
constexpr Row kMethodRows[] = {
    {{OptionalTurbofish}, {Goto, Postfix}},
};

// `!=` must be tried before `!`, or `a != b` would be read as a macro call. For `vec![1, 2]` the
// `!` leads to Init, which takes the bracket group as an operand.
constexpr Row kPathRows[] = {
    {{Symbol, "!="}, {Goto, Init}},
    {{Symbol, "!"}, {Goto, Init}},
    {{NestedBraceGroup}, {Goto, IfThen}},
    {{Always}, {Goto, Postfix}},
};

// Shared by `let` and `for`: `=` leads to the matched expression, and `in` opens the loop's
// construct, which `for` itself has not counted yet. The path row stays last because it fails
// instead of missing.
constexpr Row kPatternRows[] = {
    {{AnyGroup}, {Goto, Pattern}},
    {{Word, "box"}, {Goto, Pattern}},
    {{Word, "in"}, kDescend},
    {{Word, "mut"}, {Goto, Pattern}},
    {{Word, "ref"}, {Goto, Pattern}},
    {{Word, "_"}, {Goto, Pattern}},
    {{Symbol, "!"}, {Goto, Pattern}},
    {{Symbol, "&"}, {Goto, Pattern}},
    {{Symbol, "..="}, {Goto, Pattern}},
    {{Symbol, ".."}, {Goto, Pattern}},
    {{Symbol, "="}, {Goto, Init}},
    {{Symbol, "@"}, {Goto, Pattern}},
    {{Symbol, "|"}, {Goto, Pattern}},
    {{AnyLiteral}, {Goto, Pattern}},
    {{RequiredPath}, {Goto, Pattern}},
};

// The end of a range is optional. `0..` may stop at the argument's end, and in `for i in 0.. { }`
// the braces are the loop's block; both are tested before Init, which would demand an operand.
constexpr Row kRangeRows[] = {
    {{Symbol, "..="}, {Goto, Init}},
    {{Symbol, ".."}, {Goto, Range}},
    {{Symbol, "."}, {Goto, Dot}},
    {{NestedBraceGroup}, {Goto, IfThen}},
    {{ArgumentEnd}, kStop},
    {{Always}, {Goto, Init}},
};

// Without `const` or `mut` after it, `raw` was an ordinary variable, as in `&raw`, and the operand
// is already complete.
constexpr Row kRawRows[] = {
    {{Word, "const"}, {Goto, Init}},
    {{Word, "mut"}, {Goto, Init}},
    {{Always}, {Goto, Postfix}},
};

constexpr Row kReferenceRows[] = {
    {{Word, "mut"}, {Goto, Init}},
    {{Word, "raw"}, {Goto, Raw}},
    {{Always}, {Goto, Init}},
};

// Unlike BreakValue there is no NestedBraceGroup row, so braces after `return` are its value at
// any depth.
constexpr Row kReturnRows[] = {
    {{ExpressionStart}, {Goto, Init}},
    {{Always}, {Goto, Postfix}},
};

constexpr Row kAfterAttributeHashRows[] = {{{AnyGroup}, {Goto, Init}}};
constexpr Row kAfterLabelRows[] = {{{Symbol, ":"}, {Goto, Init}}};
// The type is read without `+`, so in `x as u32 + 1` the `+` is left for Postfix as a binary
// operator.
constexpr Row kCastTypeRows[] = {{{RequiredType}, {Goto, Postfix}}};
// A closure with a written return type must have a braced body, hence Block and not Init.
constexpr Row kClosureReturnTypeRows[] = {{{RequiredType}, {Goto, Block}}};
// clang-format on

struct Table {
  State state;
  Slice<Row> rows;
};

constexpr Table kTables[] = {
    {Init, kInitRows},
    {Postfix, kPostfixRows},
    {Async, kAsyncRows},
    {Block, kBlockRows},
    {BreakLabel, kBreakLabelRows},
    {BreakValue, kBreakValueRows},
    {Closure, kClosureRows},
    {ClosureArgs, kClosureArgsRows},
    {ClosureRet, kClosureRetRows},
    {Const, kConstRows},
    {Continue, kContinueRows},
    {Dot, kDotRows},
    {For, kForRows},
    {IfElse, kIfElseRows},
    {IfThen, kIfThenRows},
    {Method, kMethodRows},
    {Path, kPathRows},
    {Pattern, kPatternRows},
    {Range, kRangeRows},
    {Raw, kRawRows},
    {Reference, kReferenceRows},
    {Return, kReturnRows},
    {AfterAttributeHash, kAfterAttributeHashRows},
    {AfterLabel, kAfterLabelRows},
    {CastType, kCastTypeRows},
    {ClosureReturnType, kClosureReturnTypeRows},
};

constexpr bool tables_indexed_by_state() {
  // Compared first, so the loop below cannot index past the end of kTables.
  if (sizeof(kTables) / sizeof(kTables[0]) != kStateCount) return false;
  for (size_t i = 0; i < kStateCount; ++i) {
    if (static_cast<size_t>(kTables[i].state) != i) return false;
  }
  return true;
}
static_assert(tables_indexed_by_state(), "kTables lists every state once, in State's order");

// Indexes without a bounds check, relying on the assertion above.
Slice<Row> rows_of(State state) {
  return kTables[static_cast<size_t>(state)].rows;
}

// Longest first, so that `<<=` is not read as `<` followed by more.
constexpr Str kBinaryOperators[] = {
    "+=", "-=", "*=", "/=", "%=", "^=", "&=", "|=", "<<=", ">>=", "&&", "||", "<<", ">>",
    "==", "<=", "!=", ">=", "+",  "-",  "*",  "/",  "%",   "^",   "&",  "|",  "<",  ">",
};

// A prefix operator that can begin an expression, unless it is the start of one of the
// compound operators beside it.
struct OperatorStart {
  Str symbol;
  // Longer operators that rule the symbol out; an empty entry is ignored.
  Str unless[2];
};
constexpr OperatorStart kOperatorStarts[] = {
    {"!", {"!="}}, {"-", {"-=", "->"}}, {"*", {"*="}},        {"|", {"|="}},
    {"&", {"&="}}, {"..", {}},          {"<", {"<=", "<<="}}, {"::", {}},
};

bool is_number(const Token& token) {
  return token.is_literal() && !token.text.empty() && token.text[0] >= '0' && token.text[0] <= '9';
}

// Takes a literal, `true`, `false` or a negative number. The minus matters in patterns such as
// `-1`, since Pattern has no row for `-`. Both tokens are peeked before either is consumed, so
// that a miss leaves the stream untouched.
bool take_literal(ParseStream& input) {
  if (input.next_literal() || input.next_ident("true") || input.next_ident("false")) return true;
  const Token* after_minus = input.peek_nth(1);
  if (!input.peek_punct("-") || !after_minus || !is_number(*after_minus)) return false;
  input.next_punct("-");
  input.next_literal();
  return true;
}

bool take_binary_operator(ParseStream& input) {
  for (Str op : kBinaryOperators) {
    if (input.next_punct(op)) return true;
  }
  return false;
}

// An invisible group is taken whole here, unlike everywhere else in the scanner.
bool take_any_group(ParseStream& input) {
  const Token* next = input.peek_raw();
  return next && next->is_group() && input.next_tree().has_value();
}

bool take_plain_name(ParseStream& input) {
  const Token* next = input.peek();
  if (!next || !next->is_ident()) return false;
  // A raw identifier is a name even when it spells a keyword: `r#type` passes, `type` does not.
  bool reserved = !next->raw() && platform::is_keyword(next->text);
  return !reserved && input.next_ident().has_value();
}

bool starts_with_operator(const ParseStream& input) {
  for (const OperatorStart& start : kOperatorStarts) {
    if (!input.peek_punct(start.symbol)) continue;
    bool longer = false;
    for (Str unless : start.unless)
      longer = longer || (!unless.empty() && input.peek_punct(unless));
    if (!longer) return true;
  }
  return false;
}

bool starts_expression(const ParseStream& input) {
  const Token* next = input.peek();
  if (!next) return false;
  // `as` is excluded because after a bare `return` or `break` it begins a cast, which Postfix
  // reads.
  if (next->is_ident()) return !next->is_ident("as");
  if (next->is_group(Delimiter::Parenthesis) || next->is_group(Delimiter::Bracket) ||
      next->is_group(Delimiter::Brace)) {
    return true;
  }
  // `take_literal` consumes what it matches, so it runs on a fork and the caller's stream stays in
  // place.
  ParseStream literal = input.fork();
  return take_literal(literal) || starts_with_operator(input) || input.peek_lifetime() ||
         input.peek_punct("#");
}

Result<bool> take_path(ParseStream& input) {
  QV_CHECK(platform::parse_outer_attributes(input));
  QV_CHECK(platform::parse_expr_path(input));
  return true;
}

Result<bool> take_turbofish(ParseStream& input) {
  if (input.peek_punct("::")) QV_CHECK(platform::parse_turbofish(input));
  return true;
}

Result<bool> take_type(ParseStream& input) {
  QV_CHECK(platform::parse_type_without_plus(input));
  return true;
}

// Whether `input` holds at the stream; a match consumes what it matched, a miss nothing.
Result<bool> matches(const Condition& input, ParseStream& stream, size_t depth) {
  switch (input.kind) {
    case Word:
      return stream.next_ident(input.text).has_value();
    case Symbol:
      return stream.next_punct(input.text).has_value();
    case AnyToken:
      return stream.next_tree().has_value();
    case BinaryOperator:
      return take_binary_operator(stream);
    case BraceGroup:
      return stream.next_group(Delimiter::Brace).has_value();
    case AnyGroup:
      return take_any_group(stream);
    case PlainName:
      return take_plain_name(stream);
    case LabelOrLifetime:
      return stream.next_lifetime().has_value();
    case AnyLiteral:
      return take_literal(stream);
    case NestedBraceGroup:
      // The depth is tested first, so at depth 0 the group is not consumed and a later row can
      // take it.
      return depth > 0 && stream.next_group(Delimiter::Brace).has_value();
    case RequiredPath:
      return take_path(stream);
    case OptionalTurbofish:
      return take_turbofish(stream);
    case RequiredType:
      return take_type(stream);
    case ExpressionStart:
      return starts_expression(stream);
    case Always:
      return true;
    case ArgumentEnd:
      return stream.is_empty() || stream.peek_punct(",");
  }
  return false;
}

// The first row of `rows` that matches, having consumed its tokens; null when none does.
Result<const Row*> first_match(Slice<Row> rows, ParseStream& input, size_t depth) {
  for (const Row& row : rows) {
    QV_TRY(bool matched, matches(row.input, input, depth));
    if (matched) return &row;
  }
  return static_cast<const Row*>(nullptr);
}

}  // namespace

// Traced on `if a == b { c }, d`: `if` raises the depth to 1, `a` passes through Path to Postfix,
// `==` returns to Init, `b` is a path, the braces lead to IfThen, which ascends to depth 0, and
// the `,` stops the scan. Commas inside groups go unseen, because a group is taken whole.
Status scan_expr(ParseStream& input) {
  State state = Init;
  // Open `if`, `match`, `while` and `for .. in` constructs whose block is still to come. Every
  // Ascend follows a NestedBraceGroup match, which needs it positive, so it never wraps.
  size_t depth = 0;
  // Ends because rows that consume nothing lead on to states whose rows consume a token or stop. A
  // new row that consumes nothing must not lead back to its own state.
  for (;;) {
    QV_TRY(const Row* row, first_match(rows_of(state), input, depth));
    if (!row) return input.error("unsupported expression");
    switch (row->action.kind) {
      case Goto:
        state = row->action.table;
        break;
      case Descend:
        ++depth;
        state = Init;
        break;
      case Ascend:
        --depth;
        state = Postfix;
        break;
      case Stop:
        // An argument that ends while a construct still waits for its block, as in `if a,`, is an
        // error.
        if (depth == 0) return platform::Ok{};
        return Error::at(input.span(), "unsupported expression");
    }
  }
}

}  // namespace quorvex::derive
