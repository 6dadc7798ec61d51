use quorvex::Error;

#[derive(Debug, Error)]
#[error("the tool failed")]
struct ToolError;

fn main() {}
