//! Backtrace shapes: these generate `provide`, which needs the unstable member-access API.

use quorvex::Error;
use std::backtrace::Backtrace;
use std::io;

/// A backtrace found by its type, no source.
#[derive(Debug, Error)]
#[error("traced")]
pub struct Traced {
    /// Captured where the error was made.
    pub backtrace: Backtrace,
}

/// An optional backtrace must be marked.
#[derive(Debug, Error)]
#[error("maybe traced")]
pub struct MaybeTraced {
    /// Perhaps captured.
    #[backtrace]
    pub trace: Option<Backtrace>,
}

/// A From conversion captures the backtrace.
#[derive(Debug, Error)]
#[error("io with trace")]
pub struct FromWithTrace {
    /// Converted from.
    #[from]
    pub source: io::Error,
    /// Captured by the conversion.
    pub backtrace: Backtrace,
}

/// A From conversion filling an optional backtrace.
#[derive(Debug, Error)]
#[error("io with optional trace")]
pub struct FromWithOptionalTrace {
    /// Converted from.
    #[from]
    pub source: io::Error,
    /// Captured by the conversion.
    #[backtrace]
    pub trace: Option<Backtrace>,
}

/// The source carries the backtrace: the request is forwarded to it.
#[derive(Debug, Error)]
#[error("forwarding")]
pub struct Forwarding {
    /// Provides its own backtrace.
    #[from]
    #[backtrace]
    pub source: Traced,
}

/// An optional source beside an own backtrace.
#[derive(Debug, Error)]
#[error("optional source, own trace")]
pub struct OptionalSourceWithTrace {
    /// Perhaps a cause.
    #[source]
    pub cause: Option<Traced>,
    /// Own backtrace.
    pub backtrace: Backtrace,
}

/// Every backtrace arm of an enum.
#[derive(Debug, Error)]
pub enum TracedEnum {
    /// Backtrace by type beside a source: both provide.
    #[error("both")]
    Both {
        /// Cause.
        #[source]
        cause: Traced,
        /// Own trace.
        backtrace: Backtrace,
    },
    /// The source is the marked backtrace: forwarded.
    #[error("forward")]
    Forward(
        #[from]
        #[backtrace]
        MaybeTraced,
    ),
    /// A marked backtrace beside a source: only its own.
    #[error("own")]
    Own {
        /// Has a backtrace of its own, which is not asked for.
        #[source]
        cause: Traced,
        /// Marked.
        #[backtrace]
        trace: Backtrace,
    },
    /// An optional backtrace alone.
    #[error("optional")]
    Optional(#[backtrace] Option<Backtrace>),
    /// No backtrace.
    #[error("none")]
    Untraced,
}
