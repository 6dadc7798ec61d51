//! The engine's wire answer (engine/platform/wire.h) read into plain, validated data.
//!
//! Nothing here touches the compiler's API, which cannot be used outside a macro invocation: the
//! answer is checked whole before a single token is built, so that a faulty answer becomes one
//! error message instead of a panic half-way through building.

/// One answer record. Indices and span ids are checked against the input they refer to.
#[derive(Debug, PartialEq)]
pub(crate) enum Op<'a> {
    Ident {
        span: usize,
        text: &'a str,
        raw: bool,
    },
    Punct {
        span: usize,
        ch: char,
        joint: bool,
    },
    Literal {
        span: usize,
        spelling: &'a str,
    },
    Open {
        delimiter: Delimiter,
        span: usize,
    },
    Close,
    Copy {
        index: usize,
    },
}

#[derive(Clone, Copy, Debug, PartialEq)]
pub(crate) enum Delimiter {
    Parenthesis,
    Bracket,
    Brace,
    None,
}

const TRUNCATED: &str = "its answer ends inside a record";

/// The characters the compiler accepts as one punctuation token.
const PUNCTUATION: &str = "!#$%&'*+,-./:;<=>?@^|~";

/// Keywords that name path roots; the compiler refuses them as raw identifiers, as it does `_`.
const NEVER_RAW: [&str; 5] = ["_", "crate", "self", "super", "Self"];

/// Set on a span id that is located at the span in the low bits but resolves names at the call
/// site: the engine places template tokens at a user's attribute this way, so that they still see
/// the generated code's `self` and bindings when the attribute came from another macro.
pub(crate) const RESOLVED_AT_CALL_SITE: usize = 0x8000_0000;

/// Reads the answer for an input of `trees` token trees and `spans` spans.
pub(crate) fn parse(bytes: &[u8], trees: usize, spans: usize) -> Result<Vec<Op<'_>>, String> {
    let body = bytes
        .strip_prefix(b"QVX1")
        .ok_or("its answer has no header")?;
    let mut reader = Reader {
        bytes: body,
        at: 0,
        trees,
        spans,
    };
    // Records take at least two bytes each, except a close.
    let mut ops = Vec::with_capacity(body.len() / 2);
    let mut depth = 0usize;
    while reader.at < reader.bytes.len() {
        let op = reader.record()?;
        match op {
            Op::Open { .. } => depth += 1,
            Op::Close => {
                depth = depth
                    .checked_sub(1)
                    .ok_or("its answer closes a group it never opened")?
            }
            _ => {}
        }
        ops.push(op);
    }
    if depth != 0 {
        return Err("its answer leaves a group open".into());
    }
    Ok(ops)
}

/// Reads by position rather than by re-slicing: the bridge runs unoptimised in the user's debug
/// profile, where every slice split pays for checked pointer arithmetic, once per field.
struct Reader<'a> {
    bytes: &'a [u8],
    at: usize,
    trees: usize,
    spans: usize,
}

