// `{detail}` formats the field with Display, which its type lacks.
use quorvex::Error;

#[derive(Debug)]
pub struct Detail;

#[derive(Debug, Error)]
#[error("failed: {detail}")]
pub struct Failure {
    pub detail: Detail,
}
