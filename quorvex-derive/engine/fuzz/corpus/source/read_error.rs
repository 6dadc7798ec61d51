#[error("read failed: {source}")]
pub struct ReadError {
    #[from]
    source: io::Error,
}
