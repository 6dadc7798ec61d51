use quorvex::Error;

#[derive(Debug, Error)]
#[error("failed")]
pub struct Failure {
    pub source: u8,
}