impl<'a> Reader<'a> {
    fn record(&mut self) -> Result<Op<'a>, String> {
        match self.u8()? {
            1 => self.ident(),
            2 => self.punct(),
            3 => {
                let span = self.span()?;
                let spelling = self.text()?;
                check_literal(spelling)?;
                Ok(Op::Literal { span, spelling })
            }
            4 => {
                let delimiter = self.delimiter()?;
                let span = self.span()?;
                Ok(Op::Open { delimiter, span })
            }
            5 => Ok(Op::Close),
            6 => {
                let index = self.u32()? as usize;
                if index >= self.trees {
                    return Err(format!("its answer copies token {index} of {}", self.trees));
                }
                Ok(Op::Copy { index })
            }
            tag => Err(format!(
                "its answer has a record with the unknown tag {tag}"
            )),
        }
    }

    fn ident(&mut self) -> Result<Op<'a>, String> {
        let span = self.span()?;
        let raw = self.flag("raw")?;
        let text = self.text()?;
        check_ident(text, raw)?;
        Ok(Op::Ident { span, text, raw })
    }

    fn punct(&mut self) -> Result<Op<'a>, String> {
        let span = self.span()?;
        let ch = char::from(self.u8()?);
        if !PUNCTUATION.contains(ch) {
            return Err(format!("its answer has the punctuation character {ch:?}"));
        }
        let joint = self.flag("spacing")?;
        Ok(Op::Punct { span, ch, joint })
    }

    fn delimiter(&mut self) -> Result<Delimiter, String> {
        match self.u8()? {
            0 => Ok(Delimiter::Parenthesis),
            1 => Ok(Delimiter::Bracket),
            2 => Ok(Delimiter::Brace),
            3 => Ok(Delimiter::None),
            code => Err(format!("its answer has the unknown delimiter {code}")),
        }
    }

    /// A span id as the engine wrote it, the flag of `RESOLVED_AT_CALL_SITE` included.
    fn span(&mut self) -> Result<usize, String> {
        let span = self.u32()? as usize;
        let location = span & !RESOLVED_AT_CALL_SITE;
        if location >= self.spans {
            return Err(format!("its answer names span {location} of {}", self.spans));
        }
        Ok(span)
    }

    fn flag(&mut self, what: &str) -> Result<bool, String> {
        match self.u8()? {
            0 => Ok(false),
            1 => Ok(true),
            value => Err(format!("its answer has the {what} flag {value}")),
        }
    }

    fn text(&mut self) -> Result<&'a str, String> {
        let length = self.u32()? as usize;
        let bytes = self.take(length)?;
        std::str::from_utf8(bytes).map_err(|_| "its answer has a text that is not UTF-8".into())
    }

    fn u8(&mut self) -> Result<u8, String> {
        let Some(&byte) = self.bytes.get(self.at) else {
            return Err(TRUNCATED.into());
        };
        self.at += 1;
        Ok(byte)
    }

    fn u32(&mut self) -> Result<u32, String> {
        let bytes = self.take(4)?;
        Ok(u32::from_le_bytes([bytes[0], bytes[1], bytes[2], bytes[3]]))
    }

    fn take(&mut self, n: usize) -> Result<&'a [u8], String> {
        if self.bytes.len() - self.at < n {
            return Err(TRUNCATED.into());
        }
        let taken = &self.bytes[self.at..self.at + n];
        self.at += n;
        Ok(taken)
    }
}

/// Refuses what the compiler's identifier constructors would panic on. Beyond ASCII the exact
/// rule (Unicode XID, after NFC) is the compiler's: this admits letters, digits and `_` only, and
/// the rest is left to the compiler's own parse of the text, which fails without panicking.
/// `$crate` is accepted too, as the constructor does: an engine that rebuilds a path from a
/// macro_rules expansion hands it back with the span that gives it its meaning.
fn check_ident(text: &str, raw: bool) -> Result<(), String> {
    if text == "$crate" && !raw {
        return Ok(());
    }
    let mut chars = text.chars();
    let starts_well = chars.next().is_some_and(|c| c == '_' || c.is_alphabetic());
    if !starts_well || !chars.all(|c| c == '_' || c.is_alphanumeric()) {
        return Err(format!("its answer has the identifier {text:?}"));
    }
    if raw && NEVER_RAW.contains(&text) {
        return Err(format!("its answer has the raw identifier r#{text}"));
    }
    Ok(())
}

/// Refuses a spelling that is not one whole literal token. The compiler's literal parser stops
/// the compilation on an unterminated quote instead of returning its error, so the shape is
/// checked here; what lies inside the quotes (escapes, number digits) is left to the compiler,
/// which reports a bad one as an ordinary error at the literal.
fn check_literal(spelling: &str) -> Result<(), String> {
    if is_number(spelling.strip_prefix('-').unwrap_or(spelling)) || is_quoted(spelling) {
        return Ok(());
    }
    Err(format!("its answer has the literal {spelling:?}"))
}

