//! Variants, fields and attributes chosen by cfg and cfg_attr.

use quorvex::Error;

#[derive(Debug, Error)]
pub enum Transport {
    #[cfg(windows)]
    #[error("pipe")]
    Pipe,
    #[cfg(unix)]
    #[error("socket {0}")]
    Socket(u16),
    #[cfg(not(any(unix, windows)))]
    #[error("other")]
    Other,
    #[error("timeout")]
    Timeout {
        #[cfg(feature = "verbose")]
        millis: u64,
        #[cfg_attr(oracle_flag, source)]
        cause: std::io::Error,
    },
}

#[cfg_attr(feature = "verbose", derive(Debug, Error), error("verbose {detail}"))]
#[cfg_attr(not(feature = "verbose"), derive(Debug, Error), error("quiet"))]
pub struct Chosen {
    #[cfg_attr(all(feature = "verbose", oracle_flag), allow(dead_code))]
    detail: u8,
}

#[derive(Debug, Error)]
#[cfg_attr(
    oracle_flag,
    error("flagged {0}"),
    cfg_attr(feature = "verbose", doc = "nested")
)]
#[cfg_attr(not(oracle_flag), error("plain {0}"))]
pub struct Flagged(#[cfg_attr(oracle_flag, from)] std::num::ParseIntError);

#[cfg(oracle_flag)]
#[derive(Debug, Error)]
#[error("only with the flag")]
pub struct OnlyFlagged;

#[cfg(not(oracle_flag))]
#[derive(Debug, Error)]
#[error("only without the flag")]
pub struct OnlyFlagged;

#[derive(Debug, Error)]
#[error("{0}")]
pub struct Generic<#[cfg(oracle_flag)] 'a, T: std::fmt::Display>(T, #[cfg(oracle_flag)] &'a str);
