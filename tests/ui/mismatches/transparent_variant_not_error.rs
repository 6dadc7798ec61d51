use quorvex::Error;

#[derive(Debug, Error)]
pub enum Wrapper {
    #[error(transparent)]
    Other(String),
}
