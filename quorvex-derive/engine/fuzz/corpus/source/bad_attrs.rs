#[error("x")]
#[error("y")]
struct Twice { #[source] #[source] a: E, #[from(forward)] b: u8 }
