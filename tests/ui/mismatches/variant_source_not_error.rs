use quorvex::Error;

#[derive(Debug)]
pub struct NotAnError;

#[derive(Debug, Error)]
pub enum Failure {
    #[error("failed")]
    Caused(#[source] NotAnError),
}
