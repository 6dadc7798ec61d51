use quorvex::Error;

#[derive(Debug, Error)]
#[error("at {0:p}")]
pub struct Failure(pub u32);
