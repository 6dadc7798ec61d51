// The same named argument given twice is the formatting macro's error.
use quorvex::Error;

#[derive(Debug, Error)]
#[error("{x}", x = 1, x = 2)]
pub struct Twice {
    pub x: u8,
}
