//! Colour as cargo gives it: `--color auto|always|never`, then `CARGO_TERM_COLOR`, and with
//! `auto` only on a terminal, and never under `NO_COLOR` or `TERM=dumb`. The generated code is
//! highlighted as Rust: keywords, strings and characters, comments (the item headers among them)
//! and the derive's own impl headers each in a colour of their own.

#[derive(Clone, Copy, Debug, Default, PartialEq)]
pub enum ColorChoice {
    #[default]
    Auto,
    Always,
    Never,
}

impl ColorChoice {
    pub fn parse(word: &str) -> Result<ColorChoice, String> {
        match word {
            "auto" => Ok(ColorChoice::Auto),
            "always" => Ok(ColorChoice::Always),
            "never" => Ok(ColorChoice::Never),
            _ => Err(format!("--color {word}: expected auto, always or never")),
        }
    }

    /// Whether a stream gets colour: the option given, else `CARGO_TERM_COLOR` (read through
    /// `var`), and with `auto`, a terminal without `NO_COLOR` or `TERM=dumb`.
    pub fn enabled(self, terminal: bool, var: impl Fn(&str) -> Option<String>) -> bool {
        let choice = match self {
            ColorChoice::Auto => var("CARGO_TERM_COLOR")
                .and_then(|word| ColorChoice::parse(&word).ok())
                .unwrap_or(ColorChoice::Auto),
            chosen => chosen,
        };
        match choice {
            ColorChoice::Always => true,
            ColorChoice::Never => false,
            ColorChoice::Auto => {
                terminal
                    && var("NO_COLOR").map_or(true, |value| value.is_empty())
                    && var("TERM").map_or(true, |term| term != "dumb")
            }
        }
    }
}

pub const RESET: &str = "\x1b[0m";
pub const KEYWORD: &str = "\x1b[35m";
pub const STRING: &str = "\x1b[32m";
pub const COMMENT: &str = "\x1b[2m";
pub const IMPL_HEADER: &str = "\x1b[1;33m";
pub const ERROR: &str = "\x1b[1;31m";
pub const WARNING: &str = "\x1b[1;33m";

const KEYWORDS: &[&str] = &[
    "as", "async", "await", "break", "const", "continue", "crate", "dyn", "else", "enum", "extern",
    "false", "fn", "for", "if", "impl", "in", "let", "loop", "match", "mod", "move", "mut", "pub",
    "ref", "return", "self", "Self", "static", "struct", "super", "trait", "true", "type", "union",
    "unsafe", "use", "where", "while",
];

pub fn is_keyword(word: &str) -> bool {
    KEYWORDS.contains(&word)
}

/// `code` with escape sequences around what is told apart.
pub fn highlight(code: &str) -> String {
    let chars: Vec<char> = code.chars().collect();
    let mut out = String::with_capacity(code.len() * 2);
    let mut i = 0;
    // The last character that was not blank, to tell an impl header (at an item's start) from
    // `impl` in a type.
    let mut last = '\n';
    while i < chars.len() {
        let c = chars[i];
        let (end, style) = if c == '/' && chars.get(i + 1) == Some(&'/') {
            (line_end(&chars, i), COMMENT)
        } else if c == '/' && chars.get(i + 1) == Some(&'*') {
            (block_comment_end(&chars, i), COMMENT)
        } else if let Some(end) = string_end(&chars, i) {
            (end, STRING)
        } else if c == '\'' {
            // A lifetime, `'static` included: no keyword.
            (word_end(&chars, i + 1), "")
        } else if c.is_alphabetic() || c == '_' {
            let end = word_end(&chars, i);
            let word: String = chars[i..end].iter().collect();
            if word == "impl" && "\n;}]{".contains(last) {
                (header_end(&chars, end), IMPL_HEADER)
            } else if is_keyword(&word) && !raw_before(&chars, i) {
                (end, KEYWORD)
            } else {
                (end, "")
            }
        } else {
            (i + 1, "")
        };
        let text: String = chars[i..end].iter().collect();
        if style.is_empty() {
            out.push_str(&text);
        } else {
            // Each line on its own, so that a pager that cuts lines keeps the colours right.
            for (n, line) in text.split('\n').enumerate() {
                if n > 0 {
                    out.push('\n');
                }
                if !line.is_empty() {
                    out.push_str(style);
                    out.push_str(line);
                    out.push_str(RESET);
                }
            }
        }
        if let Some(&seen) = chars[i..end].iter().rev().find(|c| !c.is_whitespace()) {
            last = seen;
        } else if text.contains('\n') {
            last = '\n';
        }
        i = end;
    }
    out
}

