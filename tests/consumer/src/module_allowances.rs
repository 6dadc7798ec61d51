//! Shapes whose generated code trips a lint that an allowance on the item itself does not
//! reach, because the lint is reported inside the generated impls at the user's own tokens.
//! Each allowance sits on this module so that the rest of the crate stays under
//! `deny(warnings)`.

// The impls re-declare the item's parameters with the item's own tokens, so a lower-case
// parameter is reported once more on every generated impl.
#![allow(non_camel_case_types)]
// A struct's generated `source` method reads the source field with no allowance of its own.
#![allow(deprecated)]

use quorvex::Error;
use std::io;

/// Raw identifiers in the name, the parameters and the where clause.
#[derive(Debug, Error)]
#[error("raw {r#type}")]
pub struct r#yield<r#in>
where
    r#in: Clone,
{
    /// Displayed.
    pub r#type: r#in,
}

/// A deprecated source field.
#[derive(Debug, Error)]
#[error("deprecated source")]
pub struct DeprecatedSource {
    /// Superseded, still reported as the source.
    #[deprecated]
    #[source]
    pub cause: io::Error,
}
