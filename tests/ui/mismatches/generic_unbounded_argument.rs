use quorvex::Error;

#[derive(Debug, Error)]
#[error("value {}", .value)]
pub struct Failure<T> {
    pub value: T,
}
