mod inner;

#[derive(Debug, crate::derive::Derive)]
#[error("moved")]
pub struct Moved;
