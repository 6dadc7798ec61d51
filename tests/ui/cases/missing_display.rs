// Without a message the struct has no Display, which the error trait needs.
use quorvex::Error;

#[derive(Debug, Error)]
pub struct Silent {
    pub code: u8,
}
