//! The engine's wire answer (engine/platform/wire/wire.h), validated record by record.
//!
//! The reader hands each record to a `Build` only once the record is checked, so nothing the
//! compiler would refuse (and panic on) is ever built; a faulty answer stops the reading and its
//! tokens built so far are dropped, which makes it one error message instead of a panic half-way
//! through. The reader itself never touches the compiler's API, which cannot be used outside a
//! macro invocation: its tests build plain records.
//!
//! The bridge runs unoptimised in the user's debug profile, where every call, iterator adaptor and
//! `?` is paid in full: each record's fixed part is checked for length once, against one table,
//! and then read by position, and the text checks are plain loops over bytes.

use crate::wire::{
    self, BRACE, BRACKET, COPY, GROUP_CLOSE, GROUP_OPEN, IDENT, IDENT_AGAIN, INTEGER, NONE,
    PARENTHESIS, PUNCT, RESOLVED_AT_CALL_SITE, SPAN, STRING,
};
use std::fmt;

/// What the reader builds from the records it has checked. Span ids and copy indices are in range,
/// punctuation is a character the compiler accepts, identifiers and literals have passed the
/// checks below, a close always matches an open, and an identifier again names one of the
/// identifiers handed over before, counted from 0.
pub(crate) trait Build<'a> {
    /// The span of the tokens built after this, up to the next call; the call site before the
    /// first.
    fn span(&mut self, span: usize);
    /// `ascii` tells that the text is ASCII, whose identifier rule the reader checks exactly.
    fn ident(&mut self, text: &'a str, raw: bool, ascii: bool) -> Result<(), Fault<'a>>;
    /// The identifier of the `ordinal`th `ident` call, counted from 0.
    fn ident_again(&mut self, ordinal: usize);
    fn punct(&mut self, ch: char, joint: bool);
    /// A plain string literal holding `value`.
    fn string(&mut self, value: &'a str);
    /// An unsuffixed integer literal.
    fn integer(&mut self, value: u32);
    fn open(&mut self, delimiter: Delimiter);
    fn close(&mut self);
    fn copy(&mut self, index: usize);
}

#[derive(Clone, Copy, Debug, PartialEq)]
pub(crate) enum Delimiter {
    Parenthesis,
    Bracket,
    Brace,
    None,
}

/// Why an answer was refused. Kept as plain data, formatted only when reported, so that the
/// reader's many checks cost a comparison each.
#[derive(Debug, PartialEq)]
pub(crate) enum Fault<'a> {
    NoHeader,
    Truncated,
    UnknownTag(u8),
    Span {
        location: usize,
        spans: usize,
    },
    Copy {
        index: usize,
        trees: usize,
    },
    IdentAgain {
        ordinal: usize,
        idents: usize,
    },
    UnopenedClose,
    LeftOpen,
    Delimiter(u8),
    Flag {
        what: &'static str,
        value: u8,
    },
    Punctuation(u8),
    NotUtf8,
    Ident(&'a str),
    RawIdent(&'a str),
    /// The compiler refused an identifier beyond ASCII that the reader let through.
    RefusedIdent(&'a str),
}

impl fmt::Display for Fault<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("its answer ")?;
        match *self {
            Fault::NoHeader => f.write_str("has no header"),
            Fault::Truncated => f.write_str("ends inside a record"),
            Fault::UnknownTag(tag) => write!(f, "has a record with the unknown tag {tag}"),
            Fault::Span { location, spans } => write!(f, "names span {location} of {spans}"),
            Fault::Copy { index, trees } => write!(f, "copies token {index} of {trees}"),
            Fault::IdentAgain { ordinal, idents } => {
                write!(f, "repeats identifier {ordinal} of the {idents} before it")
            }
            Fault::UnopenedClose => f.write_str("closes a group it never opened"),
            Fault::LeftOpen => f.write_str("leaves a group open"),
            Fault::Delimiter(code) => write!(f, "has the unknown delimiter {code}"),
            Fault::Flag { what, value } => write!(f, "has the {what} flag {value}"),
            Fault::Punctuation(byte) => {
                write!(f, "has the punctuation character {:?}", char::from(byte))
            }
            Fault::NotUtf8 => f.write_str("has a text that is not UTF-8"),
            Fault::Ident(text) => write!(f, "has the identifier {text:?}"),
            Fault::RawIdent(text) => write!(f, "has the raw identifier r#{text}"),
            Fault::RefusedIdent(text) => {
                write!(f, "has the identifier {text:?}, which the compiler refuses")
            }
        }
    }
}

/// Keywords that name path roots; the compiler refuses them as raw identifiers, as it does `_`.
const NEVER_RAW: [&str; 5] = ["_", "crate", "self", "super", "Self"];

/// `?` without the trait calls behind it, which an unoptimised build makes on every use: the
/// reader's checks run several times per record.
macro_rules! check {
    ($result:expr) => {
        match $result {
            Ok(value) => value,
            Err(fault) => return Err(fault),
        }
    };
}

/// The length of each record's fixed part, after its tag, by tag. A text's length field belongs
/// to the fixed part, the text itself follows it. A tag that no record has needs no length: the
/// reader refuses it by its tag. Indexed by any byte, and a static, where unoptimised a range
/// test or a constant array would be paid at every record.
static FIXED_LENGTHS: [u8; 256] = {
    let mut lengths = [0; 256];
    lengths[IDENT as usize] = 1 + 4; // raw flag, text length
    lengths[PUNCT as usize] = 1 + 1; // character, spacing
    lengths[STRING as usize] = 4; // text length
    lengths[GROUP_OPEN as usize] = 1; // delimiter
    lengths[GROUP_CLOSE as usize] = 0;
    lengths[COPY as usize] = 4; // token index
    lengths[IDENT_AGAIN as usize] = 4; // ordinal
    lengths[SPAN as usize] = 4; // span id
    lengths[INTEGER as usize] = 4; // value
    lengths
};

/// The little-endian u32 at `at`; the caller has checked that its four bytes are there. A macro,
/// for the call it saves an unoptimised build at every field.
macro_rules! u32_at {
    ($bytes:expr, $at:expr) => {
        $bytes[$at] as u32
            | ($bytes[$at + 1] as u32) << 8
            | ($bytes[$at + 2] as u32) << 16
            | ($bytes[$at + 3] as u32) << 24
    };
}

/// Reads the answer for an input of `trees` token trees and `spans` spans into `build`. Records
/// carry no span of their own, but for copies: a span record sets the span of those after it.
///
/// One loop with the records' arms inline: unoptimised, a call per record that returns a result
/// costs more than the record's own checks.
pub(crate) fn read<'a, B: Build<'a>>(
    answer: &'a [u8],
    trees: usize,
    spans: usize,
    build: &mut B,
) -> Result<(), Fault<'a>> {
    let Some(bytes) = answer.strip_prefix(wire::HEADER) else {
        return Err(Fault::NoHeader);
    };
    let end = bytes.len();
    let mut at = 0;
    let mut depth = 0usize;
    let mut idents = 0usize;
    while at < end {
        let tag = bytes[at];
        let fixed = FIXED_LENGTHS[tag as usize] as usize;
        at += 1;
        // Checked once here, so that each arm reads its fixed part by position.
        if end - at < fixed {
            return Err(Fault::Truncated);
        }
        let record = at;
        at += fixed;
        match tag {
            SPAN => build.span(check!(span_at(bytes, record, spans))),
            IDENT => {
                let raw = check!(flag(bytes[record], "raw"));
                let text = check!(text_at(bytes, record + 1));
                at += text.len();
                let (text, ascii) = check!(check_ident(text, raw));
                check!(build.ident(text, raw, ascii));
                idents += 1;
            }
            IDENT_AGAIN => {
                let ordinal = u32_at!(bytes, record) as usize;
                if ordinal >= idents {
                    return Err(Fault::IdentAgain { ordinal, idents });
                }
                build.ident_again(ordinal);
            }
            PUNCT => {
                let ch = bytes[record];
                if !is_punctuation(ch) {
                    return Err(Fault::Punctuation(ch));
                }
                build.punct(ch as char, check!(flag(bytes[record + 1], "spacing")));
            }
            STRING => {
                let value = check!(text_at(bytes, record));
                at += value.len();
                build.string(check!(utf8(value)));
            }
            INTEGER => build.integer(u32_at!(bytes, record)),
            GROUP_OPEN => {
                build.open(check!(delimiter(bytes[record])));
                depth += 1;
            }
            GROUP_CLOSE => {
                if depth == 0 {
                    return Err(Fault::UnopenedClose);
                }
                depth -= 1;
                build.close();
            }
            COPY => {
                let index = u32_at!(bytes, record) as usize;
                if index >= trees {
                    return Err(Fault::Copy { index, trees });
                }
                build.copy(index);
            }
            tag => return Err(Fault::UnknownTag(tag)),
        }
    }
    if depth != 0 {
        return Err(Fault::LeftOpen);
    }
    Ok(())
}

