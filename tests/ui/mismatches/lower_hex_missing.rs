use quorvex::Error;

#[derive(Debug, Error)]
#[error("code {code:#06x}")]
pub struct Failure {
    pub code: f64,
}
