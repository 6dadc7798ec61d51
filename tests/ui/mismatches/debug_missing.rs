use quorvex::Error;

pub struct Detail;

#[derive(Error)]
#[error("failed: {0:?}")]
pub struct Failure(pub Detail);

impl std::fmt::Debug for Failure {
    fn fmt(&self, formatter: &mut std::fmt::Formatter) -> std::fmt::Result {
        formatter.write_str("Failure")
    }
}