fn delimiter<'a>(code: u8) -> Result<Delimiter, Fault<'a>> {
    match code {
        PARENTHESIS => Ok(Delimiter::Parenthesis),
        BRACKET => Ok(Delimiter::Bracket),
        BRACE => Ok(Delimiter::Brace),
        NONE => Ok(Delimiter::None),
        code => Err(Fault::Delimiter(code)),
    }
}

/// A span id as the engine wrote it, the flag of `RESOLVED_AT_CALL_SITE` included.
fn span_at<'a>(bytes: &[u8], at: usize, spans: usize) -> Result<usize, Fault<'a>> {
    let span = u32_at!(bytes, at) as usize;
    let location = span & !RESOLVED_AT_CALL_SITE;
    if location >= spans {
        return Err(Fault::Span { location, spans });
    }
    Ok(span)
}

fn flag<'a>(value: u8, what: &'static str) -> Result<bool, Fault<'a>> {
    match value {
        0 => Ok(false),
        1 => Ok(true),
        value => Err(Fault::Flag { what, value }),
    }
}

/// The length-prefixed text whose length field is at `at`.
fn text_at<'a>(bytes: &'a [u8], at: usize) -> Result<&'a [u8], Fault<'a>> {
    let length = u32_at!(bytes, at) as usize;
    let start = at + 4;
    if bytes.len() - start < length {
        return Err(Fault::Truncated);
    }
    Ok(&bytes[start..start + length])
}

