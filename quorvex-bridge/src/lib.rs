//! The token bridge of quorvex's derive: the compiler's tokens to the wire format of its C++
//! engine, and the engine's answer back to the compiler's tokens. Depend on `quorvex`, not on
//! this crate, which serves only `quorvex-derive` and changes with it.
//!
//! The bridge is a crate of its own so that the compiler builds it while `quorvex-derive`'s build
//! script compiles the engine; the proc-macro crate on top is left a thin registration that
//! calls the engine between [`encode`] and [`decode`]. The bridge never calls the engine itself:
//! the engine's C ABI is declared in the crate whose build script links the engine.

extern crate proc_macro;

mod assemble;
mod decode;
mod encode;
mod wire;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

pub use encode::Input;
pub use wire::HEADER;

/// The derive input in the engine's wire format, with the tokens and spans its answer refers to.
pub fn encode(input: TokenStream) -> Input {
    encode::encode(input)
}

/// The engine's answer to `input` as the compiler's tokens, or why the answer was refused.
pub fn decode(input: &Input, answer: &[u8]) -> Result<TokenStream, String> {
    let mut assembler = assemble::Assembler::new(&input.trees, &input.spans);
    decode::read(answer, input.trees.len(), input.spans.len(), &mut assembler)
        .map_err(|fault| fault.to_string())?;
    Ok(assembler.finish())
}

/// `::core::compile_error! { "..." }` at the call site, for a fault of the bridge or the engine.
pub fn internal_error(fault: &str) -> TokenStream {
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
