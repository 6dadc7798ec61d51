//! Errors of every shape the derive supports without `std`, in a crate that has neither `std`
//! nor `alloc`: only `core`, whose `Error` trait the derive implements.

#![no_std]
#![deny(warnings)]

use core::error::Error as _;
use core::num::ParseIntError;
use quorvex::Error;

/// A named field in the message, with a formatting option.
#[derive(Debug, Error)]
#[error("sensor {id:#04x} out of range: {reading}")]
pub struct OutOfRange {
    pub id: u8,
    pub reading: i32,
}

/// Tuple and unit structs.
#[derive(Debug, Error)]
#[error("expected {0} bytes, got {1}")]
pub struct Length(pub usize, pub usize);

#[derive(Debug, Error)]
#[error("bus busy")]
pub struct Busy;

/// A source found by its name, one marked `#[source]`, and an optional one.
#[derive(Debug, Error)]
#[error("cannot read register {register}")]
pub struct Register {
    pub register: u16,
    pub source: Busy,
}

#[derive(Debug, Error)]
#[error("cannot parse the setting")]
pub struct Setting {
    #[source]
    pub cause: ParseIntError,
}

#[derive(Debug, Error)]
#[error("retries exhausted")]
pub struct Exhausted {
    #[source]
    pub last: Option<Busy>,
}

/// A `'static` trait object as the source, which needs no allocation.
#[derive(Debug, Error)]
#[error("driver failed")]
pub struct Driver {
    #[source]
    pub cause: &'static (dyn core::error::Error + Send + Sync),
}

/// An enum: `#[from]` in tuple and named variants, a transparent variant.
#[derive(Debug, Error)]
pub enum DeviceError {
    #[error("invalid length")]
    Length(#[from] Length),
    #[error("register access failed")]
    Register {
        #[from]
        source: Register,
    },
    #[error(transparent)]
    Range(#[from] OutOfRange),
    #[error("timed out after {0} ms")]
    Timeout(u32),
}

/// The enum's message serves the variants without one of their own.
#[derive(Debug, Error)]
#[error("link down")]
pub enum Link {
    #[error("no carrier on port {port}")]
    NoCarrier {
        port: u8,
    },
    Reset,
}

/// A transparent struct around the enum.
#[derive(Debug, Error)]
#[error(transparent)]
pub struct PublicError(#[from] DeviceError);

/// Generic errors: a displayed parameter and a source parameter.
#[derive(Debug, Error)]
#[error("bad value {value:?} at {offset}")]
pub struct BadValue<T: core::fmt::Debug> {
    pub value: T,
    pub offset: usize,
}

#[derive(Debug, Error)]
#[error("{name} ({name:?}) is not ready")]
pub struct NotReady<N> {
    pub name: N,
}

#[derive(Debug, Error)]
#[error("step {step} failed")]
pub struct Step<E> {
    pub step: u8,
    #[source]
    pub cause: E,
}

/// A location filled by the conversion: `core::panic::Location` needs no `std`.
#[derive(Debug, Error)]
#[error("bad setting at {location}")]
pub struct Located {
    #[from]
    pub source: ParseIntError,
    pub location: &'static core::panic::Location<'static>,
}

/// Two `?`, each on a line of its own, which the locations they fill tell apart.
pub fn parse_pair(first: &str, second: &str) -> Result<(u8, u8), Located> {
    let first = first.parse::<u8>()?; // pair: first
    let second = second.parse::<u8>()?; // pair: second
    Ok((first, second))
}

/// Uses the derived implementations without formatting into memory, which needs no allocator:
/// the chain's length, as a firmware without `alloc` would walk it.
pub fn chain_length(error: &(dyn core::error::Error + 'static)) -> usize {
    quorvex::chain(error).len()
}

/// A value of each kind that the firmware crate links in.
pub fn register_failure() -> PublicError {
    PublicError::from(DeviceError::from(Register {
        register: 0x10,
        source: Busy,
    }))
}

/// Keeps `source` called through the trait, as user code calls it.
pub fn has_source(error: &Setting) -> bool {
    error.source().is_some()
}