fn utf8(bytes: &[u8]) -> Result<&str, Fault<'_>> {
    match std::str::from_utf8(bytes) {
        Ok(text) => Ok(text),
        Err(_) => Err(Fault::NotUtf8),
    }
}

/// The characters the compiler accepts as one punctuation token.
fn is_punctuation(ch: u8) -> bool {
    matches!(
        ch,
        b'!' | b'#'
            | b'$'
            | b'%'
            | b'&'
            | b'\''
            | b'*'
            | b'+'
            | b','
            | b'-'
            | b'.'
            | b'/'
            | b':'
            | b';'
            | b'<'
            | b'='
            | b'>'
            | b'?'
            | b'@'
            | b'^'
            | b'|'
            | b'~'
    )
}

fn is_ident_start(b: u8) -> bool {
    matches!(b, b'a'..=b'z' | b'A'..=b'Z' | b'_')
}

fn is_ident_continue(b: u8) -> bool {
    matches!(b, b'a'..=b'z' | b'A'..=b'Z' | b'0'..=b'9' | b'_')
}

/// Refuses what the compiler's identifier constructors would panic on; the text, and whether it is
/// ASCII, where this follows the compiler's rule exactly. Beyond ASCII the exact rule (Unicode XID, after NFC)
/// is the compiler's: this admits letters, digits and `_` only, and the rest is left to the
/// compiler, whose refusal the builder turns into a fault. `$crate` is accepted too, as the
/// constructor does: an engine that rebuilds a path from a macro_rules expansion hands it back
/// with the span that gives it its meaning.
fn check_ident<'a>(bytes: &'a [u8], raw: bool) -> Result<(&'a str, bool), Fault<'a>> {
    let n = bytes.len();
    let mut word = n > 0 && is_ident_start(bytes[0]);
    let mut i = 0;
    while i < n {
        let b = bytes[i];
        if b >= 0x80 {
            let text = check!(utf8(bytes));
            check!(check_unicode_ident(text));
            return Ok((text, false));
        }
        word = word && is_ident_continue(b);
        i += 1;
    }
    let text = check!(utf8(bytes));
    if !word && (raw || bytes != b"$crate") {
        return Err(Fault::Ident(text));
    }
    if raw && is_never_raw(bytes) {
        return Err(Fault::RawIdent(text));
    }
    Ok((text, true))
}

fn check_unicode_ident(text: &str) -> Result<(), Fault<'_>> {
    let mut chars = text.chars();
    let starts_well = chars.next().is_some_and(|c| c == '_' || c.is_alphabetic());
    if !starts_well || !chars.all(|c| c == '_' || c.is_alphanumeric()) {
        return Err(Fault::Ident(text));
    }
    Ok(())
}

