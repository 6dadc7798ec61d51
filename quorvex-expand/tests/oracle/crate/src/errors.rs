use crate::derive::Derive as Error;

mod io;
pub use io::IoError;

#[derive(Debug, Error)]
pub enum LoadError {
    #[error("missing {0}")]
    Missing(String),
    #[error(transparent)]
    Io(#[from] IoError),
    #[cfg(feature = "retry")]
    #[error("gave up after {attempts} attempts")]
    Retry { attempts: u8 },
}