/// A digit, then digits, letters, `_` and `.`, with a sign only right after an exponent's `e`.
fn is_number(text: &str) -> bool {
    let bytes = text.as_bytes();
    bytes.first().is_some_and(u8::is_ascii_digit)
        && bytes.iter().enumerate().all(|(i, &b)| {
            b.is_ascii_alphanumeric()
                || b == b'_'
                || b == b'.'
                || ((b == b'+' || b == b'-') && matches!(bytes[i - 1], b'e' | b'E'))
        })
}

/// A string, raw string, character or byte literal, prefixed or not, with an optional suffix.
fn is_quoted(text: &str) -> bool {
    let (raw, rest) = match text {
        _ if text.starts_with("br") || text.starts_with("cr") => (true, &text[2..]),
        _ if text.starts_with('r') => (true, &text[1..]),
        _ if text.starts_with('b') || text.starts_with('c') => (false, &text[1..]),
        _ => (false, text),
    };
    let suffix = if raw {
        after_raw_string(rest)
    } else {
        after_quoted(rest)
    };
    suffix.is_some_and(|suffix| suffix.is_empty() || is_suffix(suffix))
}

/// `#`*n `"` ... `"` `#`*n: what follows, when the first matching terminator is there.
fn after_raw_string(text: &str) -> Option<&str> {
    let hashes = text.len() - text.trim_start_matches('#').len();
    let body = text[hashes..].strip_prefix('"')?;
    let terminator = format!("\"{}", "#".repeat(hashes));
    let end = body.find(&terminator)?;
    Some(&body[end + terminator.len()..])
}

/// `"` ... `"` or `'` ... `'` with backslash escapes: what follows the closing quote.
fn after_quoted(text: &str) -> Option<&str> {
    let quote = text.chars().next().filter(|c| *c == '"' || *c == '\'')?;
    let mut chars = text[1..].char_indices();
    let mut empty = true;
    while let Some((i, c)) = chars.next() {
        match c {
            '\\' => {
                chars.next()?;
            }
            // An empty character literal is a lexer error too.
            _ if c == quote => return (quote == '"' || !empty).then(|| &text[i + 2..]),
            _ => {}
        }
        empty = false;
    }
    None
}

fn is_suffix(text: &str) -> bool {
    let bytes = text.as_bytes();
    (bytes[0].is_ascii_alphabetic() || bytes[0] == b'_')
        && bytes
            .iter()
            .all(|b| b.is_ascii_alphanumeric() || *b == b'_')
}

#[cfg(test)]
mod tests {
    use super::*;

    /// An answer written record by record.
    #[derive(Clone)]
    struct Answer(Vec<u8>);

    impl Answer {
        fn new() -> Self {
            Answer(b"QVX1".to_vec())
        }
        fn u8(mut self, value: u8) -> Self {
            self.0.push(value);
            self
        }
        fn u32(mut self, value: u32) -> Self {
            self.0.extend_from_slice(&value.to_le_bytes());
            self
        }
        fn text(self, text: &[u8]) -> Self {
            let mut this = self.u32(text.len() as u32);
            this.0.extend_from_slice(text);
            this
        }
        fn ident(self, text: &str, raw: bool) -> Self {
            self.u8(1).u32(0).u8(u8::from(raw)).text(text.as_bytes())
        }
        fn punct(self, ch: u8) -> Self {
            self.u8(2).u32(0).u8(ch).u8(0)
        }
        fn open(self) -> Self {
            self.u8(4).u8(2).u32(0)
        }
        fn close(self) -> Self {
            self.u8(5)
        }
        fn cut(mut self, n: usize) -> Self {
            self.0.truncate(self.0.len() - n);
            self
        }
    }

