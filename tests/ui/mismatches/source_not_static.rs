use quorvex::Error;

#[derive(Debug, Error)]
#[error("failed")]
pub struct Failure<'a> {
    #[source]
    pub cause: Box<dyn std::error::Error + 'a>,
}
