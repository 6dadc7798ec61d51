//! The wire format's constants (engine/platform/wire/wire.h), for the encoder and the reader alike.

/// The header of the input and of the answer.
pub const HEADER: &[u8; 4] = b"QVX1";

pub(crate) const IDENT: u8 = 1;
pub(crate) const PUNCT: u8 = 2;
/// Input: a literal's spelling. Answer: the value of a plain string literal.
pub(crate) const LITERAL: u8 = 3;
pub(crate) const STRING: u8 = LITERAL;
pub(crate) const GROUP_OPEN: u8 = 4;
pub(crate) const GROUP_CLOSE: u8 = 5;
/// Answer only: an input token handed back.
pub(crate) const COPY: u8 = 6;
/// Answer only: the identifier of an earlier `IDENT` record, by its ordinal.
pub(crate) const IDENT_AGAIN: u8 = 7;
/// Answer only: the span of the records after it, which carry none of their own.
pub(crate) const SPAN: u8 = 8;
/// Answer only: the value of an unsuffixed integer literal.
pub(crate) const INTEGER: u8 = 9;

pub(crate) const PARENTHESIS: u8 = 0;
pub(crate) const BRACKET: u8 = 1;
pub(crate) const BRACE: u8 = 2;
pub(crate) const NONE: u8 = 3;

/// Set on a span id that is located at the span in the low bits but resolves names at the call
/// site: the engine places template tokens at a user's attribute this way, so that they still see
/// the generated code's `self` and bindings when the attribute came from another macro.
pub(crate) const RESOLVED_AT_CALL_SITE: usize = 0x8000_0000;

/// The engine writes each constant above a second time, in C++: these read its sources and fail
/// where the two sides part. They read the repository's engine beside this crate, so they run in
/// the workspace and not from the published package, which holds the bridge alone.
#[cfg(test)]
mod tests {
    use super::*;
    use std::collections::BTreeSet;

    const WIRE_CPP: &str = include_str!("../../quorvex-derive/engine/platform/wire/wire.cpp");
    const TOKEN_H: &str = include_str!("../../quorvex-derive/engine/platform/tokens/token.h");

    /// `(name of the constant here, its value, the engine's name for it)`.
    macro_rules! named {
        ($($constant:ident = $engine:literal),* $(,)?) => {
            [$((stringify!($constant), $constant, $engine)),*]
        };
    }

    /// The record tags, beside the engine's `enum class Tag` (platform/wire/wire.cpp).
    const TAGS: [(&str, u8, &str); 10] = named![
        IDENT = "Ident",
        PUNCT = "Punct",
        LITERAL = "Literal",
        STRING = "Literal",
        GROUP_OPEN = "Open",
        GROUP_CLOSE = "Close",
        COPY = "Copy",
        IDENT_AGAIN = "IdentAgain",
        SPAN = "Span",
        INTEGER = "Integer",
    ];

    /// The delimiters, beside the engine's `enum class Delimiter` (platform/tokens/token.h).
    const DELIMITERS: [(&str, u8, &str); 4] = named![
        PARENTHESIS = "Parenthesis",
        BRACKET = "Bracket",
        BRACE = "Brace",
        NONE = "None",
    ];

    /// A C++ integer literal: decimal or hexadecimal, with digit separators and a suffix.
    fn cpp_number(literal: &str) -> u64 {
        let digits: String = literal
            .trim()
            .trim_end_matches(['u', 'U', 'l', 'L'])
            .chars()
            .filter(|&c| c != '\'')
            .collect();
        match digits.strip_prefix("0x") {
            Some(hex) => u64::from_str_radix(hex, 16),
            None => digits.parse(),
        }
        .unwrap_or_else(|_| panic!("{literal:?} is not an integer literal"))
    }

    /// The text of `source` from just after `start` up to the next `end`.
    fn between<'a>(source: &'a str, start: &str, end: char) -> &'a str {
        let Some(at) = source.find(start) else {
            panic!("the engine's source has no `{start}`");
        };
        let rest = &source[at + start.len()..];
        &rest[..rest.find(end).expect("its end")]
    }

    /// The enumerators of the enum that `declaration` opens, each with its value: the one written,
    /// or one more than the one before.
    fn enumerators(source: &str, declaration: &str) -> BTreeSet<(String, u64)> {
        let body = between(source, &format!("{declaration} {{"), '}');
        let mut next = 0;
        let mut values = BTreeSet::new();
        for enumerator in body.split(',').map(str::trim).filter(|e| !e.is_empty()) {
            let (name, value) = match enumerator.split_once('=') {
                Some((name, value)) => (name.trim(), cpp_number(value)),
                None => (enumerator, next),
            };
            values.insert((name.to_string(), value));
            next = value + 1;
        }
        values
    }

    fn engine_side(table: &[(&str, u8, &str)]) -> BTreeSet<(String, u64)> {
        table
            .iter()
            .map(|&(_, value, engine)| (engine.to_string(), value.into()))
            .collect()
    }

    #[test]
    fn tags_and_delimiters_are_the_engines() {
        let tags = enumerators(WIRE_CPP, "enum class Tag : uint8_t");
        assert_eq!(tags, engine_side(&TAGS), "the record tags");
        let delimiters = enumerators(TOKEN_H, "enum class Delimiter : uint8_t");
        assert_eq!(delimiters, engine_side(&DELIMITERS), "the delimiters");
        // And no byte constant here that the engine lacks.
        let ours: BTreeSet<&str> = TAGS
            .iter()
            .chain(&DELIMITERS)
            .map(|entry| entry.0)
            .collect();
        let declared: BTreeSet<&str> = include_str!("wire.rs")
            .lines()
            .filter_map(|line| line.strip_prefix("pub(crate) const ")?.strip_suffix(';'))
            .filter_map(|line| line.split_once(": u8 =").map(|(name, _)| name))
            .collect();
        assert_eq!(declared, ours, "the byte constants of wire.rs");
    }

    #[test]
    fn header_and_call_site_flag_are_the_engines() {
        let header: Vec<u8> = between(WIRE_CPP, "kHeader[4] = {", '}')
            .split(',')
            .map(|c| c.trim().trim_matches('\'').as_bytes()[0])
            .collect();
        assert_eq!(header, HEADER, "the header");
        let flag = between(TOKEN_H, "uint32_t kResolvedAtCallSite =", ';');
        assert_eq!(
            cpp_number(flag),
            RESOLVED_AT_CALL_SITE as u64,
            "the call-site flag"
        );
    }
}
