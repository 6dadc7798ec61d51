use crate::Error;

#[derive(Debug, Error)]
#[error("inner {0}")]
pub struct Inner(pub u8);