fn is_never_raw(bytes: &[u8]) -> bool {
    let mut i = 0;
    while i < NEVER_RAW.len() {
        if NEVER_RAW[i].as_bytes() == bytes {
            return true;
        }
        i += 1;
    }
    false
}

#[cfg(test)]
mod tests {
    use super::*;

    /// An answer written record by record.
    #[derive(Clone)]
    struct Answer(Vec<u8>);

    impl Answer {
        fn new() -> Self {
            Answer(wire::HEADER.to_vec())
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
        fn span(self, span: u32) -> Self {
            self.u8(8).u32(span)
        }
        fn ident(self, text: &str, raw: bool) -> Self {
            self.u8(1).u8(u8::from(raw)).text(text.as_bytes())
        }
        fn again(self, ordinal: u32) -> Self {
            self.u8(7).u32(ordinal)
        }
        fn punct(self, ch: u8) -> Self {
            self.u8(2).u8(ch).u8(0)
        }
        fn string(self, value: &[u8]) -> Self {
            self.u8(3).text(value)
        }
        fn integer(self, value: u32) -> Self {
            self.u8(9).u32(value)
        }
        fn open(self) -> Self {
            self.u8(4).u8(2)
        }
        fn close(self) -> Self {
            self.u8(5)
        }
        fn cut(mut self, n: usize) -> Self {
            self.0.truncate(self.0.len() - n);
            self
        }
    }

    /// One record as the reader handed it over.
    #[derive(Clone, Debug, PartialEq)]
    enum Op<'a> {
        Span(usize),
        Ident {
            text: &'a str,
            raw: bool,
            ascii: bool,
        },
        IdentAgain(usize),
        Punct {
            ch: char,
            joint: bool,
        },
        Str(&'a str),
        Int(u32),
        Open(Delimiter),
        Close,
        Copy {
            index: usize,
        },
    }

