// Rules across the fields of one struct or variant.
use quorvex::Error;
use std::backtrace::Backtrace;
use std::io;

#[derive(Debug, Error)]
#[error("a")]
pub struct TwoFromFields {
    #[from]
    pub first: io::Error,
    #[from]
    pub second: io::Error,
}

#[derive(Debug, Error)]
#[error("b")]
pub struct TwoSourceFields(#[source] io::Error, #[source] io::Error);

#[derive(Debug, Error)]
pub enum TwoBacktraceFields {
    #[error("c")]
    Traced {
        #[backtrace]
        first: Backtrace,
        #[backtrace]
        second: Backtrace,
    },
}

#[derive(Debug, Error)]
#[error("d")]
pub struct FromIsNotSource {
    #[from]
    pub a: io::Error,
    #[source]
    pub b: io::Error,
}

#[derive(Debug, Error)]
#[error("e")]
pub struct FromWithExtraField {
    #[from]
    pub source: io::Error,
    pub backtrace: Backtrace,
    pub extra: u8,
}

#[derive(Debug, Error)]
#[error("f")]
pub struct FromThatIsTheBacktrace {
    #[from]
    #[backtrace]
    pub source: io::Error,
    pub extra: u8,
}

#[derive(Debug, Error)]
#[error("g")]
pub struct FromWithPlainExtra(#[from] io::Error, u8);
