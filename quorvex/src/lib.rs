// The crate users depend on: the derive re-exported, `chain` and `Report` to walk and print an
// error's causes, and `__private`, what generated code calls. Its documentation is docs/crate.md
// and docs/diagnostics.md.
#![doc = include_str!("../docs/crate.md")]
#![doc = include_str!("../docs/diagnostics.md")]
#![cfg_attr(error_generic_member_access, feature(error_generic_member_access))]
#![cfg_attr(not(feature = "std"), no_std)]

pub use quorvex_derive::Error;

mod chain;
pub use chain::{chain, Chain};

#[cfg(feature = "std")]
mod report;
#[cfg(feature = "std")]
pub use report::{AnyReport, Report, Reportable};

/// What the derive's generated code calls. Not a public interface: it changes whenever the
/// generated code does.
#[doc(hidden)]
pub mod __private {
    use core::ops::Deref;
    use core::panic::{RefUnwindSafe, UnwindSafe};

    #[cfg(not(feature = "std"))]
    pub use core::error::Error;
    /// The error trait, as generated code names it. `std` re-exports `core`'s trait, so both
    /// paths name one trait and code generated for a `no_std` crate still fits when another crate
    /// of the build turns `std` on; going through `std` keeps the compilers before `core` had the
    /// trait (Rust 1.81) working for `std` users.
    #[cfg(feature = "std")]
    pub use std::error::Error;

