//! A three-level chain of causes for the report's tests: "cannot start", caused by "cannot read
//! the configuration", caused by "disk gone". Where backtraces can be provided, the root cause
//! captures one, so that the environment decides whether a report shows it.

use quorvex::Error;

#[derive(Debug, Error)]
#[error("disk gone")]
pub struct Disk {
    #[cfg(error_generic_member_access)]
    backtrace: std::backtrace::Backtrace,
}

#[derive(Debug, Error)]
#[error("cannot read the configuration")]
pub struct Read(#[from] pub Disk);

#[derive(Debug, Error)]
#[error("cannot start")]
pub struct Start(#[from] pub Read);

/// # Errors
/// Always: the disk is gone.
pub fn read() -> Result<(), Read> {
    Err(Disk {
        #[cfg(error_generic_member_access)]
        backtrace: std::backtrace::Backtrace::capture(),
    })?
}

/// # Errors
/// Always: reading fails.
pub fn start() -> Result<(), Start> {
    read()?;
    Ok(())
}
