//! Validated answer records to compiler tokens.

use crate::decode::{self, Op};
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

/// A group being filled: its delimiter and span, and the trees of the group around it.
struct Frame {
    delimiter: Delimiter,
    span: Span,
    outer: Vec<TokenTree>,
}

/// Builds the answer's tokens. `ops` come from `decode::parse` for this very input, so every span
/// id and copy index is in range and the groups balance.
pub(crate) fn assemble(ops: &[Op<'_>], trees: &[TokenTree], spans: &[Span]) -> Result<TokenStream, String> {
    let mut current: Vec<TokenTree> = Vec::with_capacity(ops.len());
    let mut open: Vec<Frame> = Vec::new();
    for op in ops {
        let tree = match *op {
            Op::Open { delimiter, span } => {
                let outer = std::mem::take(&mut current);
                open.push(Frame { delimiter: delimiter_of(delimiter), span: spans[span], outer });
                continue;
            }
            Op::Close => {
                let frame = open.pop().ok_or("its answer closes a group it never opened")?;
                let inner = std::mem::replace(&mut current, frame.outer);
                let mut group = Group::new(frame.delimiter, inner.into_iter().collect());
                group.set_span(frame.span);
                TokenTree::Group(group)
            }
            Op::Copy { index } => trees[index].clone(),
            Op::Ident { span, text, raw } => TokenTree::Ident(ident(text, raw, spans[span])?),
            Op::Punct { span, ch, joint } => {
                let mut punct = Punct::new(ch, if joint { Spacing::Joint } else { Spacing::Alone });
                punct.set_span(spans[span]);
                TokenTree::Punct(punct)
            }
            Op::Literal { span, spelling } => {
                let mut literal: Literal = spelling
                    .parse()
                    .map_err(|_| format!("its answer has the literal {spelling}, which does not lex"))?;
                literal.set_span(spans[span]);
                TokenTree::Literal(literal)
            }
        };
        current.push(tree);
    }
    Ok(current.into_iter().collect())
}

/// ASCII identifiers were checked exactly and go straight to the constructors. Others are lexed by
/// the compiler, whose verdict on Unicode identifiers is the one that counts and which, unlike the
/// constructors, reports a refusal instead of panicking.
fn ident(text: &str, raw: bool, span: Span) -> Result<Ident, String> {
    if text.is_ascii() {
        return Ok(if raw { Ident::new_raw(text, span) } else { Ident::new(text, span) });
    }
    let spelled = if raw { format!("r#{text}") } else { text.to_owned() };
    let refused = || format!("its answer has the identifier {spelled:?}, which does not lex as one");
    let mut lexed = spelled.parse::<TokenStream>().map_err(|_| refused())?.into_iter();
    match (lexed.next(), lexed.next()) {
        (Some(TokenTree::Ident(mut ident)), None) => {
            ident.set_span(span);
            Ok(ident)
        }
        _ => Err(refused()),
    }
}

fn delimiter_of(delimiter: decode::Delimiter) -> Delimiter {
    match delimiter {
        decode::Delimiter::Parenthesis => Delimiter::Parenthesis,
        decode::Delimiter::Bracket => Delimiter::Bracket,
        decode::Delimiter::Brace => Delimiter::Brace,
        decode::Delimiter::None => Delimiter::None,
    }
}