    // The input these answers refer to: 3 token trees, 4 spans.
    fn read(answer: &Answer) -> Result<Vec<Op<'_>>, String> {
        parse(&answer.0, 3, 4)
    }

    #[test]
    fn reads_every_record_kind() {
        let answer = Answer::new()
            .ident("x", true)
            .u8(2)
            .u32(3)
            .u8(b':')
            .u8(1)
            .u8(3)
            .u32(2)
            .text(b"\"a\\n\"")
            .u8(4)
            .u8(3)
            .u32(1)
            .u8(6)
            .u32(2)
            .close()
            .ident("gr\u{f6}\u{df}e", false);
        assert_eq!(
            read(&answer),
            Ok(vec![
                Op::Ident {
                    span: 0,
                    text: "x",
                    raw: true
                },
                Op::Punct {
                    span: 3,
                    ch: ':',
                    joint: true
                },
                Op::Literal {
                    span: 2,
                    spelling: "\"a\\n\""
                },
                Op::Open {
                    delimiter: Delimiter::None,
                    span: 1
                },
                Op::Copy { index: 2 },
                Op::Close,
                Op::Ident {
                    span: 0,
                    text: "gr\u{f6}\u{df}e",
                    raw: false
                },
            ])
        );
        assert_eq!(read(&Answer::new()), Ok(vec![]));
    }

    #[test]
    fn refuses_corrupted_answers() {
        let whole_ident = Answer::new().ident("ab", false);
        let cases: Vec<(&str, Answer, &str)> = vec![
            ("no header", Answer(b"QVX".to_vec()), "no header"),
            ("other header", Answer(b"QVX2".to_vec()), "no header"),
            ("tag 0", Answer::new().u8(0), "unknown tag 0"),
            ("tag 7", Answer::new().u8(7), "unknown tag 7"),
            (
                "ident cut in its span",
                whole_ident.clone().cut(8),
                "ends inside a record",
            ),
            (
                "ident cut in its text",
                whole_ident.clone().cut(1),
                "ends inside a record",
            ),
            (
                "text longer than the answer",
                Answer::new().u8(3).u32(0).u32(u32::MAX),
                "ends inside",
            ),
            (
                "copy cut",
                Answer::new().u8(6).u8(0),
                "ends inside a record",
            ),
            (
                "group open cut",
                Answer::new().u8(4).u8(0).u8(0),
                "ends inside a record",
            ),
            (
                "span id past the input",
                Answer::new().u8(3).u32(4).text(b"1"),
                "names span 4 of 4",
            ),
            (
                "span id huge",
                Answer::new().u8(1).u32(u32::MAX).u8(0).text(b"a"),
                "names span",
            ),
            (
                "copy index past the input",
                Answer::new().u8(6).u32(3),
                "copies token 3 of 3",
            ),
            ("close first", Answer::new().close(), "never opened"),
            (
                "close twice",
                Answer::new().open().close().close(),
                "never opened",
            ),
            (
                "never closed",
                Answer::new().open().open().close(),
                "leaves a group open",
            ),
            (
                "delimiter 4",
                Answer::new().u8(4).u8(4).u32(0),
                "unknown delimiter 4",
            ),
            (
                "raw flag 2",
                Answer::new().u8(1).u32(0).u8(2).text(b"a"),
                "raw flag 2",
            ),
            (
                "spacing flag 2",
                Answer::new().u8(2).u32(0).u8(b'+').u8(2),
                "spacing flag 2",
            ),
            (
                "letter as punct",
                Answer::new().punct(b'a'),
                "punctuation character 'a'",
            ),
            (
                "underscore as punct",
                Answer::new().punct(b'_'),
                "punctuation character '_'",
            ),
            (
                "nul as punct",
                Answer::new().punct(0),
                "punctuation character",
            ),
            (
                "delimiter as punct",
                Answer::new().punct(b'('),
                "punctuation character '('",
            ),
            (
                "non-ASCII punct",
                Answer::new().punct(0xE9),
                "punctuation character",
            ),
            (
                "empty ident",
                Answer::new().ident("", false),
                "identifier \"\"",
            ),
            (
                "ident with a digit first",
                Answer::new().ident("1a", false),
                "identifier \"1a\"",
            ),
            (
                "ident with a space",
                Answer::new().ident("a b", false),
                "identifier \"a b\"",
            ),
            (
                "ident with r#",
                Answer::new().ident("r#a", false),
                "identifier \"r#a\"",
            ),
            (
                "raw $crate",
                Answer::new().ident("$crate", true),
                "identifier \"$crate\"",
            ),
            (
                "$ without crate",
                Answer::new().ident("$self", false),
                "identifier \"$self\"",
            ),
            (
                "ident with a symbol",
                Answer::new().ident("a\u{2192}", false),
                "identifier",
            ),
            (
                "raw self",
                Answer::new().ident("self", true),
                "raw identifier r#self",
            ),
            (
                "raw Self",
                Answer::new().ident("Self", true),
                "raw identifier r#Self",
            ),
            (
                "raw super",
                Answer::new().ident("super", true),
                "raw identifier r#super",
            ),
            (
                "raw crate",
                Answer::new().ident("crate", true),
                "raw identifier r#crate",
            ),
            (
                "raw underscore",
                Answer::new().ident("_", true),
                "raw identifier r#_",
            ),
            (
                "text not UTF-8",
                Answer::new().u8(3).u32(0).text(b"\"\xff\""),
                "not UTF-8",
            ),
            (
                "text cut inside a character",
                Answer::new().u8(1).u32(0).u8(0).text(b"a\xc3"),
                "not UTF-8",
            ),
        ];
        for (name, answer, expected) in cases {
            match read(&answer) {
                Ok(ops) => panic!("{name}: accepted as {ops:?}"),
                Err(message) => assert!(message.contains(expected), "{name}: {message}"),
            }
        }
    }

    #[test]
    fn checks_the_shape_of_literals() {
        let literal = |spelling: &str| {
            read(&Answer::new().u8(3).u32(0).text(spelling.as_bytes())).map(|_| ())
        };
        for good in [
            "0",
            "1u8",
            "-1i32",
            "1_000",
            "0x1F",
            "1.5e3",
            "1e-3f64",
            "2.",
            "\"\"",
            "\"a\\\"b\"",
            "\"\\\\\"",
            "\"x\"suffix",
            "'c'",
            "'\\''",
            "b'x'",
            "b\"by\"",
            "c\"cs\"",
            "r\"x\"",
            "r#\"a \"b\" c\"#",
            "br##\"#\"#\"##",
            "cr\"x\"",
            "\"\u{65e5}\"",
            "'\u{e9}'",
        ] {
            assert_eq!(literal(good), Ok(()), "{good}");
        }
        for bad in [
            "\"oops",
            "\"a\\\"",
            "'",
            "''",
            "'a",
            "r#\"x\"",
            "r#\"x\"##",
            "r\"x",
            "b'x",
            "1 2",
            "-",
            "--1",
            "1+2",
            "a",
            "x\"s\"",
            "\"a\" b",
            "\"a\"1",
            "r##\"x\"#",
            "\"a\"\"b\"",
        ] {
            assert!(literal(bad).is_err(), "{bad} accepted");
        }
    }

    #[test]
    fn accepts_what_the_compiler_accepts() {
        for (text, raw) in [
            ("_", false),
            ("self", false),
            ("Self", false),
            ("r", false),
            ("type", true),
            ("__formatter", false),
            ("_0", false),
            ("$crate", false),
            ("\u{e9}t\u{e9}", false),
            ("\u{65e5}\u{672c}", true),
        ] {
            let answer = Answer::new().ident(text, raw);
            assert_eq!(
                read(&answer),
                Ok(vec![Op::Ident { span: 0, text, raw }]),
                "{text}"
            );
        }
    }
}
