// A lone `}` is rejected by the formatting macro, with the literal left as written.
use quorvex::Error;

#[derive(Debug, Error)]
#[error("closing } brace {code}")]
pub struct LoneClosing {
    pub code: u8,
}