    impl<'a> Build<'a> for Vec<Op<'a>> {
        fn span(&mut self, span: usize) {
            self.push(Op::Span(span));
        }
        fn ident(&mut self, text: &'a str, raw: bool, ascii: bool) -> Result<(), Fault<'a>> {
            self.push(Op::Ident { text, raw, ascii });
            Ok(())
        }
        fn ident_again(&mut self, ordinal: usize) {
            self.push(Op::IdentAgain(ordinal));
        }
        fn punct(&mut self, ch: char, joint: bool) {
            self.push(Op::Punct { ch, joint });
        }
        fn string(&mut self, value: &'a str) {
            self.push(Op::Str(value));
        }
        fn integer(&mut self, value: u32) {
            self.push(Op::Int(value));
        }
        fn open(&mut self, delimiter: Delimiter) {
            self.push(Op::Open(delimiter));
        }
        fn close(&mut self) {
            self.push(Op::Close);
        }
        fn copy(&mut self, index: usize) {
            self.push(Op::Copy { index });
        }
    }

    // The input these answers refer to: 3 token trees, 4 spans.
    fn read(answer: &Answer) -> Result<Vec<Op<'_>>, String> {
        let mut ops = Vec::new();
        super::read(&answer.0, 3, 4, &mut ops).map_err(|fault| fault.to_string())?;
        Ok(ops)
    }

    #[test]
    fn reads_every_record_kind() {
        let answer = Answer::new()
            .ident("x", true)
            .span(3)
            .u8(2)
            .u8(b':')
            .u8(1)
            .span(2 | 0x8000_0000)
            .string(b"a\n")
            .integer(7)
            .u8(4)
            .u8(3)
            .u8(6)
            .u32(2)
            .close()
            .ident("gr\u{f6}\u{df}e", false)
            .again(1)
            .again(0);
        assert_eq!(
            read(&answer),
            Ok(vec![
                Op::Ident {
                    text: "x",
                    raw: true,
                    ascii: true
                },
                Op::Span(3),
                Op::Punct {
                    ch: ':',
                    joint: true
                },
                Op::Span(2 | 0x8000_0000),
                Op::Str("a\n"),
                Op::Int(7),
                Op::Open(Delimiter::None),
                Op::Copy { index: 2 },
                Op::Close,
                Op::Ident {
                    text: "gr\u{f6}\u{df}e",
                    raw: false,
                    ascii: false
                },
                Op::IdentAgain(1),
                Op::IdentAgain(0),
            ])
        );
        assert_eq!(read(&Answer::new()), Ok(vec![]));
    }

    /// Every u32 field with values past one and two bytes whose bytes all differ, so that a
    /// byte read swapped or shifted reads another value: text lengths of 256 and more, span ids,
    /// copy indices and integers of 65,536 and more, an ordinal past 256.
    #[test]
    fn reads_values_that_fill_every_byte() {
        let text = "t".repeat(0x0102);
        let name = "n".repeat(0x0201);
        let idents = 0x0103;
        let mut answer = Answer::new()
            .span(0x0003_0201)
            .span(0x8003_0102)
            .integer(0x0403_0201)
            .string(text.as_bytes())
            .u8(6)
            .u32(0x0002_0103);
        for _ in 0..idents {
            answer = answer.ident(&name, false);
        }
        let answer = answer.again(0x0102);
        let mut expected = vec![
            Op::Span(0x0003_0201),
            Op::Span(0x8003_0102),
            Op::Int(0x0403_0201),
            Op::Str(&text),
            Op::Copy { index: 0x0002_0103 },
        ];
        let ident = Op::Ident {
            text: &name,
            raw: false,
            ascii: true,
        };
        expected.extend((0..idents).map(|_| ident.clone()));
        expected.push(Op::IdentAgain(0x0102));
        let mut ops = Vec::new();
        let read = super::read(&answer.0, 0x0002_0104, 0x0003_0202, &mut ops);
        assert_eq!(read, Ok(()));
        assert!(ops == expected, "{:?}", &ops[..5]);
    }

