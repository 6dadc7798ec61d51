//! A location field holds the place of the `?` (or the `From::from` call) that converted the
//! error: file, line and column, different for each `?`.

use quorvex_consumer::located::qualified::FormatError;
use quorvex_consumer::located::{PortError, StepError, Wrapped};
use std::fmt::{self, Write as _};
use std::num::ParseIntError;
use std::panic::Location;

/// The place of the line of this file that ends with `marker`: its line and the column where its
/// code starts (the expression `?` is applied to), both counted from 1 as `Location` counts them.
fn place_of(marker: &str) -> (u32, u32) {
    let source = include_str!("location.rs");
    let (index, line) = source
        .lines()
        .enumerate()
        .find(|(_, line)| line.ends_with(marker))
        .unwrap_or_else(|| panic!("no line ends with {marker:?}"));
    let column = line.len() - line.trim_start().len() + 1;
    (
        u32::try_from(index + 1).unwrap(),
        u32::try_from(column).unwrap(),
    )
}

fn at(location: &'static Location<'static>) -> (&'static str, u32, u32) {
    (location.file(), location.line(), location.column())
}

fn port(first: &str, second: &str) -> Result<(), PortError> {
    first.parse::<u16>()?; // port: first
    second.parse::<u16>()?; // port: second
    Ok(())
}

fn step(text: &str) -> Result<(), StepError> {
    text.parse::<u8>()?; // step: parse
    Ok(())
}

fn format_step() -> Result<(), StepError> {
    Err(port("x", "1").unwrap_err())? // step: format
}

fn format() -> Result<(), FormatError> {
    struct Failing;
    impl fmt::Display for Failing {
        fn fmt(&self, _: &mut fmt::Formatter<'_>) -> fmt::Result {
            Err(fmt::Error)
        }
    }
    write!(String::new(), "{Failing}")?; // format
    Ok(())
}

fn wrapped(text: &str) -> Result<(), Wrapped<ParseIntError>> {
    text.parse::<u8>()?; // wrapped
    Ok(())
}

#[test]
fn each_conversion_records_its_own_place() {
    let cases: [(&Location<'static>, &str); 6] = [
        (port("x", "1").unwrap_err().location, "// port: first"),
        (port("1", "x").unwrap_err().location, "// port: second"),
        (format().unwrap_err().0, "// format"),
        (wrapped("x").unwrap_err().location, "// wrapped"),
        (
            match step("x").unwrap_err() {
                StepError::Parse(_, location) => location,
                other => panic!("{other:?}"),
            },
            "// step: parse",
        ),
        (
            match format_step().unwrap_err() {
                StepError::Format { at, .. } => at,
                other => panic!("{other:?}"),
            },
            "// step: format",
        ),
    ];
    for (location, marker) in cases {
        let (line, column) = place_of(marker);
        assert_eq!(at(location), (file!(), line, column), "{marker}");
    }
}

#[test]
fn the_message_prints_the_location() {
    let error = port("x", "1").unwrap_err();
    let (line, column) = place_of("// port: first");
    assert_eq!(
        error.to_string(),
        format!("bad port at {}:{line}:{column}", file!())
    );
}

/// Without `#[from]` there is no conversion, and the location is the caller's to give.
#[test]
fn a_location_without_from_is_an_ordinary_field() {
    let here = Location::caller();
    let error = StepError::Refused { at: here };
    assert_eq!(error.to_string(), format!("refused at {here}"));
}
