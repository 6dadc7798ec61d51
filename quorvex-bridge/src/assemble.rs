//! Checked answer records to compiler tokens.

use crate::decode::{self, Build, Fault};
use crate::wire::RESOLVED_AT_CALL_SITE;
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
    /// levels, so that a group costs no vector of its own until it closes.
    stack: Vec<TokenTree>,
    open: Vec<Open>,
    /// Every identifier built from its text, in order: an identifier again is a clone of one.
    idents: Vec<Ident>,
    /// The span of the records being read, as the last span record set it.
    span: Span,
    resolved: ResolvedSpans<Span>,
}

/// Input spans resolved at the call site, by span id: each resolution asks the compiler, and the
/// engine flags nearly every token it writes so.
struct ResolvedSpans<S> {
    /// Per input span, 1 + where its resolution is in `spans`, or 0 while it has none.
    slots: Vec<u32>,
    spans: Vec<S>,
}

impl<S: Copy> ResolvedSpans<S> {
    fn new(spans: usize) -> Self {
        ResolvedSpans {
            slots: vec![0; spans],
            spans: Vec::with_capacity(64),
        }
    }

    /// The resolution of the span `location`, made by `resolve` the first time only.
    fn get(&mut self, location: usize, resolve: impl FnOnce() -> S) -> S {
        let slot = self.slots[location] as usize;
        if slot != 0 {
            return self.spans[slot - 1];
        }
        let span = resolve();
        self.spans.push(span);
        self.slots[location] = self.spans.len() as u32;
        span
    }
}

impl<'i> Assembler<'i> {
    pub(crate) fn new(trees: &'i [TokenTree], spans: &'i [Span]) -> Self {
        Assembler {
            trees,
            spans,
            stack: Vec::with_capacity(256),
            open: Vec::with_capacity(16),
            idents: Vec::with_capacity(64),
            span: Span::call_site(),
            resolved: ResolvedSpans::new(spans.len()),
        }
    }

    /// The whole answer, once the reader has accepted it. (By value: a vector's own iterator costs
    /// an unoptimised build less per tree than a drain.)
    pub(crate) fn finish(self) -> TokenStream {
        self.stack.into_iter().collect()
    }

    fn push_literal(&mut self, mut literal: Literal) {
        literal.set_span(self.span);
        self.stack.push(TokenTree::Literal(literal));
    }
}

impl<'a> Build<'a> for Assembler<'_> {
    fn span(&mut self, id: usize) {
        self.span = if id & RESOLVED_AT_CALL_SITE == 0 {
            self.spans[id]
        } else {
            let location = id & !RESOLVED_AT_CALL_SITE;
            let span = self.spans[location];
            self.resolved
                .get(location, || span.resolved_at(Span::call_site()))
        };
    }

    fn ident(&mut self, text: &'a str, raw: bool, ascii: bool) -> Result<(), Fault<'a>> {
        let span = self.span;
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
        self.idents.push(ident.clone());
        self.stack.push(TokenTree::Ident(ident));
        Ok(())
    }

    fn ident_again(&mut self, ordinal: usize) {
        let mut ident = self.idents[ordinal].clone();
        ident.set_span(self.span);
        self.stack.push(TokenTree::Ident(ident));
    }

    fn punct(&mut self, ch: char, joint: bool) {
        let spacing = if joint {
            Spacing::Joint
        } else {
            Spacing::Alone
        };
        let mut punct = Punct::new(ch, spacing);
        punct.set_span(self.span);
        self.stack.push(TokenTree::Punct(punct));
    }

    // The compiler spells the literals from their values, so that none is lexed.
    fn string(&mut self, value: &'a str) {
        self.push_literal(Literal::string(value));
    }

    fn integer(&mut self, value: u32) {
        self.push_literal(Literal::u32_unsuffixed(value));
    }

    fn open(&mut self, delimiter: decode::Delimiter) {
        let delimiter = match delimiter {
            decode::Delimiter::Parenthesis => Delimiter::Parenthesis,
            decode::Delimiter::Bracket => Delimiter::Bracket,
            decode::Delimiter::Brace => Delimiter::Brace,
            decode::Delimiter::None => Delimiter::None,
        };
        self.open.push(Open {
            start: self.stack.len(),
            delimiter,
            span: self.span,
        });
    }

    fn close(&mut self) {
        // The reader hands over a close only for a group it saw open.
        let Some(open) = self.open.pop() else {
            return;
        };
        // An empty group's stream is the empty stream, which asks nothing of the compiler. A group
        // of one tree, which is common (`(x)`, `[0]`, `{ x }`), makes its stream from that tree
        // alone, and a longer one from its trees moved into a vector of their own: the same
        // streams, with less of the iterator machinery that an unoptimised build pays per tree
        // (callgrind, 30 derives: 0.22M and 0.10M instructions of 26.8M).
        let stream = match self.stack.len() - open.start {
            0 => TokenStream::new(),
            1 => match self.stack.pop() {
                Some(tree) => TokenStream::from(tree),
                None => TokenStream::new(),
            },
            _ => self.stack.split_off(open.start).into_iter().collect(),
        };
        let mut group = Group::new(open.delimiter, stream);
        group.set_span(open.span);
        self.stack.push(TokenTree::Group(group));
    }

    fn copy(&mut self, index: usize) {
        self.stack.push(self.trees[index].clone());
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn resolves_each_span_once() {
        let mut resolved = ResolvedSpans::new(4);
        let mut asked = Vec::new();
        for location in [2, 0, 2, 3, 0, 2, 3] {
            let span = resolved.get(location, || {
                asked.push(location);
                location * 10
            });
            assert_eq!(span, location * 10, "span {location}");
        }
        assert_eq!(asked, [2, 0, 3]);
    }
}
