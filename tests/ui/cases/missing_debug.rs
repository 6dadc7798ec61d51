// The error trait needs Debug; the derive does not provide it.
use quorvex::Error;

#[derive(Error)]
#[error("no debug")]
pub struct NoDebug;
