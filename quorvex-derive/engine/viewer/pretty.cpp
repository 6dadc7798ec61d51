// The readable layout: one pass over the tokens that decides from the token before where a space,
// a line break or an indent goes.
#include "viewer/pretty.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "platform/text/chars.h"

namespace quorvex::viewer {
namespace {

using platform::Delimiter;
using platform::Token;
using platform::TokenKind;
using platform::TokenStream;

// Keywords after which a following path, group or operator is a separate word; every other
// identifier (`self`, `Self` and `crate` among them) is a name that calls, paths and macro bangs
// attach to.
constexpr std::array<std::string_view, 28> kSpacedKeywords = {
    "as",     "break",  "const",  "continue", "dyn",    "else",  "enum",  "extern", "fn",  "for",
    "if",     "impl",   "in",     "let",      "loop",   "match", "move",  "mut",    "pub", "ref",
    "return", "static", "struct", "trait",    "unsafe", "use",   "where", "while"};

// Two characters that the lexer would read as one operator when written together: lone
// punctuation is kept apart from what follows where it would form one of them.
constexpr std::array<std::string_view, 21> kTwoCharOperators = {
    "::", "->", "=>", "==", "!=", "<=", ">=", "&&", "||", "+=", "-=",
    "*=", "/=", "%=", "^=", "&=", "|=", "<<", ">>", "..", "<-"};

bool forms_operator(char first, char second) {
  const char pair[2] = {first, second};
  return std::find(kTwoCharOperators.begin(), kTwoCharOperators.end(), std::string_view(pair, 2)) !=
         kTwoCharOperators.end();
}

// Brace groups with at most this many records and no statements inside stay on one line.
constexpr uint32_t kInlineBraceRecords = 12;

enum class Last : uint8_t {
  LineStart,
  Name,     // an identifier that is not a spaced keyword
  Keyword,  // a spaced keyword
  Literal,
  Open,          // `(` or `[`
  Close,         // `)`, `]` or `}`
  Glue,          // punctuation the next token attaches to: joint, `.`, `&`, `#`, a macro `!`, `<`
  GenericClose,  // `>` of generics, which a path or call may follow directly
  Punct,         // any other punctuation
};

bool is_spaced_keyword(const Token& token) {
  return !token.raw() && std::find(kSpacedKeywords.begin(), kSpacedKeywords.end(), token.text) !=
                             kSpacedKeywords.end();
}

class PrettyPrinter {
 public:
  explicit PrettyPrinter(const TokenStream& tokens) : tokens_(tokens) {}

  std::string print() {
    for (size_t index = 0; index < tokens_.size(); ++index) {
      close_groups_ending_at(index);
      print_token(index);
    }
    close_groups_ending_at(SIZE_MAX);
    while (!out_.empty() && out_.back() == '\n') out_.pop_back();
    if (!out_.empty()) out_ += '\n';
    return std::move(out_);
  }

 private:
  struct OpenGroup {
    size_t end;
    char close;  // '\0' for an invisible group.
    bool block;  // Contents on lines of their own.
    bool attribute;
    bool empty;
  };

  void print_token(size_t index) {
    const Token& token = tokens_[index];
    if (!token.is_punct()) last_joint_ = false;
    switch (token.kind) {
      case TokenKind::Ident:
        write(platform::concat(token.raw() ? "r#" : "", token.text), space_before_word());
        last_ = is_spaced_keyword(token) ? Last::Keyword : Last::Name;
        break;
      case TokenKind::Literal:
        write(token.text, space_before_word());
        last_ = Last::Literal;
        break;
      case TokenKind::Punct:
        print_punct(index);
        break;
      case TokenKind::Group:
        open_group(index);
        break;
    }
  }

  bool space_before_word() const { return last_ != Last::Glue && last_ != Last::Open; }

  void print_punct(size_t index) {
    const Token& token = tokens_[index];
    char c = token.text.empty() ? '\0' : token.text[0];
    bool after_joint = last_joint_;
    last_joint_ = token.is_joint();
    separate_operator_ = !after_joint && forms_operator(last_lone_punct_, c);
    if (after_joint) {
      write_joined(token.text);
      // The second colon of `::` leads into a path; `->` and `=>` are spaced like operators.
      last_ = token.is_joint() || c == ':' ? Last::Glue : Last::Punct;
      return;
    }
    switch (c) {
      case ';':
        write_joined(token.text);
        end_line();
        return;
      case ',':
        write_joined(token.text);
        if (in_block()) end_line();
        last_ = Last::Punct;
        return;
      case '.':
        // A method call or field attaches; `{ .. }` and `= ..` are spaced.
        write(token.text, last_ == Last::Punct || last_ == Last::Keyword);
        last_ = Last::Glue;
        return;
      case '?':
        write_joined(token.text);
        last_ = Last::Punct;
        return;
      case ':':
        print_colon(token);
        return;
      case '<':
        write(token.text, last_ != Last::Name && last_ != Last::Keyword && space_before_word());
        angles_after_keyword_.push_back(last_ == Last::Keyword);
        last_ = Last::Glue;
        return;
      case '>':
        write_joined(token.text);
        last_ = close_angle();
        return;
      case '!':
        write(token.text, last_ != Last::Name && space_before_word());
        last_ = last_ == Last::Name ? Last::Glue : Last::Punct;
        return;
      default:
        write(token.text, space_before_word());
        last_ = (c == '&' || c == '#' || token.is_joint()) ? Last::Glue : Last::Punct;
    }
  }

