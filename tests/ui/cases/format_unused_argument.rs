// An explicit argument that the string never uses.
use quorvex::Error;

#[derive(Debug, Error)]
#[error("code {code}", self.code + 1)]
pub struct Unused {
    pub code: u8,
}
