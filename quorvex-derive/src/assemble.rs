//! Checked answer records to compiler tokens.

use crate::decode::{self, Build, Fault, Shape};
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::panic;

/// A group being filled: where its trees start on the stack, its delimiter and its span.
struct Open {
    start: usize,
    delimiter: Delimiter,
    span: Span,
}

/// Builds the answer's tokens from the records `decode::read` hands over for this very input, so
/// every span id and copy index is in range and every close has its open.
pub(crate) struct Assembler<'i> {
    trees: &'i [TokenTree],
    spans: &'i [Span],
    /// The trees of the outermost stream and of every open group, in order: one buffer for all
    /// levels, so that a group costs no vector of its own.
    stack: Vec<TokenTree>,
    open: Vec<Open>,
}

impl<'i> Assembler<'i> {
    pub(crate) fn new(trees: &'i [TokenTree], spans: &'i [Span]) -> Self {
        Assembler {
            trees,
            spans,
            stack: Vec::with_capacity(256),
            open: Vec::with_capacity(16),
        }
    }

    /// The whole answer, once the reader has accepted it.
    pub(crate) fn finish(mut self) -> TokenStream {
        self.stack.drain(..).collect()
    }

    fn span_of(&self, id: usize) -> Span {
        if id & decode::RESOLVED_AT_CALL_SITE == 0 {
            self.spans[id]
        } else {
            self.spans[id & !decode::RESOLVED_AT_CALL_SITE].resolved_at(Span::call_site())
        }
    }
}

impl<'a> Build<'a> for Assembler<'_> {
    fn ident(
        &mut self,
        span: usize,
        text: &'a str,
        raw: bool,
        ascii: bool,
    ) -> Result<(), Fault<'a>> {
        let span = self.span_of(span);
        let make = || {
            if raw {
                Ident::new_raw(text, span)
            } else {
                Ident::new(text, span)
            }
        };
        // ASCII identifiers were checked exactly by the reader. For others the exact rule
        // (Unicode XID after NFC) is the compiler's, which the constructor asks and then panics on
        // a refusal: that one refusal is caught here and becomes the fault it stands for. (Lexing
        // the text instead would make the compiler report its own diagnostics for a bad
        // character.)
        let ident = if ascii {
            make()
        } else {
            panic::catch_unwind(make).map_err(|_| Fault::RefusedIdent(text))?
        };
        self.stack.push(TokenTree::Ident(ident));
        Ok(())
    }

    fn punct(&mut self, span: usize, ch: char, joint: bool) {
        let spacing = if joint {
            Spacing::Joint
        } else {
            Spacing::Alone
        };
        let mut punct = Punct::new(ch, spacing);
        punct.set_span(self.span_of(span));
        self.stack.push(TokenTree::Punct(punct));
    }

    fn literal(
        &mut self,
        span: usize,
        spelling: &'a str,
        shape: Shape<'a>,
    ) -> Result<(), Fault<'a>> {
        let mut literal = match shape {
            Shape::Str(value) => Literal::string(value),
            Shape::Int(value) => Literal::u32_unsuffixed(value),
            Shape::Lexed => match spelling.parse::<Literal>() {
                Ok(literal) => literal,
                Err(_) => return Err(Fault::UnlexedLiteral(spelling)),
            },
        };
        literal.set_span(self.span_of(span));
        self.stack.push(TokenTree::Literal(literal));
        Ok(())
    }

    fn open(&mut self, delimiter: decode::Delimiter, span: usize) {
        let delimiter = match delimiter {
            decode::Delimiter::Parenthesis => Delimiter::Parenthesis,
            decode::Delimiter::Bracket => Delimiter::Bracket,
            decode::Delimiter::Brace => Delimiter::Brace,
            decode::Delimiter::None => Delimiter::None,
        };
        let span = self.span_of(span);
        self.open.push(Open {
            start: self.stack.len(),
            delimiter,
            span,
        });
    }

    fn close(&mut self) {
        // The reader hands over a close only for a group it saw open.
        let Some(open) = self.open.pop() else {
            return;
        };
        // An empty group's stream is the empty stream, which asks nothing of the compiler.
        let stream = if open.start == self.stack.len() {
            TokenStream::new()
        } else {
            self.stack.drain(open.start..).collect()
        };
        let mut group = Group::new(open.delimiter, stream);
        group.set_span(open.span);
        self.stack.push(TokenTree::Group(group));
    }

    fn copy(&mut self, index: usize) {
        self.stack.push(self.trees[index].clone());
    }
}
