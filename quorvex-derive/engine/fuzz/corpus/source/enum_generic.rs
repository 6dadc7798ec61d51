/// Doc
#[derive(Debug)]
pub enum Oops<'a, T: Clone = u8> where T: Send {
    #[error("first {0:?} {}", .1)]
    First(&'a T, u8),
    #[error(transparent)]
    Other(#[from] Box<dyn std::error::Error>),
    #[error("{name:>8} {width$}", width = .name.len())]
    Named { name: String, #[backtrace] trace: std::backtrace::Backtrace },
}
