//! Validated answer records to compiler tokens.

use crate::decode::{self, Op};
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::panic;

/// A group being filled: its delimiter and span, and the trees of the group around it.
struct Frame {
    delimiter: Delimiter,
    span: Span,
    outer: Vec<TokenTree>,
}

/// Builds the answer's tokens. `ops` come from `decode::parse` for this very input, so every span
/// id and copy index is in range and the groups balance.
pub(crate) fn assemble(
    ops: &[Op<'_>],
    trees: &[TokenTree],
    spans: &[Span],
) -> Result<TokenStream, String> {
    let span_of = |id: usize| {
        if id & decode::RESOLVED_AT_CALL_SITE == 0 {
            spans[id]
        } else {
            spans[id & !decode::RESOLVED_AT_CALL_SITE].resolved_at(Span::call_site())
        }
    };
    let mut current: Vec<TokenTree> = Vec::with_capacity(ops.len());
    let mut open: Vec<Frame> = Vec::new();
    for op in ops {
        let tree = match *op {
            Op::Open { delimiter, span } => {
                let outer = std::mem::take(&mut current);
                open.push(Frame {
                    delimiter: delimiter_of(delimiter),
                    span: span_of(span),
                    outer,
                });
                continue;
            }
            Op::Close => {
                let frame = open
                    .pop()
                    .ok_or("its answer closes a group it never opened")?;
                let inner = std::mem::replace(&mut current, frame.outer);
                let mut group = Group::new(frame.delimiter, inner.into_iter().collect());
                group.set_span(frame.span);
                TokenTree::Group(group)
            }
            Op::Copy { index } => trees[index].clone(),
            Op::Ident { span, text, raw } => TokenTree::Ident(ident(text, raw, span_of(span))?),
            Op::Punct { span, ch, joint } => {
                let mut punct = Punct::new(
                    ch,
                    if joint {
                        Spacing::Joint
                    } else {
                        Spacing::Alone
                    },
                );
                punct.set_span(span_of(span));
                TokenTree::Punct(punct)
            }
            Op::Literal { span, spelling } => {
                let mut literal: Literal = spelling.parse().map_err(|_| {
                    format!("its answer has the literal {spelling}, which does not lex")
                })?;
                literal.set_span(span_of(span));
                TokenTree::Literal(literal)
            }
        };
        current.push(tree);
    }
    Ok(current.into_iter().collect())
}

/// ASCII identifiers were checked exactly by `decode`. For others the exact rule (Unicode XID
/// after NFC) is the compiler's, which the constructor asks and then panics on a refusal: that
/// one refusal is caught here and becomes the error it stands for. (Lexing the text instead would
/// make the compiler report its own diagnostics for a bad character.)
fn ident(text: &str, raw: bool, span: Span) -> Result<Ident, String> {
    let make = || {
        if raw {
            Ident::new_raw(text, span)
        } else {
            Ident::new(text, span)
        }
    };
    if text.is_ascii() {
        return Ok(make());
    }
    panic::catch_unwind(make)
        .map_err(|_| format!("its answer has the identifier {text:?}, which the compiler refuses"))
}

fn delimiter_of(delimiter: decode::Delimiter) -> Delimiter {
    match delimiter {
        decode::Delimiter::Parenthesis => Delimiter::Parenthesis,
        decode::Delimiter::Bracket => Delimiter::Bracket,
        decode::Delimiter::Brace => Delimiter::Brace,
        decode::Delimiter::None => Delimiter::None,
    }
}
