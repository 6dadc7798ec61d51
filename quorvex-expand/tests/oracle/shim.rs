//! The quorvex crate as the oracle's second expansion sees it: everything of the real crate, with
//! the derive replaced by the replay of the viewer's output.

pub use real::*;
pub use replay::Error;
