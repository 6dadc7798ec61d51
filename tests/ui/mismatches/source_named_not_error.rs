use quorvex::Error;

#[derive(Debug)]
pub struct NotAnError;

#[derive(Debug, Error)]
#[error("failed")]
pub struct Failure {
    pub source: NotAnError,
}
