// A name in the string that is no field and no argument is an unknown value to the compiler.
use quorvex::Error;

#[derive(Debug, Error)]
#[error("bad {nmae}")]
pub struct Typo {
    pub name: String,
}
