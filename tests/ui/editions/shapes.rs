// Valid shapes, built and run in every edition: the messages print what they say, sources and
// conversions work, and the backtrace of an `Option` source is found through the error that
// wraps it (which needs the unstable member access: the harness builds with RUSTC_BOOTSTRAP=1).
#![feature(error_generic_member_access)]
#![deny(warnings)]

#[macro_use]
extern crate quorvex;

use std::backtrace::Backtrace;
use std::error::request_ref;
use std::path::PathBuf;

// The two cases of a message passed in by a macro's caller, on fields the macro declares.
macro_rules! positional {
    ($name:ident, $msg:literal) => {
        #[derive(Error, Debug)]
        #[error($msg, .0)]
        pub struct $name(pub u8);
    };
}
positional!(NotFound, "not found: {}");

macro_rules! coded {
    ($name:ident, $msg:literal) => {
        #[derive(Error, Debug)]
        #[error($msg)]
        pub struct $name {
            pub code: u16,
        }
    };
}
coded!(Http, "status {code}");

// Field shorthand in the caller's arguments.
macro_rules! with_arguments {
    ($name:ident, $msg:literal, $($arguments:tt)*) => {
        #[derive(Error, Debug)]
        #[error($msg, $($arguments)*)]
        pub struct $name {
            pub low: u8,
            pub high: u8,
        }
    };
}
with_arguments!(Range, "{} to {}", .low, .high);

// A field named like a constant in scope, declared by a macro whose caller passes the message
// and an argument naming the field.
const LIMIT: u8 = 100;
macro_rules! limited {
    ($name:ident, $msg:literal, $($arguments:tt)*) => {
        #[derive(Error, Debug)]
        #[allow(non_snake_case)]
        #[error($msg, $($arguments)*)]
        pub struct $name {
            pub LIMIT: u8,
        }
    };
}
limited!(OverLimit, "limit {LIMIT}, next {}, constant {}", .LIMIT + 1, LIMIT);

// `{:p}` prints the field's own pointer.
#[derive(Error, Debug)]
#[error("{0:p}")]
pub struct RawPointer(*const u8);

// Escaped direction controls stay escaped in the rewritten message.
#[derive(Error, Debug)]
#[error("\u{2066}isolated\u{2069} {code}")]
pub struct Isolated {
    code: u8,
}

#[derive(Error, Debug)]
#[error("\u{2067}\u{202e}reversed\u{202c}\u{2069}")]
pub struct Reversed;

#[derive(Error, Debug)]
#[error("cannot open {path} ({kind:?}, {mode:#o})")]
pub struct Open {
    path: PathBuf,
    kind: std::io::ErrorKind,
    mode: u32,
}

#[derive(Error, Debug)]
pub enum Load<E: std::fmt::Debug + std::error::Error + 'static> {
    #[error("cannot read")]
    Read(#[from] std::io::Error),
    #[error("line {line}: {source}")]
    Parse { line: usize, source: E },
    #[error(transparent)]
    Other(Box<dyn std::error::Error + Send + Sync>),
}

// A backtrace beside an `Option` source: the source's own backtrace comes first.
#[derive(Error, Debug)]
#[error("inner")]
pub struct Inner {
    backtrace: Backtrace,
}

#[derive(Error, Debug)]
#[error("outer")]
pub struct Outer {
    #[source]
    cause: Option<Inner>,
    backtrace: Backtrace,
}

#[derive(Error, Debug)]
pub enum Traced {
    #[error("traced variant")]
    Variant {
        #[source]
        cause: Option<Inner>,
        backtrace: Backtrace,
    },
}

// A location, filled by the conversion with the place of each `?`.
#[derive(Error, Debug)]
#[error("bad number")]
pub struct Located {
    #[from]
    source: std::num::ParseIntError,
    location: &'static std::panic::Location<'static>,
}

fn parse_two(first: &str) -> Result<(), Located> {
    first.parse::<u8>()?;
    "x".parse::<u8>()?;
    Ok(())
}

// A local item named `quorvex` beside the derive: the generated code still names the crate.
pub mod beside_a_module {
    mod quorvex {}

