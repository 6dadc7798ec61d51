// A malformed format string is reported by the formatting macro, inside the user's string.
use quorvex::Error;

#[derive(Debug, Error)]
#[error("value {code")]
pub struct Unterminated {
    pub code: u8,
}
