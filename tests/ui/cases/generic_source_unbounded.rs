// A generic source gets an inferred bound on the error impl; using the type with a
// non-error argument fails where that bound is needed.
use quorvex::Error;

#[derive(Debug, Error)]
#[error("wrapped")]
pub struct Wrapped<E> {
    #[source]
    pub cause: E,
}

pub fn needs_error<T: std::error::Error>() {}

pub fn use_it() {
    needs_error::<Wrapped<u8>>();
}
