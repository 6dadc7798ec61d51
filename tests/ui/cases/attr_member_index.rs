// `.N` in display arguments names a positional field; the number must be a plain index.
use quorvex::Error;

#[derive(Debug, Error)]
#[error("{}", .0u8)]
pub struct Suffixed(u8);

#[derive(Debug, Error)]
#[error("{}", .4294967296)]
pub struct TooLarge(u8);

#[derive(Debug, Error)]
#[error("{}", (1 + .0usize))]
pub struct SuffixedInsideGroup(u8);
