use super::Error;

#[derive(Debug, Error)]
#[error("i/o: {source}")]
pub struct IoError {
    #[from]
    source: std::io::Error,
}
