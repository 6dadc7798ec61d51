//! Every shape of input the derive accepts, compiled with all warnings denied.
//!
//! Generated code must be silent in the user's crate: no lint of rustc or clippy may fire on
//! it, whatever the user denies. This library is what the lint checks build; the behaviour
//! tests under `tests/` reuse some of its types.

#![deny(warnings)]
#![deny(unused_qualifications)]
#![deny(clippy::all, clippy::pedantic)]
#![cfg_attr(error_generic_member_access, feature(error_generic_member_access))]

pub mod enums;
pub mod generic;
pub mod located;
pub mod module_allowances;
pub mod report_chain;
pub mod structs;

#[cfg(error_generic_member_access)]
pub mod traced;
