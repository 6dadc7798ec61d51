//! The derive macro behind [`quorvex`](../quorvex/index.html): `#[derive(Error)]`.
//!
//! The documentation is the `quorvex` crate's: what each attribute does, the rules the derive
//! enforces and every message it reports, with examples that run. Read it with
//! `cargo doc -p quorvex --open`, or on the [`quorvex`](../quorvex/index.html) page beside this
//! one. Depend on `quorvex`, not on this crate: the generated code calls the runtime there.
//!
//! This crate is only the door to the compiler. The expansion itself is done by an engine written
//! in C++20, compiled by this crate's build script; the token bridge (`quorvex-bridge`) turns
//! the compiler's tokens into the engine's wire format and the answer back into tokens, and
//! this crate calls the engine through its C ABI in between.

extern crate proc_macro;

mod engine;

use proc_macro::TokenStream;
use std::panic::{self, AssertUnwindSafe};

/// Derives `std::error::Error`, and `Display` and `From` as the helper attributes ask; the
/// `quorvex` crate documents them.
#[proc_macro_derive(Error, attributes(backtrace, error, from, source))]
pub fn derive_error(input: TokenStream) -> TokenStream {
    // The bridge validates everything it builds from, so a panic here is a bug of its own; it
    // still must not take the compiler's macro machinery down with a bare panic message.
    match panic::catch_unwind(AssertUnwindSafe(|| expand(input))) {
        Ok(Ok(tokens)) => tokens,
        Ok(Err(fault)) => quorvex_bridge::internal_error(&fault),
        Err(_) => quorvex_bridge::internal_error("the token bridge panicked"),
    }
}

fn expand(input: TokenStream) -> Result<TokenStream, String> {
    let input = quorvex_bridge::encode(input);
    let answer = engine::derive_error(input.bytes())?;
    quorvex_bridge::decode(&input, answer.bytes())
}
