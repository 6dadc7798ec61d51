// Every diagnostic of the derive, one item each, compiled in every edition: each must arrive with
// its own message at its own line and column, whatever the edition of the crate (an edition-2015
// crate reads `::core` as a path of its own). The diagnostics page lists the same messages.
extern crate quorvex;

use quorvex::Error;

// Malformed attributes

#[derive(Debug, Error)]
#[error("x")]
pub struct SourceWithArguments {
    #[source(always)]
    cause: std::io::Error,
}

#[derive(Debug, Error)]
#[error]
pub struct BareError;

#[derive(Debug, Error)]
#[error = "x"]
pub struct ErrorWithEquals;

#[derive(Debug, Error)]
#[error()]
pub struct EmptyError;

#[derive(Debug, Error)]
#[error(message)]
pub struct ErrorOfAWord;

#[derive(Debug, Error)]
#[error(transparent, "x")]
pub struct TransparentAndMore(std::io::Error);

#[derive(Debug, Error)]
#[error("{}", .0u8)]
pub struct SuffixedIndex(u8);

#[derive(Debug, Error)]
#[error("{}", .4294967296)]
pub struct HugeIndex(u8);

// Attributes written twice

#[derive(Debug, Error)]
#[error("first")]
#[error("second")]
pub struct TwoMessages;

#[derive(Debug, Error)]
#[error(transparent)]
#[error(transparent)]
pub struct TwiceTransparent(std::io::Error);

#[derive(Debug, Error)]
#[error("x")]
pub struct TwoSources {
    #[source]
    first: std::io::Error,
    #[source]
    second: std::fmt::Error,
}

#[derive(Debug, Error)]
#[error("x")]
pub struct TwoFroms {
    #[from]
    #[from]
    cause: std::io::Error,
}

#[derive(Debug, Error)]
#[error("x")]
pub struct TwoBacktraces {
    #[backtrace]
    #[backtrace]
    trace: std::backtrace::Backtrace,
}

// Attributes in the wrong place

#[derive(Debug, Error)]
#[error("x")]
#[from]
pub struct FromOnTheItem(std::io::Error);

#[derive(Debug, Error)]
pub enum SourceOnAVariant {
    #[error("x")]
    #[source]
    Io(std::io::Error),
}

#[derive(Debug, Error)]
#[error("x")]
#[backtrace]
pub struct BacktraceOnTheItem;

#[derive(Debug, Error)]
#[error("x")]
pub struct MessageOnAField {
    #[error("the code")]
    code: u32,
}

#[derive(Debug, Error)]
pub struct TransparentField {
    #[error(transparent)]
    inner: std::io::Error,
}

#[derive(Error)]
#[error("x")]
pub union Union {
    code: u32,
}

impl std::fmt::Debug for Union {
    fn fmt(&self, formatter: &mut std::fmt::Formatter) -> std::fmt::Result {
        formatter.write_str("Union")
    }
}

// Messages and transparency

#[derive(Debug, Error)]
pub enum SecondWithoutMessage {
    #[error("first")]
    First,
    Second,
}

#[derive(Debug, Error)]
#[error("request {id} failed")]
pub enum SharedMessage {
    Timeout { id: u32 },
    Refused,
}

#[derive(Debug, Error)]
#[error("x")]
pub enum MessageAndTransparent {
    #[error(transparent)]
    Io(std::io::Error),
}

#[derive(Debug, Error)]
#[error(transparent)]
pub struct TransparentOfTwo {
    inner: std::io::Error,
    context: String,
}

#[derive(Debug, Error)]
#[error(transparent)]
pub struct TransparentWithSource(#[source] std::io::Error);

#[derive(Debug, Error)]
pub enum TransparentVariantWithSource {
    #[error(transparent)]
    Io(#[source] std::io::Error),
}

// Sources and conversions

#[derive(Debug, Error)]
#[error("x")]
pub struct FromBesideSource {
    #[from]
    io: std::io::Error,
    #[source]
    fmt: std::fmt::Error,
}

#[derive(Debug, Error)]
#[error("cannot read {path}")]
pub struct FromWithAnotherField {
    #[from]
    source: std::io::Error,
    path: String,
}

#[derive(Debug, Error)]
pub enum SameSourceTwice {
    #[error("read")]
    Read(#[from] std::io::Error),
    #[error("write")]
    Write(#[from] std::io::Error),
}

#[derive(Debug, Error)]
#[error("x")]
pub struct BorrowedSource<'a> {
    #[source]
    cause: &'a std::io::Error,
}

// The parser's own: a type nested deeper than it follows.

#[derive(Debug, Error)]
#[error("x")]
#[allow(unused_parens)]
pub struct Deep {
    deep: ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((u8)))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))),
}
