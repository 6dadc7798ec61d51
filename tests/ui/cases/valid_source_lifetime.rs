// A source must be `'static`: borrowed sources are reported at the field's type.
use quorvex::Error;
use std::borrow::Cow;

#[derive(Debug, Error)]
#[error("a")]
pub struct Reference<'a> {
    #[source]
    pub cause: &'a std::io::Error,
}

#[derive(Debug, Error)]
#[error("b")]
pub struct InPathArgument<'a>(#[source] Cow<'a, str>);

#[derive(Debug, Error)]
#[error("c")]
pub struct Nested<'a>(#[from] Box<Cow<'a, str>>);

#[derive(Debug, Error)]
pub enum InVariant<'a> {
    #[error("d")]
    Borrowed(#[source] &'a std::io::Error),
}
