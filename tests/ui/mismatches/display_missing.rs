use quorvex::Error;

#[derive(Debug)]
pub struct Detail;

#[derive(Debug, Error)]
#[error("failed: {detail}")]
pub struct Failure {
    pub detail: Detail,
}
