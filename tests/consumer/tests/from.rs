//! From conversions: generated for `#[from]` fields, used by `?`.

use quorvex::Error;
use quorvex_consumer::{enums, structs};
use std::error::Error as _;
use std::io;
use std::num::ParseIntError;

fn parse(text: &str) -> Result<u8, enums::Mixed> {
    Ok(text.parse::<u8>()?)
}

fn open(path: &str) -> Result<(), structs::FromNamed> {
    std::fs::File::open(path)?;
    Ok(())
}

#[test]
fn question_mark_converts_into_struct_and_variant() {
    let error = parse("300").unwrap_err();
    assert!(matches!(error, enums::Mixed::Parse(_)));
    assert_eq!(
        error.source().map(|s| s.to_string()),
        "300".parse::<u8>().err().map(|e| e.to_string())
    );
    assert_eq!(parse("7").ok(), Some(7));

    let error = open("/nonexistent/quorvex/file").unwrap_err();
    assert_eq!(error.source.kind(), io::ErrorKind::NotFound);
    assert!(error.to_string().starts_with("io: "));
}

#[test]
fn from_fills_the_marked_field() {
    let parse_error = "x".parse::<u16>().unwrap_err();
    let positional = structs::FromPositional::from(parse_error.clone());
    assert_eq!(positional.0, parse_error);

    let optional = structs::FromOptional::from(std::fmt::Error);
    assert_eq!(optional.cause, Some(std::fmt::Error));

    let boxed: Box<dyn std::error::Error + Send + Sync> = "boxed".into();
    assert!(matches!(enums::Mixed::from(boxed), enums::Mixed::Other(_)));

    let transparent = structs::Transparent::from(structs::NamedSource {
        source: structs::MarkedSource {
            cause: io::Error::other("x"),
        },
    });
    assert_eq!(transparent.to_string(), "wrapped: read failed");
    assert!(matches!(
        enums::AllTransparent::from(io::Error::other("y")),
        enums::AllTransparent::Io(_)
    ));
}

/// Only variants with `#[from]` convert; a variant with a plain source does not compete.
#[derive(Debug, Error)]
enum Conversions {
    #[error("int")]
    Int(#[from] ParseIntError),
    #[error("float")]
    Float(#[from] std::num::ParseFloatError),
    #[error("io")]
    Io(#[source] io::Error),
    #[error("named")]
    Named {
        #[from]
        inner: std::str::Utf8Error,
    },
}

fn convert(text: &[u8]) -> Result<f64, Conversions> {
    let text = std::str::from_utf8(text)?;
    let whole: i64 = text.split('.').next().unwrap_or("").parse()?;
    let value: f64 = text.parse()?;
    Ok(value + (whole as f64) * 0.0)
}

#[test]
fn one_conversion_per_from_variant() {
    assert!(matches!(convert(b"\xff"), Err(Conversions::Named { .. })));
    assert!(matches!(convert(b"x"), Err(Conversions::Int(_))));
    assert!(matches!(convert(b"1.2.3"), Err(Conversions::Float(_))));
    assert_eq!(convert(b"2.5").ok(), Some(2.5));
    let io = Conversions::Io(io::Error::other("e"));
    assert!(io.source().is_some());
}

/// `From` conversions of a generic error, into a type that is only an error when `T` is one.
#[derive(Debug, Error)]
enum Layered<T> {
    #[error("inner")]
    Inner(#[from] T),
}

#[test]
fn generic_from() {
    let layered: Layered<structs::Unit> = structs::Unit.into();
    assert_eq!(
        layered.source().map(ToString::to_string).as_deref(),
        Some("unit failure")
    );
}
