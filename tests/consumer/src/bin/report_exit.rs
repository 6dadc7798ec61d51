//! A `main` that fails with a report of a three-level chain; `tests/report.rs` runs it and reads
//! its standard error and exit status. Where backtraces can be provided, the root cause captures
//! one, so that the environment decides whether the report shows it.

#![cfg_attr(error_generic_member_access, feature(error_generic_member_access))]

use quorvex::{Error, Report};

#[derive(Debug, Error)]
#[error("disk gone")]
struct Disk {
    #[cfg(error_generic_member_access)]
    backtrace: std::backtrace::Backtrace,
}

#[derive(Debug, Error)]
#[error("cannot read the configuration")]
struct Read(#[from] Disk);

#[derive(Debug, Error)]
#[error("cannot start")]
struct Start(#[from] Read);

fn read() -> Result<(), Read> {
    Err(Disk {
        #[cfg(error_generic_member_access)]
        backtrace: std::backtrace::Backtrace::capture(),
    })?
}

fn start() -> Result<(), Start> {
    read()?;
    Ok(())
}

fn main() -> Result<(), Report<Start>> {
    start()?;
    Ok(())
}
