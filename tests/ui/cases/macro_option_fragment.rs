// A type passed through a `$ty:ty` fragment arrives wrapped in an invisible group, which is
// not recognised as an `Option`: the optional source is then not unwrapped.
use quorvex::Error;

macro_rules! with_source {
    ($name:ident, $ty:ty) => {
        #[derive(Debug, Error)]
        #[error("optional")]
        pub struct $name {
            #[source]
            pub cause: $ty,
        }
    };
}

with_source!(Optional, Option<std::io::Error>);
