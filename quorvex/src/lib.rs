#![doc = include_str!("../docs/crate.md")]
#![doc = include_str!("../docs/diagnostics.md")]
#![cfg_attr(error_generic_member_access, feature(error_generic_member_access))]
#![cfg_attr(not(feature = "std"), no_std)]

pub use quorvex_derive::Error;

#[cfg(feature = "std")]
mod report;
#[cfg(feature = "std")]
pub use report::{Report, Reportable};

/// What the derive's generated code calls. Not a public interface: it changes whenever the
/// generated code does.
#[doc(hidden)]
pub mod __private {
    use core::fmt::Display;
    use core::panic::{RefUnwindSafe, UnwindSafe};
    #[cfg(feature = "std")]
    use std::path::{Path, PathBuf};

    #[cfg(not(feature = "std"))]
    pub use core::error::Error;
    /// The error trait, as generated code names it. `std` re-exports `core`'s trait, so both
    /// paths name one trait and code generated for a `no_std` crate still fits when another crate
    /// of the build turns `std` on; going through `std` keeps the compilers before `core` had the
    /// trait (Rust 1.81) working for `std` users.
    #[cfg(feature = "std")]
    pub use std::error::Error;

    /// The traits below can be named but not implemented outside this crate: the generated code
    /// relies on exactly the implementations given here.
    mod sealed {
        pub trait DynError {}
        pub trait Display {}
        #[cfg(error_generic_member_access)]
        pub trait Provide {}
    }

    /// Views a source field as `dyn Error`, whether it holds an error type, a boxed or shared
    /// `dyn Error`, or anything that derefs to one. Called by method syntax, so auto-deref finds
    /// the implementation for whatever the field's type leads to.
    pub trait AsDynError<'a>: sealed::DynError {
        fn as_dyn_error(&self) -> &(dyn Error + 'a);
    }

    impl<T: Error> sealed::DynError for T {}
    impl<'a, T: Error + 'a> AsDynError<'a> for T {
        #[inline]
        fn as_dyn_error(&self) -> &(dyn Error + 'a) {
            self
        }
    }

    macro_rules! as_dyn_error_for_trait_objects {
        ($($($marker:ident)+),* $(,)?) => {$(
            impl<'a> sealed::DynError for dyn Error $(+ $marker)+ + 'a {}
            impl<'a> AsDynError<'a> for dyn Error $(+ $marker)+ + 'a {
                #[inline]
                fn as_dyn_error(&self) -> &(dyn Error + 'a) {
                    self
                }
            }
        )*};
    }

    impl<'a> sealed::DynError for dyn Error + 'a {}
    impl<'a> AsDynError<'a> for dyn Error + 'a {
        #[inline]
        fn as_dyn_error(&self) -> &(dyn Error + 'a) {
            self
        }
    }

    // Every combination of the auto traits that error trait objects are stored with.
    as_dyn_error_for_trait_objects! {
        Send, Sync, Send Sync,
        UnwindSafe, Send UnwindSafe, Sync UnwindSafe, Send Sync UnwindSafe,
        RefUnwindSafe, Send RefUnwindSafe, Sync RefUnwindSafe, Send Sync RefUnwindSafe,
        UnwindSafe RefUnwindSafe, Send UnwindSafe RefUnwindSafe, Sync UnwindSafe RefUnwindSafe,
        Send Sync UnwindSafe RefUnwindSafe,
    }

    /// Turns a field binding (`x: &T`) into something `Display` formats. For a `Display` type it
    /// is the reference itself, so the same argument also serves `{x:?}` or `{x:x}` placeholders;
    /// paths, which have no `Display` of their own, format through `.display()`.
    ///
    /// Implemented for `&T` rather than `T`: a call on `x: &Path` then finds `Path`'s
    /// implementation at the first step of method lookup, and any other `x: &T` the reference's
    /// one at the next, so the two never compete.
    pub trait AsDisplay<'a>: sealed::Display {
        type Target: Display;

        fn as_display(&'a self) -> Self::Target;
    }

    impl<T: Display + ?Sized> sealed::Display for &T {}
    impl<'a, T: Display + ?Sized + 'a> AsDisplay<'a> for &T {
        type Target = &'a T;

        #[inline]
        fn as_display(&'a self) -> &'a T {
            self
        }
    }

    #[cfg(feature = "std")]
    impl sealed::Display for Path {}
    #[cfg(feature = "std")]
    impl<'a> AsDisplay<'a> for Path {
        type Target = std::path::Display<'a>;

        #[inline]
        fn as_display(&'a self) -> Self::Target {
            self.display()
        }
    }

    #[cfg(feature = "std")]
    impl sealed::Display for PathBuf {}
    #[cfg(feature = "std")]
    impl<'a> AsDisplay<'a> for PathBuf {
        type Target = std::path::Display<'a>;

        #[inline]
        fn as_display(&'a self) -> Self::Target {
            self.display()
        }
    }

    /// Forwards a request to a source field's own `provide`, so that a backtrace the source holds
    /// is found through the error that wraps it.
    #[cfg(error_generic_member_access)]
    pub trait QuorvexProvide: sealed::Provide {
        fn quorvex_provide<'a>(&'a self, request: &mut core::error::Request<'a>);
    }

    /// Without the feature there is no request to forward, and the derive's `provide` cannot
    /// compile. This empty stand-in lets the generated import resolve, so that the first error
    /// the user reads is the compiler's own: the unstable feature is needed (an unresolved import
    /// would be reported before it).
    #[cfg(not(error_generic_member_access))]
    pub trait QuorvexProvide {}

    #[cfg(error_generic_member_access)]
    impl<E: Error + ?Sized> sealed::Provide for E {}
    #[cfg(error_generic_member_access)]
    impl<E: Error + ?Sized> QuorvexProvide for E {
        #[inline]
        fn quorvex_provide<'a>(&'a self, request: &mut core::error::Request<'a>) {
            Error::provide(self, request);
        }
    }
}
