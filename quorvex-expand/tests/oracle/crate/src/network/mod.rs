use quorvex::Error;

#[derive(Debug, Error)]
pub enum NetError {
    #[error("timed out")]
    Timeout,
    #[cfg(feature = "retry")]
    #[error("gave up")]
    GaveUp,
}
