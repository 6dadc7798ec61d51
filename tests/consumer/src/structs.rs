//! Struct shapes: unit, named and tuple fields; every way to name a source; transparent.

use quorvex::Error;
use std::fmt;
use std::io;
use std::path::PathBuf;

/// A unit struct: the pattern binds nothing.
#[derive(Debug, Error)]
#[error("unit failure")]
pub struct Unit;

/// A message without braces is written verbatim.
#[derive(Debug, Error)]
#[error("braced struct, no fields")]
pub struct NoFields {}

/// Named fields referenced by name, with and without a format specifier.
#[derive(Debug, Error)]
#[error("invalid {id} for {name:?} ({count:>4})")]
pub struct Named {
    /// Formatted through the runtime's display adapter.
    pub id: u32,
    /// Formatted with Debug.
    pub name: String,
    /// Formatted with a width.
    pub count: usize,
}

/// Positional fields referenced by position.
#[derive(Debug, Error)]
#[error("code {0}: {1:#x}")]
pub struct Positional(pub u16, pub u32);

/// Fields the message does not mention are bound and left unused.
#[derive(Debug, Error)]
#[error("only the first: {first}")]
pub struct PartlyUsed {
    /// Mentioned.
    pub first: u8,
    /// Not mentioned.
    pub second: u8,
    /// Not mentioned either.
    pub third: u8,
}

/// Arguments naming fields with the leading-dot shorthand and nested tuple members.
#[derive(Debug, Error)]
#[error("{} of {}; {}", .0.1, .1.len(), (.0.0 + 1))]
pub struct DotArguments(pub (u8, u8), pub Vec<u8>);

/// A message that calls a method of the error itself.
#[derive(Debug, Error)]
#[error("status {}", self.status())]
pub struct SelfMethod {
    /// The raw status.
    pub raw: u16,
}

impl SelfMethod {
    fn status(&self) -> u16 {
        self.raw / 100
    }
}

/// A raw-identifier field referenced by its raw name.
#[derive(Debug, Error)]
#[error("type {r#type}")]
pub struct RawField {
    /// A keyword as a field name.
    pub r#type: &'static str,
}

/// A path formatted with a plain placeholder.
#[derive(Debug, Error)]
#[error("cannot open {path}")]
pub struct OpenFailed {
    /// Not Display by itself.
    pub path: PathBuf,
}

/// A source marked by its attribute.
#[derive(Debug, Error)]
#[error("read failed")]
pub struct MarkedSource {
    /// The cause.
    #[source]
    pub cause: io::Error,
}

/// A source found by its name.
#[derive(Debug, Error)]
#[error("wrapped: {source}")]
pub struct NamedSource {
    /// The cause, by name.
    pub source: MarkedSource,
}

/// An optional source.
#[derive(Debug, Error)]
#[error("maybe failed")]
pub struct OptionalSource {
    /// Present or not.
    #[source]
    pub cause: Option<io::Error>,
}

/// A boxed trait-object source.
#[derive(Debug, Error)]
#[error("boxed")]
pub struct BoxedSource(#[source] pub Box<dyn std::error::Error + Send + Sync>);

/// A From conversion on a named field.
#[derive(Debug, Error)]
#[error("io: {source}")]
pub struct FromNamed {
    /// Converted from.
    #[from]
    pub source: io::Error,
}

/// A From conversion on a positional field.
#[derive(Debug, Error)]
#[error("parse: {0}")]
pub struct FromPositional(#[from] pub std::num::ParseIntError);

/// A From conversion into an optional field.
#[derive(Debug, Error)]
#[error("optional from")]
pub struct FromOptional {
    /// Filled with `Some` by the conversion.
    #[from]
    pub cause: Option<fmt::Error>,
}

/// A transparent struct: message and source of the field.
#[derive(Debug, Error)]
#[error(transparent)]
pub struct Transparent(#[from] pub NamedSource);

/// A transparent struct with a named field.
#[derive(Debug, Error)]
#[error(transparent)]
pub struct TransparentNamed {
    /// Forwarded to.
    pub inner: io::Error,
}

/// A struct without a message implements Display by hand.
#[derive(Debug, Error)]
pub struct HandWritten {
    /// Part of the hand-written message.
    pub code: u8,
}

impl fmt::Display for HandWritten {
    fn fmt(&self, formatter: &mut fmt::Formatter) -> fmt::Result {
        write!(formatter, "hand-written {}", self.code)
    }
}

/// A deprecated field is read by the generated Display without a warning.
#[derive(Debug, Error)]
#[error("deprecated {old}")]
#[allow(deprecated)]
pub struct WithDeprecated {
    /// Kept for compatibility.
    #[deprecated]
    pub old: u8,
    /// The cause.
    #[source]
    pub cause: io::Error,
}

/// Higher-ranked fn pointers with an ABI or `unsafe` as field types.
#[derive(Debug, Error)]
#[error("no {name} callback")]
pub struct Callbacks {
    /// Named in the message.
    pub name: &'static str,
    /// Called with each byte read.
    pub on_read: for<'a> extern "C" fn(&'a u8),
    /// Called with each byte written.
    pub on_write: for<'a> unsafe fn(&'a u8),
}

/// A borrowed field.
#[derive(Debug, Error)]
#[error("bad input {text:?}")]
pub struct Borrowed<'a> {
    /// Borrowed from the input.
    pub text: &'a str,
}

/// A const parameter referenced in the message by its name.
#[derive(Debug, Error)]
#[error("limit {N} exceeded: {got}")]
pub struct Limit<const N: usize = 8> {
    /// What was asked for.
    pub got: usize,
}

/// Escaped braces, non-ASCII text and a raw string literal.
#[derive(Debug, Error)]
#[error(r#"{{literal}} «{0}» — "ok" 🚀\n"#)]
pub struct Escapes(pub char);
