//! Enum shapes: per-variant and item-level messages, transparent variants, sources and From.

use quorvex::Error;
use std::fmt;
use std::io;

/// An enum without variants: Display matches on the dereferenced value.
#[derive(Debug, Error)]
pub enum Never {}

/// Every kind of variant with its own message.
#[derive(Debug, Error)]
pub enum Mixed {
    /// Binds nothing.
    #[error("unit")]
    Unit,
    /// Positional fields.
    #[error("tuple {0} {1:?}")]
    Tuple(u8, String),
    /// Named fields.
    #[error("named {code} at {line:03}")]
    Named {
        /// Displayed.
        code: u16,
        /// Displayed with padding.
        line: u32,
    },
    /// A source by attribute.
    #[error("io failed")]
    Io(#[source] io::Error),
    /// A From conversion.
    #[error("parse failed: {0}")]
    Parse(#[from] std::num::ParseIntError),
    /// A transparent variant.
    #[error(transparent)]
    Other(#[from] Box<dyn std::error::Error + Send + Sync>),
    /// An optional source, found by name.
    #[error("maybe")]
    Maybe {
        /// Present or not.
        source: Option<fmt::Error>,
    },
}

/// One item-level message shared by variants of every kind, rewritten for each.
#[derive(Debug, Error)]
#[error("request failed (code {})", self.code())]
pub enum Shared {
    /// Named fields, unused by the message.
    Timeout {
        /// Seconds waited.
        after: u32,
    },
    /// A positional field, unused by the message.
    Status(u16),
    /// A variant with its own message keeps it.
    #[error("gone")]
    Gone,
}

impl Shared {
    fn code(&self) -> u16 {
        match self {
            Self::Timeout { .. } => 408,
            Self::Status(code) => *code,
            Self::Gone => 410,
        }
    }
}

/// An item-level string that names a position: each variant resolves it against its own fields.
#[derive(Debug, Error)]
#[error("value {0}")]
pub enum PerVariant {
    /// Resolves to a `u8`.
    Small(u8),
    /// Resolves to a `String`; the second field is unused.
    Text(String, bool),
}

/// Every variant transparent: Display forwards in every arm.
#[derive(Debug, Error)]
pub enum AllTransparent {
    /// Forwards to an I/O error.
    #[error(transparent)]
    Io(#[from] io::Error),
    /// Forwards to a named field.
    #[error(transparent)]
    Fmt {
        /// Forwarded to.
        inner: fmt::Error,
    },
}

/// No message anywhere: Display is written by hand, the error impl still has a source.
#[derive(Debug, Error)]
pub enum HandWritten {
    /// With a source.
    Io(#[source] io::Error),
    /// Without.
    Plain,
}

impl fmt::Display for HandWritten {
    fn fmt(&self, formatter: &mut fmt::Formatter) -> fmt::Result {
        formatter.write_str("hand-written")
    }
}

/// Deprecated variants are matched by the generated code without a warning.
#[derive(Debug, Error)]
#[allow(deprecated)]
pub enum WithDeprecated {
    /// Superseded.
    #[deprecated]
    #[error("old {0}")]
    Old(u8),
    /// Current.
    #[error("new")]
    New(#[source] io::Error),
}

/// Discriminants of every literal kind, with fields.
#[allow(
    clippy::cast_possible_truncation,
    clippy::cast_sign_loss,
    clippy::char_lit_as_u8,
    reason = "literals of every kind, cast to the tag type, are the point of this shape"
)]
#[derive(Debug, Error)]
#[repr(u8)]
pub enum Discriminants {
    /// Decimal.
    #[error("decimal")]
    Decimal = 1,
    /// Hexadecimal with a suffix.
    #[error("hex")]
    Hex = 0x10u8,
    /// Octal and binary in an expression.
    #[error("octal")]
    Octal = 0o20 | 0b1,
    /// A byte literal.
    #[error("byte")]
    Byte = b'b',
    /// A character literal, cast.
    #[error("char")]
    Char = 'c' as u8 + 1,
    /// String literals of each kind, measured.
    #[error("strings")]
    Strings =
        ("ab".len() + r"cd".len() + b"ef".len() + br"gh".len() + c"ij".to_bytes().len()) as u8,
    /// A float literal, cast.
    #[error("float {0}")]
    Float(u8) = 42.5f32 as u8,
    /// A boolean, cast.
    #[error("bool {code}")]
    Bool {
        /// A field beside the discriminant.
        code: u8,
    } = true as u8 + 100,
}
