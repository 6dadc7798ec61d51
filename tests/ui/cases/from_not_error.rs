// A `#[from]` field is also the source, so its type must be an error.
use quorvex::Error;

#[derive(Debug, Error)]
#[error("failed")]
pub struct Failure(#[from] String);
