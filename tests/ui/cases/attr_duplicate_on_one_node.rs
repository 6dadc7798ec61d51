// The same attribute twice on one node is reported at the second one.
use quorvex::Error;

#[derive(Debug, Error)]
#[error("a")]
pub struct TwoSource {
    #[source]
    #[source]
    pub cause: std::io::Error,
}

#[derive(Debug, Error)]
#[error("b")]
pub struct TwoBacktrace {
    #[backtrace]
    #[backtrace]
    pub trace: std::backtrace::Backtrace,
}

#[derive(Debug, Error)]
#[error("c")]
pub struct TwoFrom {
    #[from]
    #[from]
    pub cause: std::io::Error,
}

// Forms of `from` with arguments or a value belong to someone else and are not counted.
#[derive(Debug, Error)]
#[error("d")]
pub struct FromWithArgumentsIgnored {
    #[from(other)]
    #[from = "x"]
    #[from]
    #[from]
    pub cause: std::io::Error,
}

#[derive(Debug, Error)]
#[error(transparent)]
#[error(transparent)]
pub struct TwoTransparent(std::io::Error);

#[derive(Debug, Error)]
#[error("first")]
#[error("second")]
pub struct TwoDisplay;

// The arguments of the second display are read before the duplicate is noticed.
#[derive(Debug, Error)]
#[error("first")]
#[error(42)]
pub struct SecondDisplayMalformed;