/// `error:` and `warning:` at a line's start in colour, as the compiler shows them.
pub fn highlight_messages(text: &str) -> String {
    let mut out = String::with_capacity(text.len());
    for line in text.split_inclusive('\n') {
        let (rest, word, style) = match line {
            _ if line.starts_with("error:") => (&line[6..], "error:", ERROR),
            _ if line.contains(": warning:") => {
                let at = line.find(": warning:").unwrap_or(0) + 2;
                out.push_str(&line[..at]);
                (&line[at + 8..], "warning:", WARNING)
            }
            _ => {
                out.push_str(line);
                continue;
            }
        };
        out.push_str(style);
        out.push_str(word);
        out.push_str(RESET);
        out.push_str(rest);
    }
    out
}

fn line_end(chars: &[char], i: usize) -> usize {
    chars[i..]
        .iter()
        .position(|&c| c == '\n')
        .map_or(chars.len(), |n| i + n)
}

fn block_comment_end(chars: &[char], mut i: usize) -> usize {
    let mut depth = 0;
    while i < chars.len() {
        if chars[i] == '/' && chars.get(i + 1) == Some(&'*') {
            depth += 1;
            i += 2;
        } else if chars[i] == '*' && chars.get(i + 1) == Some(&'/') {
            depth -= 1;
            i += 2;
            if depth == 0 {
                return i;
            }
        } else {
            i += 1;
        }
    }
    chars.len()
}

fn word_end(chars: &[char], i: usize) -> usize {
    chars[i..]
        .iter()
        .position(|&c| !(c.is_alphanumeric() || c == '_'))
        .map_or(chars.len(), |n| i + n)
}

/// `r#` before the word: a raw identifier, not a keyword.
fn raw_before(chars: &[char], i: usize) -> bool {
    i >= 2 && chars[i - 1] == '#' && chars[i - 2] == 'r'
}

/// An impl header runs to the brace that opens its body.
fn header_end(chars: &[char], i: usize) -> usize {
    chars[i..]
        .iter()
        .position(|&c| c == '{' || c == ';')
        .map_or(chars.len(), |n| i + n)
}

/// One past the string, byte string, raw string or character literal at `i`, if one starts there
/// (a lifetime is no literal).
fn string_end(chars: &[char], i: usize) -> Option<usize> {
    let mut at = i;
    if chars[at] == 'b' || chars[at] == 'c' {
        at += 1;
    }
    if chars.get(at) == Some(&'r') {
        let hashes = chars[at + 1..].iter().take_while(|&&c| c == '#').count();
        if chars.get(at + 1 + hashes) != Some(&'"') || (at == i && i > 0 && is_word(chars[i - 1])) {
            return None;
        }
        let mut j = at + 2 + hashes;
        while j < chars.len() {
            let closes = chars[j] == '"'
                && chars[j + 1..].len() >= hashes
                && chars[j + 1..].iter().take(hashes).all(|&c| c == '#');
            if closes {
                return Some(j + 1 + hashes);
            }
            j += 1;
        }
        return Some(chars.len());
    }
    let quote = *chars.get(at)?;
    if quote != '"' && quote != '\'' || (at > i && i > 0 && is_word(chars[i - 1])) {
        return None;
    }
    if quote == '\'' {
        let is_char = chars.get(at + 1) == Some(&'\\') || chars.get(at + 2) == Some(&'\'');
        if !is_char {
            return None;
        }
    }
    let mut j = at + 1;
    while j < chars.len() && chars[j] != quote {
        j += if chars[j] == '\\' { 2 } else { 1 };
    }
    Some((j + 1).min(chars.len()))
}