  // The generics of `impl<..>` and `for<..>` end a header word: a path after them is a new one.
  Last close_angle() {
    bool after_keyword = !angles_after_keyword_.empty() && angles_after_keyword_.back();
    if (!angles_after_keyword_.empty()) angles_after_keyword_.pop_back();
    return after_keyword ? Last::Punct : Last::GenericClose;
  }

  // `::` after a name or generics continues a path; a lone `:` annotates a type.
  void print_colon(const Token& token) {
    if (token.is_joint()) {
      bool continues_path = last_ == Last::Name || last_ == Last::GenericClose;
      write(token.text, !continues_path && space_before_word());
      last_ = Last::Glue;
      return;
    }
    write_joined(token.text);
    last_ = Last::Punct;
  }

  void open_group(size_t index) {
    const Token& token = tokens_[index];
    const platform::DelimiterSpelling* spelling = platform::spelling_of(token.delimiter());
    bool attribute = token.delimiter() == Delimiter::Bracket && last_was_hash_;
    OpenGroup group{tokens_.tree_end(index), spelling ? spelling->close : '\0', false, attribute,
                    token.size == 1};
    last_joint_ = false;
    if (!spelling) {
      open_.push_back(group);
      return;
    }
    if (token.delimiter() == Delimiter::Brace) {
      group.block = is_block(index);
      write("{", last_ != Last::Open && last_ != Last::LineStart);
      last_ = Last::Punct;  // An inline brace group is spaced inside: `Self { source }`.
      if (group.block) {
        ++depth_;
        end_line();
      }
      open_.push_back(group);
      return;
    } else {
      bool attached = last_ == Last::Name || last_ == Last::Glue || last_ == Last::GenericClose ||
                      last_ == Last::Open;
      write(platform::Str(&spelling->open, 1), !attached && last_ != Last::LineStart);
    }
    last_ = Last::Open;
    open_.push_back(group);
  }

  // A brace group that holds a statement, an item or a nested block, or is too long for one line.
  bool is_block(size_t index) const {
    const Token& group = tokens_[index];
    if (group.size > kInlineBraceRecords) return true;
    for (size_t i = index + 1; i < tokens_.tree_end(index); ++i) {
      const Token& inner = tokens_[i];
      if (inner.is_punct(';') || inner.is_punct('#') || inner.is_group(Delimiter::Brace))
        return true;
    }
    return false;
  }

  void close_groups_ending_at(size_t index) {
    while (!open_.empty() && open_.back().end <= index) {
      OpenGroup group = open_.back();
      open_.pop_back();
      close_group(group);
    }
  }

  void close_group(const OpenGroup& group) {
    last_joint_ = false;
    if (group.close == '\0') return;
    if (group.block) {
      --depth_;
      end_line();
    }
    write(platform::Str(&group.close, 1), group.close == '}' && !group.block && !group.empty);
    last_ = Last::Close;
    bool ends_line =
        group.attribute || group.block || (group.close == '}' && item_follows(group.end));
    if (!ends_line || !(open_.empty() || in_block())) return;
    end_line();
    if (group.close == '}' && open_.empty()) out_ += '\n';
  }

  // Whether the token at `index` starts an item or statement of its own, so that a one-line body
  // such as `impl A for B {}` before it ends its line.
  bool item_follows(size_t index) const {
    if (index >= tokens_.size()) return true;
    const Token& next = tokens_[index];
    return next.is_punct('#') || (next.is_ident() && !next.is_ident("else"));
  }

  bool in_block() const { return open_.empty() ? false : open_.back().block; }

  // `text` against what comes before it, with no space.
  void write_joined(platform::Str text) { write(text, /*space=*/false); }

  void write(platform::Str text, bool space) {
    if (line_pending_) {
      if (!out_.empty()) out_ += '\n';
      out_.append(4 * depth_, ' ');
      line_pending_ = false;
    } else if ((space || separate_operator_) && !out_.empty()) {
      out_ += ' ';
    }
    out_.append(text.data(), text.size());
    last_was_hash_ = text == "#";
    separate_operator_ = false;
    last_lone_punct_ = text.size() == 1 && !last_joint_ ? text[0] : '\0';
  }

  void end_line() {
    line_pending_ = true;
    last_ = Last::LineStart;
  }

  const TokenStream& tokens_;
  std::string out_;
  std::vector<OpenGroup> open_;
  size_t depth_ = 0;
  Last last_ = Last::LineStart;
  bool last_joint_ = false;
  std::vector<bool> angles_after_keyword_;
  bool last_was_hash_ = false;
  // The lone punctuation character just written, if the last thing written was one.
  char last_lone_punct_ = '\0';
  bool separate_operator_ = false;
  bool line_pending_ = false;
};

}  // namespace

std::string pretty_print(const TokenStream& tokens) {
  return PrettyPrinter(tokens).print();
}

}  // namespace quorvex::viewer
