//! The derive under the names a file gives it.

use quorvex::Error as QError;

#[derive(Debug, QError)]
#[error("renamed")]
pub struct Renamed;

pub mod itself {
    use quorvex::{self, Error};

    #[derive(Debug, Error)]
    #[error("imported with self")]
    pub struct Imported;

    #[derive(Debug, quorvex::Error)]
    #[error("by path")]
    pub struct ByPath;
}

pub mod aliased {
    use quorvex as q;

    #[derive(Debug, q::Error)]
    #[error("through an alias")]
    pub struct Aliased;

    #[derive(Debug, ::quorvex::Error)]
    #[error("from the root")]
    pub struct Rooted;
}

pub mod child {
    use super::*;

    #[derive(Debug, QError)]
    #[error("seen through super")]
    pub struct Child;
}

pub mod globbed {
    use quorvex::*;

    #[cfg_attr(all(), derive(Debug, Error))]
    #[error("glob")]
    pub struct Globbed;
}

macro_rules! made {
    ($name:ident) => {
        #[derive(Debug, QError)]
        #[error("made")]
        pub struct $name;
    };
}

made!(Made);
