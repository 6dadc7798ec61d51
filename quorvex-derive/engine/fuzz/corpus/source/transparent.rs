#[error(transparent)]
struct Wrap(#[source] anyhow::Error);
