// The compiler refuses these field names but still hands the items to the derive: the user
// reads the compiler's errors about the names, and nothing from the derive's engine.
use quorvex::Error;

#[derive(Debug, Error)]
#[error("{}", .r#self)]
pub struct RawSelf {
    r#self: u8,
}

#[derive(Debug, Error)]
#[error("crate")]
pub struct RawCrate {
    #[source]
    r#crate: std::io::Error,
}

#[derive(Debug, Error)]
pub enum RawSuper {
    #[error("super {}", .r#super)]
    Variant { r#super: u8 },
}

#[derive(Debug, Error)]
#[error(transparent)]
pub struct RawSelfType {
    r#Self: std::io::Error,
}
