//! Errors that record where a conversion made them: a `&'static Location<'static>` field, which
//! the generated `From` fills with its caller's place (for `?`, the place of the `?`).

use quorvex::Error;
use std::num::ParseIntError;
use std::panic::Location;

/// A named location, printed by the message.
#[derive(Debug, Error)]
#[error("bad port at {location}")]
pub struct PortError {
    /// Converted from.
    #[from]
    pub source: ParseIntError,
    /// Where the conversion happened.
    pub location: &'static Location<'static>,
}

/// Locations written with a path rather than the imported name.
pub mod qualified {
    use quorvex::Error;
    use std::fmt;

    /// A positional location ahead of the source, by `core`'s path.
    #[derive(Debug, Error)]
    #[error("cannot format, at {0}")]
    pub struct FormatError(
        pub &'static core::panic::Location<'static>,
        #[from] pub fmt::Error,
    );
}

/// Each variant's own location, and one the user fills where there is no `#[from]`.
#[derive(Debug, Error)]
pub enum StepError {
    /// A tuple variant.
    #[error("step failed")]
    Parse(#[from] ParseIntError, &'static Location<'static>),
    /// An optional source and its location.
    #[error("format failed at {at}")]
    Format {
        /// Converted from, stored as `Some`.
        #[from]
        source: Option<PortError>,
        /// Where the conversion happened.
        at: &'static Location<'static>,
    },
    /// No conversion: the location is an ordinary field.
    #[error("refused at {at}")]
    Refused {
        /// Given by whoever made the error.
        at: &'static Location<'static>,
    },
}

/// A generic source beside its location.
#[derive(Debug, Error)]
#[error("wrapped")]
pub struct Wrapped<E> {
    /// Converted from.
    #[from]
    pub source: E,
    /// Where the conversion happened.
    pub location: &'static Location<'static>,
}
