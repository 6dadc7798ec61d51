// A field type passed as a `$ty:ty` fragment is an invisible group, whose type parameters
// are not looked for: no bound is inferred, and the missing one is reported.
use quorvex::Error;

macro_rules! wrapper {
    ($name:ident<$t:ident>($ty:ty)) => {
        #[derive(Debug, Error)]
        #[error("wrapped {0}")]
        pub struct $name<$t>(pub $ty);
    };
}

wrapper!(Wrapper<T>(T));