    #[test]
    fn refuses_corrupted_answers() {
        let whole_ident = Answer::new().ident("ab", false);
        let cases: Vec<(&str, Answer, &str)> = vec![
            ("no header", Answer(b"QVX".to_vec()), "no header"),
            ("other header", Answer(b"QVX2".to_vec()), "no header"),
            ("tag 0", Answer::new().u8(0), "unknown tag 0"),
            ("tag 10", Answer::new().u8(10), "unknown tag 10"),
            (
                "ident cut in its length",
                whole_ident.clone().cut(4),
                "ends inside a record",
            ),
            (
                "span cut",
                Answer::new().span(1).cut(1),
                "ends inside a record",
            ),
            (
                "punct cut",
                Answer::new().punct(b'+').cut(1),
                "ends inside a record",
            ),
            (
                "string cut",
                Answer::new().u8(3).u8(0),
                "ends inside a record",
            ),
            (
                "integer cut",
                Answer::new().integer(7).cut(1),
                "ends inside a record",
            ),
            (
                "ident cut in its text",
                whole_ident.clone().cut(1),
                "ends inside a record",
            ),
            (
                "text longer than the answer",
                Answer::new().u8(3).u32(u32::MAX),
                "ends inside",
            ),
            (
                "ident again cut",
                Answer::new().ident("a", false).again(0).cut(1),
                "ends inside a record",
            ),
            (
                "ident again first",
                Answer::new().again(0),
                "repeats identifier 0 of the 0 before it",
            ),
            (
                "ident again of itself",
                Answer::new().ident("a", false).again(1),
                "repeats identifier 1 of the 1 before it",
            ),
            (
                "ident again counting a literal",
                Answer::new().ident("a", false).string(b"1").again(1),
                "repeats identifier 1 of the 1 before it",
            ),
            (
                "copy cut",
                Answer::new().u8(6).u8(0),
                "ends inside a record",
            ),
            (
                "group open cut",
                Answer::new().u8(4),
                "ends inside a record",
            ),
            (
                "span id past the input",
                Answer::new().span(4).string(b"1"),
                "names span 4 of 4",
            ),
            (
                "span id past the input, resolved at the call site",
                Answer::new().span(4 | 0x8000_0000),
                "names span 4 of 4",
            ),
            (
                "span id huge",
                Answer::new().span(u32::MAX).ident("a", false),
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
                Answer::new().u8(4).u8(4),
                "unknown delimiter 4",
            ),
            (
                "raw flag 2",
                Answer::new().u8(1).u8(2).text(b"a"),
                "raw flag 2",
            ),
            (
                "spacing flag 2",
                Answer::new().u8(2).u8(b'+').u8(2),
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
            ("text not UTF-8", Answer::new().string(b"\xff"), "not UTF-8"),
            (
                "text cut inside a character",
                Answer::new().u8(1).u8(0).text(b"a\xc3"),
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

    /// A record of each kind, each after another one, cut at every byte: a cut inside a record
    /// is refused as truncated, whichever field it falls in, and a cut between records is not.
    #[test]
    fn refuses_a_record_cut_at_any_byte() {
        let records = [
            Answer::new().span(1),
            Answer::new().ident("ab", true),
            Answer::new().again(0),
            Answer::new().punct(b'+'),
            Answer::new().string(b"a"),
            Answer::new().integer(3),
            Answer::new().open(),
            Answer::new().u8(6).u32(2),
            Answer::new().close(),
        ];
        let mut whole = Answer::new();
        let mut ends = vec![whole.0.len()];
        for record in records {
            whole.0.extend_from_slice(&record.0[4..]);
            ends.push(whole.0.len());
        }
        assert!(read(&whole).is_ok(), "{:?}", read(&whole));
        let truncated = Err(Fault::Truncated.to_string());
        for length in ends[0]..whole.0.len() {
            let cut = Answer(whole.0[..length].to_vec());
            if ends.contains(&length) {
                assert_ne!(read(&cut), truncated, "cut after a record, at {length}");
            } else {
                assert_eq!(read(&cut), truncated, "cut inside a record, at {length}");
            }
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
                Ok(vec![Op::Ident {
                    text,
                    raw,
                    ascii: text.is_ascii()
                }]),
                "{text}"
            );
        }
    }
}
