use quorvex::Error;

#[derive(Debug)]
pub struct Location<'a>(pub &'a str);

#[derive(Debug, Error)]
#[error("failed")]
pub struct Failure {
    #[from]
    pub source: std::io::Error,
    pub location: &'static Location<'static>,
}
