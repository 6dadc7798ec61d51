use quorvex::Error;

#[derive(Debug)]
pub struct Detail;

#[derive(Debug, Error)]
pub enum Failure {
    #[error("failed: {0}")]
    Detailed(Detail),
}
