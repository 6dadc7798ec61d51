//! The derive macro behind [`quorvex`](../quorvex/index.html): `#[derive(Error)]`.
//!
//! The documentation is the `quorvex` crate's: what each attribute does, the rules the derive
//! enforces and every message it reports, with examples that run. Read it with
//! `cargo doc -p quorvex --open`, or on the [`quorvex`](../quorvex/index.html) page beside this
//! one. Depend on `quorvex`, not on this crate: the generated code calls the runtime there.
//!
//! This crate is only the door to the compiler. The expansion itself is done by an engine written
//! in C++20, compiled by this crate's build script; the bridge here turns the compiler's tokens
//! into the engine's wire format, calls the engine through its C ABI and turns the answer back
//! into tokens.

extern crate proc_macro;

mod assemble;
mod decode;
mod encode;
mod engine;
mod wire;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::panic::{self, AssertUnwindSafe};

/// Derives `std::error::Error`, and `Display` and `From` as the helper attributes ask; the
/// `quorvex` crate documents them.
#[proc_macro_derive(Error, attributes(backtrace, error, from, source))]
pub fn derive_error(input: TokenStream) -> TokenStream {
    // The bridge validates everything it builds from, so a panic here is a bug of its own; it
    // still must not take the compiler's macro machinery down with a bare panic message.
    match panic::catch_unwind(AssertUnwindSafe(|| expand(input))) {
        Ok(Ok(tokens)) => tokens,
        Ok(Err(fault)) => internal_error(&fault),
        Err(_) => internal_error("the token bridge panicked"),
    }
}

fn expand(input: TokenStream) -> Result<TokenStream, String> {
    let input = encode::encode(input);
    let answer = engine::derive_error(&input.bytes)?;
    let mut assembler = assemble::Assembler::new(&input.trees, &input.spans);
    decode::read(
        answer.bytes(),
        input.trees.len(),
        input.spans.len(),
        &mut assembler,
    )
    .map_err(|fault| fault.to_string())?;
    Ok(assembler.finish())
}

/// `::core::compile_error! { "..." }` at the call site.
fn internal_error(fault: &str) -> TokenStream {
    let span = Span::call_site();
    let message = format!("internal error of quorvex's engine: {fault}; please report it");
    let joint = |c| TokenTree::Punct(Punct::new(c, Spacing::Joint));
    let ident = |name| TokenTree::Ident(Ident::new(name, span));
    let body = TokenTree::Literal(Literal::string(&message));
    [
        joint(':'),
        TokenTree::Punct(Punct::new(':', Spacing::Alone)),
        ident("core"),
        joint(':'),
        TokenTree::Punct(Punct::new(':', Spacing::Alone)),
        ident("compile_error"),
        TokenTree::Punct(Punct::new('!', Spacing::Alone)),
        TokenTree::Group(Group::new(Delimiter::Brace, body.into())),
    ]
    .into_iter()
    .collect()
}
