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

/// Derives `std::error::Error` for a struct or an enum, `Display` from its `#[error("...")]`
/// messages and `From` for a `#[from]` field. Depend on `quorvex` and write
/// `use quorvex::Error;` (in an edition-2015 crate, with `extern crate quorvex;` at the crate
/// root): the generated code names its runtime as `quorvex`.
///
/// | attribute | where | what it does |
/// |---|---|---|
/// | `#[error("...", args...)]` | struct, enum, variant | the `Display` message |
/// | `#[error(transparent)]` | struct, enum, variant with one field | `Display` and `source` forward to that field |
/// | `#[source]` | field | `source()` returns this field |
/// | `#[from]` | field | also the source; generates `From<FieldType>` |
/// | `#[backtrace]` | field | `provide` offers this field as the error's backtrace |
///
/// - [Messages](../quorvex/index.html#messages-error) name fields as `format!` names its
///   arguments: `{name}`, `{0}`, with every formatting option (`{code:#06x}`, `{key:?}`). In
///   [further arguments](../quorvex/index.html#further-arguments) `.field` (or `.0`) stands for a
///   field: `#[error("{} of {} bytes", .expected - .found, .expected)]`.
/// - [The source](../quorvex/index.html#sources-source-from-and-fields-named-source) is the first
///   field marked `#[source]` or `#[from]`, else a field named `source`; its type is an error,
///   `'static` (a `Box<dyn Error + Send + Sync>` serves), and may be an `Option` of one.
/// - [`#[from]`](../quorvex/index.html#conversions-from) needs a struct or variant whose other
///   fields are at most a backtrace and a
///   [`&'static Location<'static>`](../quorvex/index.html#where-it-happened-location), which the
///   conversion fills with the place of the `?`.
/// - [A backtrace](../quorvex/index.html#backtraces-backtrace) (a `Backtrace` field, or one marked
///   `#[backtrace]`) needs the unstable `error_generic_member_access`.
///
/// The [`quorvex` documentation](../quorvex/index.html) has a runnable example of each attribute,
/// [the rules](../quorvex/index.html#the-rules) in full and
/// [every message](../quorvex/index.html#diagnostics) the derive reports.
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
