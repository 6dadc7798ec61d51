use quorvex::Error;

#[derive(Debug)]
pub struct Opaque;

impl std::fmt::Display for Opaque {
    fn fmt(&self, formatter: &mut std::fmt::Formatter) -> std::fmt::Result {
        formatter.write_str("opaque")
    }
}

#[derive(Debug, Error)]
pub enum Wrapper {
    #[error(transparent)]
    Other(Opaque),
}
