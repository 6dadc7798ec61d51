use quorvex::Error;

#[derive(Debug, Error)]
#[error("ratio {0:e}")]
pub struct Failure(pub String);
