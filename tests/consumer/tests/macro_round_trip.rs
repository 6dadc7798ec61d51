//! Items written by `macro_rules!` reach the derive with the compiler's own token forms:
//! fragments wrapped in invisible groups, `$crate`, forwarded attributes, raw identifiers.
//! The generated code must hand them back so that they mean what they meant.

// Lower-case keyword names are the point here; the generated impls repeat the parameters.
#![allow(non_camel_case_types)]

pub use quorvex::Error;

/// Types named through `$crate` inside the derive input.
pub mod codes {
    /// A code type that a macro names by an absolute path.
    #[derive(Debug, Clone, Copy, PartialEq)]
    pub struct Code(pub u16);

    impl std::fmt::Display for Code {
        fn fmt(&self, formatter: &mut std::fmt::Formatter) -> std::fmt::Result {
            write!(formatter, "E{:04}", self.0)
        }
    }
}

/// A struct whose every part is a macro fragment.
macro_rules! define_struct {
    (
        $(#[$m:meta])*
        $vis:vis struct $name:ident<$t:ident> { $($(#[$fm:meta])* $field:ident: $ty:ty),* $(,)? }
    ) => {
        #[derive(Debug, $crate::Error)]
        $(#[$m])*
        $vis struct $name<$t>
        where
            $t: ::std::fmt::Debug,
            $crate::codes::Code: ::std::marker::Copy,
        {
            $($(#[$fm])* pub $field: $ty,)*
        }
    };
}

define_struct! {
    #[error("{code}: {inner:?}")]
    pub struct Fragmented<T> {
        inner: T,
        code: codes::Code,
    }
}

/// A transparent wrapper around a type fragment.
macro_rules! transparent_wrapper {
    ($vis:vis $name:ident($ty:ty)) => {
        #[derive(Debug, Error)]
        #[error(transparent)]
        $vis struct $name(#[from] $ty);
    };
}

transparent_wrapper!(pub r#Passthrough(std::io::Error));

/// An enum whose variants and their attributes come from a repetition.
macro_rules! define_enum {
    ($name:ident { $($(#[$m:meta])* $variant:ident($(#[$fm:meta])* $ty:ty)),* $(,)? }) => {
        #[derive(Debug, $crate::Error)]
        pub enum $name<'a, const N: usize> {
            $($(#[$m])* $variant($(#[$fm])* $ty),)*
            #[error("code {0}")]
            Coded($crate::codes::Code),
            #[error(transparent)]
            Io(#[from] ::std::io::Error),
            #[error("borrowed {0} of {n}", n = N)]
            Borrowed(&'a str),
        }
    };
}

define_enum! {
    Generated {
        #[error("fmt")]
        Fmt(#[source] std::fmt::Error),
        #[error("r#type {0:?}")]
        r#type(u8),
    }
}

/// A literal and an expression forwarded into the attribute's arguments.
macro_rules! with_message {
    ($name:ident, $text:literal, $arg:expr) => {
        #[derive(Debug, Error)]
        #[error($text, $arg)]
        pub struct $name(pub u8);
    };
}

with_message!(Forwarded, "forwarded {} / {0}", 40 + 2);

/// Keywords as names everywhere a name can stand.
#[derive(Debug, Error)]
pub enum r#enum<r#in: std::fmt::Display> {
    #[error("{r#in}")]
    r#match { r#in: r#in },
    #[error(transparent)]
    r#struct(#[from] std::fmt::Error),
}

#[test]
fn fragments_keep_their_meaning() {
    let fragmented = Fragmented {
        inner: 'x',
        code: codes::Code(7),
    };
    assert_eq!(fragmented.to_string(), "E0007: 'x'");

    let forwarded = r#Passthrough::from(std::io::Error::other("io"));
    assert_eq!(forwarded.to_string(), "io");
    assert_eq!(Forwarded(3).to_string(), "forwarded 42 / 3");
}

#[test]
fn macro_enum_round_trips() {
    let rows: [(Generated<'_, 2>, &str); 5] = [
        (Generated::Coded(codes::Code(12)), "code E0012"),
        (std::io::Error::other("disk").into(), "disk"),
        (Generated::Fmt(std::fmt::Error), "fmt"),
        (Generated::r#type(9), "r#type 9"),
        (Generated::Borrowed("x"), "borrowed x of 2"),
    ];
    for (error, expected) in rows {
        assert_eq!(error.to_string(), expected);
    }
}

#[test]
fn raw_identifiers_round_trip() {
    let value: r#enum<&str> = r#enum::r#match { r#in: "kw" };
    assert_eq!(value.to_string(), "kw");
    let converted: r#enum<u8> = std::fmt::Error.into();
    assert!(matches!(converted, r#enum::r#struct(_)));
}
