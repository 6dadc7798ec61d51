//! Errors in modules of their own files, named through `extern crate`, a module's re-export and
//! `crate::` paths, behind features, `debug_assertions` and `cfg(test)`.
#![allow(dead_code)]

extern crate quorvex;
use self::quorvex::Error;

mod derive;
pub mod errors;
#[path = "elsewhere/moved.rs"]
mod moved;
#[cfg(feature = "network")]
mod network;
#[cfg(test)]
mod tests;

#[derive(Debug, Error)]
pub enum TopError {
    #[error("config")]
    Config,
    #[cfg(feature = "files")]
    #[error("file {0}")]
    File(String),
    #[cfg(debug_assertions)]
    #[error("debug only")]
    Debug,
}

pub mod inline {
    use crate::derive::Derive;

    #[derive(Debug, Derive)]
    #[error("inline {code}")]
    pub struct InlineError {
        code: u32,
    }
}

#[test]
fn local_types() {
    #[derive(Debug, Error)]
    #[error("only in tests")]
    struct TestOnly;
}