fn is_word(c: char) -> bool {
    c.is_alphanumeric() || c == '_'
}

#[cfg(test)]
mod tests {
    use super::*;

    fn env<'a>(vars: &'a [(&'a str, &'a str)]) -> impl Fn(&str) -> Option<String> + 'a {
        move |name| {
            vars.iter()
                .find(|(n, _)| *n == name)
                .map(|(_, v)| v.to_string())
        }
    }

    #[test]
    fn chooses_colour_as_cargo_does() {
        use ColorChoice::*;
        type Case<'a> = (ColorChoice, bool, &'a [(&'a str, &'a str)], bool);
        let cases: &[Case] = &[
            (Auto, true, &[], true),
            (Auto, false, &[], false),
            (Auto, true, &[("NO_COLOR", "1")], false),
            (Auto, true, &[("NO_COLOR", "")], true),
            (Auto, true, &[("TERM", "dumb")], false),
            (Auto, false, &[("CARGO_TERM_COLOR", "always")], true),
            (Auto, true, &[("CARGO_TERM_COLOR", "never")], false),
            (Always, false, &[("NO_COLOR", "1")], true),
            (Never, true, &[("CARGO_TERM_COLOR", "always")], false),
        ];
        for (choice, terminal, vars, expected) in cases {
            assert_eq!(
                choice.enabled(*terminal, env(vars)),
                *expected,
                "{choice:?} terminal={terminal} {vars:?}"
            );
        }
    }

    #[test]
    fn tells_keywords_strings_comments_and_impl_headers_apart() {
        let code = "// A (f.rs:1:8)\n#[automatically_derived]\nimpl<'a> ::core::fmt::Display for A<'a> {\n    fn fmt(&self) -> R { f.write_str(\"a \\\" {}\") /* x */ }\n}\nstruct B<T: impl_trait + 'static>(r#match, 'c', b'\\n');\n";
        let expected = "\x1b[2m// A (f.rs:1:8)\x1b[0m\n#[automatically_derived]\n\x1b[1;33mimpl<'a> ::core::fmt::Display for A<'a> \x1b[0m{\n    \x1b[35mfn\x1b[0m fmt(&\x1b[35mself\x1b[0m) -> R { f.write_str(\x1b[32m\"a \\\" {}\"\x1b[0m) \x1b[2m/* x */\x1b[0m }\n}\n\x1b[35mstruct\x1b[0m B<T: impl_trait + 'static>(r#match, \x1b[32m'c'\x1b[0m, \x1b[32mb'\\n'\x1b[0m);\n";
        assert_eq!(highlight(code), expected);
        let strip = |s: &str| {
            let mut out = String::new();
            let mut in_escape = false;
            for c in s.chars() {
                match (in_escape, c) {
                    (false, '\x1b') => in_escape = true,
                    (true, 'm') => in_escape = false,
                    (false, c) => out.push(c),
                    _ => {}
                }
            }
            out
        };
        assert_eq!(strip(&highlight(code)), code);
    }

    #[test]
    fn colours_the_words_of_messages() {
        assert_eq!(
            highlight_messages("error: bad\n --> f.rs:1:1\nf.rs:2:3: warning: not shown\n"),
            "\x1b[1;31merror:\x1b[0m bad\n --> f.rs:1:1\nf.rs:2:3: \x1b[1;33mwarning:\x1b[0m not shown\n"
        );
    }
}
