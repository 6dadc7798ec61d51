//! A `main` returning `AnyReport`, failing with the kind of error its argument names: `derived`
//! (a derived error with two causes), `io` (an `io::Error`) or `boxed` (a boxed error, converted
//! by `AnyReport::from_boxed`). `tests/report.rs` runs it and reads its standard error and exit
//! status.

use quorvex::AnyReport;
use quorvex_consumer::report_chain::start;
use std::error::Error;

fn boxed() -> Result<u16, Box<dyn Error + Send + Sync>> {
    Ok("port: 8080".parse::<u16>()?)
}

fn fail_with(kind: &str) -> Result<(), AnyReport> {
    match kind {
        "derived" => start()?,
        "io" => drop(std::fs::read("/nonexistent/quorvex/any-report")?),
        "boxed" => drop(boxed().map_err(AnyReport::from_boxed)?),
        _ => {}
    }
    Ok(())
}

fn main() -> Result<(), AnyReport> {
    fail_with(&std::env::args().nth(1).unwrap_or_default())
}
