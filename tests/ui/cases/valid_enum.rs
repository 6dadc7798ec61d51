// Enum-wide rules: every variant needs a message once one has, a variant sharing the enum's
// message has the fields it names, and From types are unique.
use quorvex::Error;
use std::io;

#[derive(Debug, Error)]
pub enum MissingDisplay {
    #[error("first")]
    First,
    Second {
        code: u8,
    },
}

#[derive(Debug, Error)]
#[error("request {id} failed")]
pub enum SharedMessage {
    Timeout { id: u32 },
    Refused,
}

#[derive(Debug, Error)]
pub enum SameFromType {
    #[error("a")]
    A(#[from] io::Error),
    #[error("b")]
    B(u8),
    #[error("c")]
    C {
        #[from]
        cause: io::Error,
    },
}
