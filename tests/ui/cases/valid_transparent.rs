// What a transparent error must look like.
use quorvex::Error;

#[derive(Debug, Error)]
#[error(transparent)]
pub struct TwoFields(std::io::Error, u8);

#[derive(Debug, Error)]
#[error(transparent)]
pub struct NoField;

#[derive(Debug, Error)]
pub enum VariantTwoFields {
    #[error(transparent)]
    Io { cause: std::io::Error, code: u8 },
}

#[derive(Debug, Error)]
pub enum VariantNoField {
    #[error(transparent)]
    Nothing,
}

#[derive(Debug, Error)]
#[error(transparent)]
pub struct WithSource(#[source] std::io::Error);

#[derive(Debug, Error)]
pub enum VariantWithSource {
    #[error(transparent)]
    Io(#[source] std::io::Error),
}

#[derive(Debug, Error)]
#[error("outer")]
pub struct OnField {
    #[error(transparent)]
    pub cause: std::io::Error,
}
