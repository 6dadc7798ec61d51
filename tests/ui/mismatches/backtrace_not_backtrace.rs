#![feature(error_generic_member_access)]
use quorvex::Error;

#[derive(Debug, Error)]
#[error("failed")]
pub struct Failure {
    #[backtrace]
    pub trace: String,
}
