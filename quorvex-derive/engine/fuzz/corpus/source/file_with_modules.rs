//! Crate docs.
use quorvex::Error;
mod a {
    #[derive(Debug, quorvex::Error)]
    #[error("inner {x}")]
    pub struct Inner { x: i32 }
    mod b { #[derive(::quorvex::Error)] enum E { #[error("e")] A } }
}
fn f() -> u8 { 1 }
