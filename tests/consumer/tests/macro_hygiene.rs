//! Helper attributes that a macro's caller passes in, on an item whose derive the macro
//! writes itself: the attribute's tokens and the derive's call site then belong to different
//! hygiene contexts, and the generated code must still resolve `self` and its own bindings.

use quorvex::Error;
use std::error::Error as _;

macro_rules! with_field_attrs {
    ($name:ident { $(#[$fm:meta])* $field:ident: $ty:ty }) => {
        #[derive(Debug, Error)]
        #[error("with field attributes")]
        pub struct $name {
            $(#[$fm])*
            pub $field: $ty,
        }
    };
}

with_field_attrs!(ForwardedSource {
    #[source]
    cause: std::fmt::Error
});

macro_rules! with_item_attrs {
    ($(#[$m:meta])* $name:ident($ty:ty)) => {
        #[derive(Debug, Error)]
        $(#[$m])*
        pub struct $name(pub $ty);
    };
}

with_item_attrs!(
    #[error(transparent)]
    ForwardedTransparent(std::io::Error)
);

macro_rules! with_variant_attrs {
    ($name:ident { $($(#[$m:meta])* $variant:ident($ty:ty)),* $(,)? }) => {
        #[derive(Debug, Error)]
        pub enum $name {
            $($(#[$m])* $variant($ty),)*
        }
    };
}

with_variant_attrs!(ForwardedVariants {
    #[error(transparent)]
    Io(std::io::Error),
    #[error("plain")]
    Plain(u8),
});

#[test]
fn forwarded_attributes_resolve_in_generated_code() {
    let source = ForwardedSource {
        cause: std::fmt::Error,
    };
    assert!(source.source().is_some_and(|s| s.is::<std::fmt::Error>()));

    let inner = std::io::Error::other(ForwardedSource {
        cause: std::fmt::Error,
    });
    let transparent = ForwardedTransparent(inner);
    assert_eq!(transparent.to_string(), "with field attributes");
    // Transparent forwards to the inner error's own `source()`, and an `io::Error` built from a
    // custom error answers with that error's source in turn.
    assert!(transparent
        .source()
        .is_some_and(|s| s.is::<std::fmt::Error>()));

    let variant = ForwardedVariants::Io(std::io::Error::other("io"));
    assert_eq!(variant.to_string(), "io");
    assert!(ForwardedVariants::Plain(1).source().is_none());
}
