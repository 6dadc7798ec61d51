//! The derive is registered under its name with its four helper attributes, and what it answers
//! for the simplest inputs compiles.

#[derive(Debug, quorvex::Error)]
#[error("unit")]
pub struct Unit;

#[derive(Debug, quorvex::Error)]
pub enum Helpers {
    #[error("io")]
    Io(#[from] std::io::Error),
    #[error("other")]
    Other {
        #[source]
        cause: std::fmt::Error,
    },
}

#[test]
fn derived_types_are_usable() {
    let _ = (
        Unit,
        Helpers::Other {
            cause: std::fmt::Error,
        },
    );
}
