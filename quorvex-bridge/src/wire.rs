//! The wire format's constants (engine/platform/wire.h), for the encoder and the reader alike.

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
