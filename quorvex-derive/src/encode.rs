//! The compiler's tokens to the engine's wire input (engine/platform/wire.h).

use proc_macro::{token_stream, Delimiter, Spacing, Span, TokenStream, TokenTree};

/// One encoded derive input and what its indices refer to.
pub(crate) struct Input {
    pub(crate) bytes: Vec<u8>,
    /// Every token tree in pre-order: a copy record's index points here.
    pub(crate) trees: Vec<TokenTree>,
    /// Every span the bytes mention; id 0 is the call site.
    pub(crate) spans: Vec<Span>,
}

const IDENT: u8 = 1;
const PUNCT: u8 = 2;
const LITERAL: u8 = 3;
const GROUP_OPEN: u8 = 4;
const GROUP_CLOSE: u8 = 5;

pub(crate) fn encode(stream: TokenStream) -> Input {
    let mut input = Input {
        bytes: Vec::with_capacity(4096),
        trees: Vec::with_capacity(256),
        spans: Vec::with_capacity(512),
    };
    input.bytes.extend_from_slice(b"QVX1");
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
    fn push(&mut self, tree: TokenTree) {
        match &tree {
            TokenTree::Ident(ident) => {
                let span = self.span(ident.span());
                let text = ident.to_string();
                let (raw, text) = match text.strip_prefix("r#") {
                    Some(bare) => (1, bare),
                    None => (0, text.as_str()),
                };
                self.bytes.push(IDENT);
                self.u32(span);
                self.bytes.push(raw);
                self.text(text);
            }
            TokenTree::Punct(punct) => {
                let span = self.span(punct.span());
                self.bytes.push(PUNCT);
                self.u32(span);
                // Punctuation is ASCII by the compiler's own rules.
                self.bytes.push(punct.as_char() as u8);
                self.bytes.push(u8::from(punct.spacing() == Spacing::Joint));
            }
            TokenTree::Literal(literal) => {
                let span = self.span(literal.span());
                self.bytes.push(LITERAL);
                self.u32(span);
                self.text(&literal.to_string());
            }
            TokenTree::Group(group) => {
                let whole = self.span(group.span());
                let open = self.span(group.span_open());
                let close = self.span(group.span_close());
                self.bytes.push(GROUP_OPEN);
                self.bytes.push(delimiter_code(group.delimiter()));
                self.u32(whole);
                self.u32(open);
                self.u32(close);
            }
        }
        self.trees.push(tree);
    }

    fn span(&mut self, span: Span) -> u32 {
        self.spans.push(span);
        (self.spans.len() - 1) as u32
    }

    fn u32(&mut self, value: u32) {
        self.bytes.extend_from_slice(&value.to_le_bytes());
    }

    fn text(&mut self, text: &str) {
        self.u32(text.len() as u32);
        self.bytes.extend_from_slice(text.as_bytes());
    }
}

fn delimiter_code(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => 0,
        Delimiter::Bracket => 1,
        Delimiter::Brace => 2,
        Delimiter::None => 3,
    }
}
