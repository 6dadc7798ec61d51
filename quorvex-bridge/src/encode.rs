//! The compiler's tokens to the engine's wire input (engine/platform/wire/wire.h).

use crate::wire::{self, GROUP_CLOSE, GROUP_OPEN, IDENT, LITERAL, PUNCT};
use proc_macro::{token_stream, Delimiter, Spacing, Span, TokenStream, TokenTree};
use std::fmt;
use std::io::Write;

/// One encoded derive input and what its indices refer to.
pub struct Input {
    pub(crate) bytes: Vec<u8>,
    /// Every token tree in pre-order: a copy record's index points here.
    pub(crate) trees: Vec<TokenTree>,
    /// Every span the bytes mention; id 0 is the call site.
    pub(crate) spans: Vec<Span>,
}

pub(crate) fn encode(stream: TokenStream) -> Input {
    let mut input = Input {
        bytes: Vec::with_capacity(4096),
        trees: Vec::with_capacity(256),
        spans: Vec::with_capacity(512),
    };
    input.bytes.extend_from_slice(wire::HEADER);
    input.spans.push(Span::call_site());
    // The groups being walked, innermost last: an explicit stack, since the compiler hands over
    // nesting as deep as its own parser allowed.
    let mut open: Vec<token_stream::IntoIter> = vec![stream.into_iter()];
    while let Some(trees) = open.last_mut() {
        let Some(tree) = trees.next() else {
            open.pop();
            if !open.is_empty() {
                input.bytes.push(GROUP_CLOSE);
            }
            continue;
        };
        if let TokenTree::Group(group) = &tree {
            open.push(group.stream().into_iter());
        }
        input.push(tree);
    }
    input
}

impl Input {
    /// The input as the engine reads it.
    pub fn bytes(&self) -> &[u8] {
        &self.bytes
    }

    fn push(&mut self, tree: TokenTree) {
        match &tree {
            TokenTree::Ident(ident) => {
                let span = self.span(ident.span());
                let record = [IDENT, span[0], span[1], span[2], span[3], 0];
                self.bytes.extend_from_slice(&record);
                let raw_at = self.bytes.len() - 1;
                let text = self.text(ident);
                // The engine takes a raw identifier's name and its rawness apart.
                if self.bytes[text..].starts_with(b"r#") {
                    self.bytes.drain(text..text + 2);
                    self.bytes[raw_at] = 1;
                    self.patch_length(text);
                }
            }
            TokenTree::Punct(punct) => {
                let span = self.span(punct.span());
                // Punctuation is ASCII by the compiler's own rules.
                let ch = punct.as_char() as u8;
                let joint = u8::from(punct.spacing() == Spacing::Joint);
                let record = [PUNCT, span[0], span[1], span[2], span[3], ch, joint];
                self.bytes.extend_from_slice(&record);
            }
            TokenTree::Literal(literal) => {
                let span = self.span(literal.span());
                let record = [LITERAL, span[0], span[1], span[2], span[3]];
                self.bytes.extend_from_slice(&record);
                self.text(literal);
            }
            TokenTree::Group(group) => {
                let delimiter = delimiter_code(group.delimiter());
                let w = self.span(group.span());
                let o = self.span(group.span_open());
                let c = self.span(group.span_close());
                let record = [
                    GROUP_OPEN, delimiter, w[0], w[1], w[2], w[3], o[0], o[1], o[2], o[3], c[0],
                    c[1], c[2], c[3],
                ];
                self.bytes.extend_from_slice(&record);
            }
        }
        self.trees.push(tree);
    }

    /// Numbers a span; its id as the wire writes it.
    fn span(&mut self, span: Span) -> [u8; 4] {
        let id = self.spans.len() as u32;
        self.spans.push(span);
        id.to_le_bytes()
    }

    /// Writes a token's text with its length in front, straight into the buffer rather than
    /// through a string of its own; where the text starts.
    fn text(&mut self, token: &dyn fmt::Display) -> usize {
        self.bytes.extend_from_slice(&[0; 4]);
        let start = self.bytes.len();
        // Writing into a vector cannot fail.
        let _ = write!(self.bytes, "{token}");
        self.patch_length(start);
        start
    }

    /// Sets the length in front of the text that starts at `start` and runs to the end.
    fn patch_length(&mut self, start: usize) {
        let length = (self.bytes.len() - start) as u32;
        self.bytes[start - 4..start].copy_from_slice(&length.to_le_bytes());
    }
}

fn delimiter_code(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => wire::PARENTHESIS,
        Delimiter::Bracket => wire::BRACKET,
        Delimiter::Brace => wire::BRACE,
        Delimiter::None => wire::NONE,
    }
}
