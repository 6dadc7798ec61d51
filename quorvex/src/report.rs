//! An error printed with its chain of causes, for the top of an application.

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
/// `Result<_, MyError>`.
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
/// # Backtraces
///
/// The multi-line forms end with a backtrace when an error of the chain hands one out
/// (`std::error::request_ref::<Backtrace>`, which a derived error answers from its `#[backtrace]`
/// field) and it was captured; of several, the one nearest the root cause. A user asks for it as
/// the standard library defines: `Backtrace::capture()` captures only when `RUST_LIB_BACKTRACE`
/// or else `RUST_BACKTRACE` is set to anything but `0`, and `Backtrace::force_capture()` always.
/// Handing out a backtrace needs the unstable generic member access of `Error`; where the
/// compiler does not accept it (a plain stable compiler), no error can hand one out and the
/// report prints none. The one-line forms never print a backtrace.
pub struct Report<E: ?Sized + Reportable> {
    error: E::Held,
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
        Report { error }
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
                Report { error }
            }
        }
    )*};
}

reportable_trait_objects!(dyn Error, dyn Error + Send, dyn Error + Send + Sync);

impl<E: ?Sized + Reportable> Report<E> {
    /// The error as it was given: the error itself, or the box of a boxed one.
    pub fn error(&self) -> &E::Held {
        &self.error
    }
}

impl<E: ?Sized + Reportable> fmt::Display for Report<E> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        let error = E::as_error(&self.error);
        if f.alternate() {
            write_chain(error, ": ", f)
        } else {
            write_chain(error, "\ncaused by: ", f)?;
            write_backtrace(error, f)
        }
    }
}

impl<E: ?Sized + Reportable> fmt::Debug for Report<E> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Display::fmt(self, f)
    }
}

/// The messages of the error and of each of its sources, nearest first, each cause after
/// `separator`.
fn write_chain(
    error: &(dyn Error + 'static),
    separator: &str,
    f: &mut fmt::Formatter<'_>,
) -> fmt::Result {
    write!(f, "{error}")?;
    std::iter::successors(error.source(), |&cause| cause.source())
        .try_for_each(|cause| write!(f, "{separator}{cause}"))
}

/// The backtrace nearest the root cause: the derive's `provide` asks a source first for the same
/// reason, and a wrapper that provides none of its own does not hide its source's.
#[cfg(error_generic_member_access)]
fn write_backtrace(error: &(dyn Error + 'static), f: &mut fmt::Formatter<'_>) -> fmt::Result {
    use std::backtrace::{Backtrace, BacktraceStatus};
    let captured = std::iter::successors(Some(error), |&error| error.source())
        .filter_map(std::error::request_ref::<Backtrace>)
        .filter(|backtrace| backtrace.status() == BacktraceStatus::Captured)
        .last();
    match captured {
        Some(backtrace) => write!(f, "\n\nstack backtrace:\n{backtrace}"),
        None => Ok(()),
    }
}

#[cfg(not(error_generic_member_access))]
fn write_backtrace(_: &(dyn Error + 'static), _: &mut fmt::Formatter<'_>) -> fmt::Result {
    Ok(())
}
