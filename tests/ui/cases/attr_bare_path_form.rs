// `source` and `backtrace` take no arguments and no value.
use quorvex::Error;

#[derive(Debug, Error)]
#[error("a")]
pub struct SourceWithArguments {
    #[source(inner)]
    pub cause: std::io::Error,
}

#[derive(Debug, Error)]
#[error("b")]
pub struct SourceWithValue {
    #[source = "cause"]
    pub cause: std::io::Error,
}

#[derive(Debug, Error)]
#[error("c")]
pub struct BacktraceWithArguments {
    #[backtrace[capture]]
    pub trace: std::backtrace::Backtrace,
}

#[derive(Debug, Error)]
#[error("d")]
pub struct BacktraceWithValue {
    #[backtrace = true]
    pub trace: std::backtrace::Backtrace,
}