    #[derive(Error, Debug)]
    pub enum Shadowed<E: std::error::Error + 'static> {
        #[error("code {0:>1$}")]
        Code(u8, usize),
        #[error(transparent)]
        Io(#[from] std::io::Error),
        #[error("traced")]
        Traced {
            #[source]
            cause: E,
            backtrace: std::backtrace::Backtrace,
        },
    }
}

pub mod beside_an_import {
    #[allow(unused_imports)]
    use std::fmt as quorvex;

    #[derive(Error, Debug)]
    #[error("cannot open {path}")]
    pub struct Aliased {
        pub path: std::path::PathBuf,
        #[source]
        pub cause: std::fmt::Error,
    }
}

fn chain(error: &dyn std::error::Error) -> String {
    let mut text = error.to_string();
    let mut source = error.source();
    while let Some(cause) = source {
        text += &format!(" <- {}", cause);
        source = cause.source();
    }
    text
}

fn provides_inner(error: &dyn std::error::Error, inner: &Inner) -> bool {
    request_ref::<Backtrace>(error).map_or(false, |found| std::ptr::eq(found, &inner.backtrace))
}

fn main() {
    println!("{}", NotFound(1));
    println!("{}", Http { code: 404 });
    println!("{}", Range { low: 2, high: 7 });
    println!("{}", OverLimit { LIMIT: 7 });
    println!("{}", RawPointer(0x1234 as *const u8));
    println!("{:?}", Isolated { code: 3 }.to_string());
    println!("{:?}", Reversed.to_string());
    let open = Open {
        path: "/etc/app.toml".into(),
        kind: std::io::ErrorKind::NotFound,
        mode: 0o644,
    };
    println!("{}", open);

    let read: Load<std::num::ParseIntError> = std::io::Error::other("disk gone").into();
    println!("{}", chain(&read));
    let parse = Load::Parse {
        line: 3,
        source: "x".parse::<u8>().unwrap_err(),
    };
    println!("{}", chain(&parse));
    let other: Load<std::num::ParseIntError> = Load::Other("opaque".into());
    println!("{}", chain(&other));
    let first = parse_two("x").unwrap_err();
    let second = parse_two("1").unwrap_err().location;
    let here = first.location.file() == file!();
    let next_line = second.line() == first.location.line() + 1;
    println!("{}: in this file: {}, the second `?` a line later: {}", first, here, next_line);

    let outer = Outer {
        cause: Some(Inner {
            backtrace: Backtrace::capture(),
        }),
        backtrace: Backtrace::capture(),
    };
    println!("{}: source backtrace first: {}", chain(&outer), provides_inner(&outer, outer.cause.as_ref().unwrap()));
    let alone = Outer {
        cause: None,
        backtrace: Backtrace::capture(),
    };
    let own = request_ref::<Backtrace>(&alone).map_or(false, |found| std::ptr::eq(found, &alone.backtrace));
    println!("{}: own backtrace without a source: {}", chain(&alone), own);
    let variant = Traced::Variant {
        cause: Some(Inner {
            backtrace: Backtrace::capture(),
        }),
        backtrace: Backtrace::capture(),
    };
    let Traced::Variant { cause, .. } = &variant;
    println!("{}: source backtrace first: {}", chain(&variant), provides_inner(&variant, cause.as_ref().unwrap()));

    let shadowed: beside_a_module::Shadowed<Inner> = beside_a_module::Shadowed::Code(7, 3);
    println!("{}", shadowed);
    let shadowed: beside_a_module::Shadowed<Inner> = std::io::Error::other("io").into();
    println!("{}", chain(&shadowed));
    let traced = beside_a_module::Shadowed::Traced {
        cause: Inner {
            backtrace: Backtrace::capture(),
        },
        backtrace: Backtrace::capture(),
    };
    let beside_a_module::Shadowed::Traced { cause, .. } = &traced else { unreachable!() };
    println!("{}: source backtrace first: {}", chain(&traced), provides_inner(&traced, cause));
    let aliased = beside_an_import::Aliased {
        path: "/tmp/x".into(),
        cause: std::fmt::Error,
    };
    println!("{}", chain(&aliased));
}