    /// A field of the error as the derive's calls receive it. Method syntax on the field itself
    /// would let an inherent method of the field's type named like the derive's take the call;
    /// on this wrapper only the methods below are found.
    ///
    /// Each call has an inherent form for the field types that need a detour (a pointer to a
    /// trait object, a path), which method lookup prefers where its bounds hold, and a trait's
    /// form for every other type, whose bound names the standard trait the call needs: a field
    /// lacking it is reported as the type that does not implement that trait.
    pub struct Field<'b, T: ?Sized>(pub &'b T);

    mod sealed {
        pub trait ErrorObject {}
    }

    /// An error trait object, as a `Box`, an `Rc` or a user's pointer holds it: the pointer is not
    /// always an error itself (a `Box<dyn Error>` is not), the object it points to is.
    pub trait ErrorObject<'a>: sealed::ErrorObject {
        fn as_error_object(&self) -> &(dyn Error + 'a);
    }

    macro_rules! error_objects {
        ($([$($marker:ident)*])*) => {$(
            impl<'a> sealed::ErrorObject for dyn Error $(+ $marker)* + 'a {}
            impl<'a> ErrorObject<'a> for dyn Error $(+ $marker)* + 'a {
                #[inline]
                fn as_error_object(&self) -> &(dyn Error + 'a) {
                    self
                }
            }
        )*};
    }

    // Every combination of the auto traits that error trait objects are stored with, the empty
    // one first.
    error_objects! {
        [] [Send] [Sync] [Send Sync]
        [UnwindSafe] [Send UnwindSafe] [Sync UnwindSafe] [Send Sync UnwindSafe]
        [RefUnwindSafe] [Send RefUnwindSafe] [Sync RefUnwindSafe] [Send Sync RefUnwindSafe]
        [UnwindSafe RefUnwindSafe] [Send UnwindSafe RefUnwindSafe]
        [Sync UnwindSafe RefUnwindSafe] [Send Sync UnwindSafe RefUnwindSafe]
    }

    /// A source or transparent field seen as `dyn Error`: any error type, through the trait.
    pub trait AsDynError<'b> {
        type Field: ?Sized;

        fn as_dyn_error<'a>(&self) -> &'b (dyn Error + 'a)
        where
            Self::Field: Error + 'a;
    }

    impl<'b, T: 'b> AsDynError<'b> for Field<'b, T> {
        type Field = T;

        #[inline]
        fn as_dyn_error<'a>(&self) -> &'b (dyn Error + 'a)
        where
            T: Error + 'a,
        {
            self.0
        }
    }

    /// A pointer to an error trait object (`Box<dyn Error + Send + Sync>` and the like).
    impl<'b, P: ?Sized + Deref> Field<'b, P>
    where
        P::Target: sealed::ErrorObject,
    {
        #[inline]
        pub fn as_dyn_error<'a>(&self) -> &'b (dyn Error + 'a)
        where
            P::Target: ErrorObject<'a>,
        {
            self.0.deref().as_error_object()
        }
    }

    /// A field for a plain placeholder: itself, which `Display` formats and which the same
    /// argument hands to the field's other placeholders (`{x:?}`, `{x:x}`) too.
    #[cfg(feature = "std")]
    pub trait AsDisplay<'b> {
        type Target;

        fn as_display(&self) -> Self::Target;
    }

    #[cfg(feature = "std")]
    impl<'b, T: ?Sized> AsDisplay<'b> for Field<'b, T> {
        type Target = &'b T;

        #[inline]
        fn as_display(&self) -> &'b T {
            self.0
        }
    }

    #[cfg(not(feature = "std"))]
    pub use displayed::{AsDisplay, DisplayWithoutStd};

    /// Without `std` a field for a plain placeholder is itself as well, and its type must
    /// implement `Display`, as the runtime's own trait asks: so a field that does not, a `Path`
    /// above all, is reported with what would display it. Of the trait's two implementations
    /// no type has the second, so the compiler neither looks through to `Display` nor settles
    /// the call's result from the first: the field is one error, worded here, at the message.
    #[cfg(not(feature = "std"))]
    mod displayed {
        use super::Field;
        use core::fmt::Display;

        #[diagnostic::on_unimplemented(
            message = "`{Self}` doesn't implement `core::fmt::Display`",
            label = "`{Self}` cannot be formatted with the default formatter",
            note = "a `Path` or `PathBuf` is displayed by quorvex's `std` feature, which is off in \
                    this build"
        )]
        pub trait DisplayWithoutStd<'b, Shown> {
            fn shown(field: &'b Self) -> Shown;
        }

        impl<'b, T: ?Sized + Display + 'b> DisplayWithoutStd<'b, &'b T> for T {
            #[inline]
            fn shown(field: &'b T) -> &'b T {
                field
            }
        }

        mod unshown {
            pub trait Never {}
            pub struct Unshown;
        }

        impl<'b, T: ?Sized + unshown::Never + 'b> DisplayWithoutStd<'b, unshown::Unshown> for T {
            fn shown(_: &'b T) -> unshown::Unshown {
                unshown::Unshown
            }
        }

        pub trait AsDisplay<'b> {
            type Field: ?Sized;

            fn as_display<Shown>(&self) -> Shown
            where
                Self::Field: DisplayWithoutStd<'b, Shown>;
        }

        impl<'b, T: ?Sized> AsDisplay<'b> for Field<'b, T> {
            type Field = T;

            #[inline]
            fn as_display<Shown>(&self) -> Shown
            where
                T: DisplayWithoutStd<'b, Shown>,
            {
                T::shown(self.0)
            }
        }
    }

    #[cfg(feature = "std")]
    pub use paths::PathLike;

    /// Paths need `std`: without it the plain placeholder's form is the only one.
    #[cfg(feature = "std")]
    mod paths {
        use super::Field;
        use std::borrow::{Cow, ToOwned};
        use std::path::{Path, PathBuf};
        use std::rc::Rc;
        use std::sync::Arc;

        mod sealed {
            pub trait PathLike {}
        }

        /// Paths, which have no `Display` of their own, format through `.display()`.
        pub trait PathLike: sealed::PathLike {
            fn as_path(&self) -> &Path;
        }

        impl sealed::PathLike for Path {}
        impl PathLike for Path {
            #[inline]
            fn as_path(&self) -> &Path {
                self
            }
        }

        impl sealed::PathLike for PathBuf {}
        impl PathLike for PathBuf {
            #[inline]
            fn as_path(&self) -> &Path {
                self
            }
        }

        macro_rules! path_like_through_pointers {
            ($($pointer:ty),*) => {$(
                impl<T: ?Sized + PathLike> sealed::PathLike for $pointer {}
                impl<T: ?Sized + PathLike> PathLike for $pointer {
                    #[inline]
                    fn as_path(&self) -> &Path {
                        (**self).as_path()
                    }
                }
            )*};
        }

        path_like_through_pointers!(&T, &mut T, Box<T>, Rc<T>, Arc<T>);

        impl<T: ?Sized + PathLike + ToOwned> sealed::PathLike for Cow<'_, T> {}
        impl<T: ?Sized + PathLike + ToOwned> PathLike for Cow<'_, T> {
            #[inline]
            fn as_path(&self) -> &Path {
                (**self).as_path()
            }
        }

        impl<'b, T: ?Sized + PathLike> Field<'b, T> {
            #[inline]
            pub fn as_display(&self) -> std::path::Display<'b> {
                self.0.as_path().display()
            }
        }
    }

    /// Forwards a request to a source field's own `provide`, so that a backtrace the source holds
    /// is found through the error that wraps it.
    #[cfg(error_generic_member_access)]
    pub trait QuorvexProvide<'b> {
        type Field: ?Sized;

        fn quorvex_provide(self, request: &mut core::error::Request<'b>)
        where
            Self::Field: Error;
    }

    /// Without the feature there is no request to forward, and the derive's `provide` cannot
    /// compile. This stand-in lets the generated import and call resolve, so that the errors the
    /// user reads are the compiler's own: the unstable feature is needed (an unresolved import
    /// or method would be reported beside it, in the runtime's terms).
    #[cfg(not(error_generic_member_access))]
    pub trait QuorvexProvide {
        fn quorvex_provide<R: ?Sized>(self, request: &mut R);
    }

    #[cfg(not(error_generic_member_access))]
    impl<T: ?Sized> QuorvexProvide for Field<'_, T> {
        fn quorvex_provide<R: ?Sized>(self, _: &mut R) {}
    }

    #[cfg(error_generic_member_access)]
    impl<'b, T: ?Sized> QuorvexProvide<'b> for Field<'b, T> {
        type Field = T;

        #[inline]
        fn quorvex_provide(self, request: &mut core::error::Request<'b>)
        where
            T: Error,
        {
            Error::provide(self.0, request);
        }
    }

    #[cfg(error_generic_member_access)]
    impl<'b, P: ?Sized + Deref> Field<'b, P>
    where
        P::Target: sealed::ErrorObject + Error,
    {
        #[inline]
        pub fn quorvex_provide(self, request: &mut core::error::Request<'b>) {
            Error::provide(self.0.deref(), request);
        }
    }
}
