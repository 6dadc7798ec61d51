use quorvex::Error;

#[derive(Debug, Error)]
#[error("an integration test's error")]
struct ItError;
