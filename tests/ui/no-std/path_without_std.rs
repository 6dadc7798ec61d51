// Without quorvex's `std` feature, a path in a message is one error that names the feature, in a
// crate that has `std` of its own but depends on quorvex with `default-features = false`.
#![no_std]
extern crate std;

use quorvex::Error;
use std::path::{Path, PathBuf};

#[derive(Debug, Error)]
#[error("cannot open {path}")]
pub struct Open {
    path: PathBuf,
}

#[derive(Debug, Error)]
pub enum Config {
    #[error("{0} is not a directory")]
    NotADirectory(&'static Path),
}
