use quorvex::Error;

#[derive(Debug, Error)]
#[error("failed")]
pub struct Failure {
    #[source]
    pub cause: Option<String>,
}
