use super::*;

#[derive(Debug, Error)]
#[error("a test's helper")]
struct Helper;
