// Field attributes on items and variants, and display attributes on fields.
use quorvex::Error;

#[derive(Debug, Error)]
#[from]
#[error("a")]
pub struct FromOnStruct(std::io::Error);

#[derive(Debug, Error)]
#[error("b")]
#[source]
pub struct SourceOnStruct(std::io::Error);

#[derive(Debug, Error)]
#[backtrace]
#[error("c")]
pub struct BacktraceOnStruct;

#[derive(Debug, Error)]
pub enum SourceOnVariant {
    #[error("d")]
    #[source]
    Io(std::io::Error),
}

#[derive(Debug, Error)]
#[from]
pub enum FromOnEnum {
    #[error("e")]
    Io(std::io::Error),
}

#[derive(Debug, Error)]
#[error("f")]
pub struct DisplayOnField {
    #[error("g")]
    pub cause: std::io::Error,
}

#[derive(Debug, Error)]
#[error("h")]
#[error(transparent)]
pub struct BothOnStruct(std::io::Error);

#[derive(Debug, Error)]
pub enum BothOnVariant {
    #[error(transparent)]
    #[error("i")]
    Io(std::io::Error),
}

// An inherited display conflicts with the variant's own transparent attribute; the
// diagnostic points at the enum's attribute, which the variant received.
#[derive(Debug, Error)]
#[error("j")]
pub enum InheritedConflict {
    Plain,
    #[error(transparent)]
    Io(std::io::Error),
}
