//! Errors that hold boxed sources and owned texts, in a `no_std` crate that has `alloc`.

#![no_std]
#![deny(warnings)]

extern crate alloc;

use alloc::boxed::Box;
use alloc::string::String;
use alloc::vec::Vec;
use quorvex::Error;

/// Any error, boxed: the usual source of a plugin or a callback.
pub type BoxError = Box<dyn core::error::Error + Send + Sync>;

#[derive(Debug, Error)]
#[error("plugin {name} failed")]
pub struct Plugin {
    pub name: String,
    #[source]
    pub cause: BoxError,
}

/// `#[from]` a boxed error, a transparent boxed variant, and arguments computed from fields.
#[derive(Debug, Error)]
pub enum LoadError {
    #[error("cannot decode")]
    Decode(#[from] BoxError),
    #[error(transparent)]
    Plugin(Box<Plugin>),
    #[error("{} of {} sections missing", .expected - .found.len(), .expected)]
    Missing { expected: usize, found: Vec<String> },
}

/// A generic error over an owned source.
#[derive(Debug, Error)]
#[error("stage {stage} failed")]
pub struct Stage<E> {
    pub stage: String,
    #[source]
    pub cause: Box<E>,
}

/// A text as an error, as `alloc` converts one.
pub fn boxed(message: &str) -> BoxError {
    BoxError::from(String::from(message))
}
