//! A `main` that fails with a report of a three-level chain; `tests/report.rs` runs it and reads
//! its standard error and exit status.

use quorvex::Report;
use quorvex_consumer::report_chain::{start, Start};

fn main() -> Result<(), Report<Start>> {
    start()?;
    Ok(())
}
