// `{2}` names no field of a two-field tuple struct, so it stays a positional argument,
// and there is none.
use quorvex::Error;

#[derive(Debug, Error)]
#[error("{0} {1} {2}")]
pub struct Pair(pub u8, pub u8);
