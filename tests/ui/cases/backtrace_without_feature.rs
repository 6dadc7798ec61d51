// A backtrace field on a compiler that does not allow the unstable member access: the first error
// is the one that says the feature is needed, not one about the runtime's configured-out items.
use quorvex::Error;
use std::backtrace::Backtrace;

#[derive(Debug, Error)]
#[error("cannot connect")]
pub struct Connect {
    #[from]
    source: std::io::Error,
    backtrace: Backtrace,
}
