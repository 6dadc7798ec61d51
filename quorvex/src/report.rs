//! An error printed with its chain of causes, for the top of an application.

use crate::chain::{chain, Chain};
use std::backtrace::{Backtrace, BacktraceStatus};
use std::error::Error;
use std::fmt;

/// An error together with everything that caused it, printed as an application reports it.
///
/// `{}` and `{:?}` print the error's message, then each source on a line of its own, from the
/// nearest cause to the root one:
///
/// ```text
/// cannot start
/// caused by: cannot read the configuration
/// caused by: disk gone
/// ```
///
/// `{:#}` and `{:#?}` print the same messages on one line, joined by `": "`: `cannot start:
/// cannot read the configuration: disk gone`.
///
/// Since `Debug` is the report, `fn main() -> Result<(), Report<MyError>>` prints it when `main`
/// fails (the standard library writes `Error: ` and the `Debug` form to standard error, and the
/// process exits with status 1). `Report::from(error)` builds one, and so does `?` from a
/// `Result<_, MyError>`. [`AnyReport`] takes any error instead of one type.
///
/// A boxed error, which is not itself an `Error`, is reported as `Report<dyn Error + Send + Sync>`
/// (or `dyn Error`, `dyn Error + Send`), built from the box: `?` on a `Result<_, Box<dyn Error +
/// Send + Sync>>` converts into it.
///
/// Each message is printed as its error's `Display` writes it, nothing removed: a wrapper whose
/// message already contains its source's (`#[error("cannot start: {source}")]`) shows that text
/// twice, once in its own line and once in the source's. Messages that leave the source to the
/// report read best.
///
/// A chain of causes that comes back to an error already printed (a `source()` returning its own
/// error, two errors whose sources point at each other) ends, in every form, after each of its
/// errors has been printed once, with `(the chain of causes loops back to an error already
/// printed)`: on a line of its own in the multi-line forms, after a space in the one-line ones.
///
/// # Backtraces
///
/// The multi-line forms end with a backtrace, after a blank line and `stack backtrace:`, when one
/// was captured; the one-line forms never print one. A user asks for it as the standard library
/// defines: `Backtrace::capture()` captures only when `RUST_LIB_BACKTRACE` or else
/// `RUST_BACKTRACE` is set to anything but `0`.
///
/// - Where the compiler accepts the unstable generic member access of `Error` (nightly, or
///   `RUSTC_BOOTSTRAP=1`), an error of the chain can hand out its own backtrace
///   (`std::error::request_ref::<Backtrace>`, which a derived error answers from its
///   `#[backtrace]` field). Of the captured ones, the report prints the one nearest the root
///   cause, the closest to where the failure began.
/// - When no error of the chain hands out a captured backtrace, which on a plain stable compiler
///   is always, the report captures one itself, with `Backtrace::capture()`, when it is made: it
///   shows where the error became a report (the `?` into a `main` returning a report, say) and
///   the calls that led there.
///
/// A report made while backtraces are not asked for costs what `Backtrace::capture()` costs
/// then, a check of a setting read once per process, and holds no backtrace.
pub struct Report<E: ?Sized + Reportable> {
    error: E::Held,
    /// The report's own, captured as it was made: only when backtraces are asked for and no error
    /// of the chain hands out one, so that a report that prints none costs no allocation. Boxed,
    /// since every `Result` that carries a report is as large as the report.
    backtrace: Option<Box<Backtrace>>,
}

/// The errors a [`Report`] holds: every `Error + 'static` type, held by value, and the trait
/// objects `dyn Error`, `dyn Error + Send` and `dyn Error + Send + Sync`, held in their box.
///
/// The boxes are reached through their trait objects because `Box<dyn Error>` is not an `Error`,
/// and an implementation for it beside the one for every `Error` type would conflict.
pub trait Reportable: sealed::Reportable {
    /// How the report stores the error.
    #[doc(hidden)]
    type Held;

    #[doc(hidden)]
    fn as_error(held: &Self::Held) -> &(dyn Error + 'static);
}

mod sealed {
    pub trait Reportable {}
}

impl<E: Error + 'static> sealed::Reportable for E {}
impl<E: Error + 'static> Reportable for E {
    type Held = E;

    fn as_error(held: &E) -> &(dyn Error + 'static) {
        held
    }
}

impl<E: Error + 'static> From<E> for Report<E> {
    fn from(error: E) -> Self {
        Report::new(error)
    }
}

macro_rules! reportable_trait_objects {
    ($($object:ty),* $(,)?) => {$(
        impl sealed::Reportable for $object {}
        impl Reportable for $object {
            type Held = Box<$object>;

            fn as_error(held: &Self::Held) -> &(dyn Error + 'static) {
                &**held
            }
        }

        impl From<Box<$object>> for Report<$object> {
            fn from(error: Box<$object>) -> Self {
                Report::new(error)
            }
        }
    )*};
}

reportable_trait_objects!(dyn Error, dyn Error + Send, dyn Error + Send + Sync);

impl<E: ?Sized + Reportable> Report<E> {
    fn new(error: E::Held) -> Self {
        let backtrace = own_backtrace(E::as_error(&error));
        Report { error, backtrace }
    }

    /// The error as it was given: the error itself, or the box of a boxed one.
    pub fn error(&self) -> &E::Held {
        &self.error
    }

    /// The error and its causes, each once, as the report prints them: see [`chain`].
    pub fn chain(&self) -> Chain<'_> {
        chain(E::as_error(&self.error))
    }
}

