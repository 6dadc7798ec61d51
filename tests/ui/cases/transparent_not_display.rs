// A transparent variant whose field has no Display: the message cannot be forwarded.
use quorvex::Error;

#[derive(Debug)]
pub struct Silent;

#[derive(Debug, Error)]
pub enum Failure {
    #[error(transparent)]
    Inner(Silent),
}
