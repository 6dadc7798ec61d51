// Two `From` conversions that only the compiler can tell are one: the conflict is reported at
// the later `#[from]` field, with the earlier one as the first implementation, as it is for
// hand-written impls.
use quorvex::Error;
use std::io;

#[derive(Debug, Error)]
pub enum TwoSpellings {
    #[error("read")]
    Read(#[from] io::Error),
    #[error("write")]
    Write {
        #[from]
        cause: std::io::Error,
    },
}

#[derive(Debug, Error)]
pub enum TwoParameters<R, W> {
    #[error("read")]
    Read(#[from] R),
    #[error("write")]
    Write(#[from] W),
}