impl<E: ?Sized + Reportable> fmt::Display for Report<E> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write_report(E::as_error(&self.error), self.backtrace.as_deref(), f)
    }
}

impl<E: ?Sized + Reportable> fmt::Debug for Report<E> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Display::fmt(self, f)
    }
}

/// Any error, reported with its causes: the report for the top of an application, which every
/// `E: Error + Send + Sync + 'static` converts into, so that `?` takes each of them.
///
/// ```
/// use quorvex::{AnyReport, Error};
///
/// #[derive(Debug, Error)]
/// #[error("cannot read the configuration")]
/// pub struct ReadConfig(#[from] std::io::Error);
///
/// fn read() -> Result<String, ReadConfig> {
///     Ok(std::fs::read_to_string("/nonexistent/app.conf")?)
/// }
///
/// // `fn main() -> Result<(), AnyReport>` prints the report and exits with status 1.
/// fn run() -> Result<(), AnyReport> {
///     std::env::current_dir()?; // an `io::Error`
///     read()?; // a derived error
///     Ok(())
/// }
///
/// let report = run().unwrap_err();
/// assert!(format!("{report:#}").starts_with("cannot read the configuration: "));
/// ```
///
/// It prints as [`Report`] does, in the same forms, and captures a backtrace as it does. A boxed
/// error converts by [`AnyReport::from_boxed`]: a `From` for the box beside the one for every
/// error would conflict, as the box might one day be an `Error` itself.
pub struct AnyReport {
    report: Report<dyn Error + Send + Sync>,
}

impl<E: Error + Send + Sync + 'static> From<E> for AnyReport {
    fn from(error: E) -> Self {
        AnyReport::from_boxed(Box::new(error))
    }
}

impl AnyReport {
    /// The report of a boxed error, for `.map_err(AnyReport::from_boxed)?` on a `Result<_,
    /// Box<dyn Error + Send + Sync>>`.
    pub fn from_boxed(error: Box<dyn Error + Send + Sync + 'static>) -> Self {
        AnyReport {
            report: Report::from(error),
        }
    }

    /// The error, through which `downcast_ref` finds what it was.
    pub fn error(&self) -> &(dyn Error + Send + Sync + 'static) {
        &**self.report.error()
    }

    /// The error and its causes, each once, as the report prints them: see [`chain`].
    pub fn chain(&self) -> Chain<'_> {
        self.report.chain()
    }
}

impl fmt::Display for AnyReport {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Display::fmt(&self.report, f)
    }
}

impl fmt::Debug for AnyReport {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Display::fmt(&self.report, f)
    }
}

/// Ends a chain that comes back to an error already printed.
const CYCLE: &str = "(the chain of causes loops back to an error already printed)";

/// Every form of a report: the one-line ones (`{:#}`, `{:#?}`) and the multi-line ones, which end
/// with the backtrace of the chain or else the report's own.
fn write_report(
    error: &(dyn Error + 'static),
    own_backtrace: Option<&Backtrace>,
    f: &mut fmt::Formatter<'_>,
) -> fmt::Result {
    if f.alternate() {
        return write_chain(error, ": ", " ", f);
    }
    write_chain(error, "\ncaused by: ", "\n", f)?;
    match chain_backtrace(error).or(own_backtrace) {
        Some(backtrace) => write!(f, "\n\nstack backtrace:\n{backtrace}"),
        None => Ok(()),
    }
}

/// The messages of the error and of each of its sources, nearest first, each cause after
/// `separator`; for a chain that cycles, `CYCLE` after `before_cycle`.
fn write_chain(
    error: &(dyn Error + 'static),
    separator: &str,
    before_cycle: &str,
    f: &mut fmt::Formatter<'_>,
) -> fmt::Result {
    let errors = chain(error);
    let cyclic = errors.is_cyclic();
    for (index, error) in errors.enumerate() {
        if index > 0 {
            f.write_str(separator)?;
        }
        write!(f, "{error}")?;
    }
    if cyclic {
        write!(f, "{before_cycle}{CYCLE}")?;
    }
    Ok(())
}

/// A backtrace for a report that the chain does not hand out, when backtraces are asked for.
/// With backtraces off this is all a report adds to its making: measured with callgrind on a
/// release build, about 70 instructions per report (10 before it, 80 with it), and 8 bytes.
fn own_backtrace(error: &(dyn Error + 'static)) -> Option<Box<Backtrace>> {
    if chain_backtrace(error).is_some() {
        return None;
    }
    let backtrace = Backtrace::capture();
    (backtrace.status() == BacktraceStatus::Captured).then(|| Box::new(backtrace))
}

/// The captured backtrace nearest the root cause: the derive's `provide` asks a source first for
/// the same reason, and a wrapper that provides none of its own does not hide its source's.
#[cfg(error_generic_member_access)]
fn chain_backtrace<'a>(error: &'a (dyn Error + 'static)) -> Option<&'a Backtrace> {
    chain(error)
        .filter_map(std::error::request_ref::<Backtrace>)
        .filter(|backtrace| backtrace.status() == BacktraceStatus::Captured)
        .last()
}

/// Without generic member access no error can hand out a backtrace.
#[cfg(not(error_generic_member_access))]
fn chain_backtrace<'a>(_: &'a (dyn Error + 'static)) -> Option<&'a Backtrace> {
    None
}
