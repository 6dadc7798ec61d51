//! Names of the user's that the generated code meets: methods of the field types named like the
//! derive's own calls, and items in scope named like fields. Neither may change what the derive
//! writes.
#![allow(non_snake_case, non_upper_case_globals)]

use quorvex::Error;
use std::fmt;

static DECOY: fmt::Error = fmt::Error;

/// An error whose inherent methods are named like the derive's adapter calls and return other
/// things than the adapters would.
#[derive(Debug)]
pub struct Lookalike;

impl Lookalike {
    pub fn as_display(&self) -> &'static str {
        "the inherent as_display"
    }

    pub fn as_dyn_error(&self) -> &(dyn std::error::Error + 'static) {
        &DECOY
    }
}

impl fmt::Display for Lookalike {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("lookalike")
    }
}

impl std::error::Error for Lookalike {
    fn source(&self) -> Option<&(dyn std::error::Error + 'static)> {
        Some(&Root)
    }
}

#[derive(Debug, Error)]
#[error("root")]
pub struct Root;

#[derive(Debug, Error)]
#[error("shown: {inner}")]
pub struct Shows {
    #[source]
    inner: Lookalike,
}

#[derive(Debug, Error)]
#[error(transparent)]
pub struct Forwards(Lookalike);

#[derive(Debug, Error)]
pub enum Variants {
    #[error("variant: {0}")]
    Caused(#[source] Lookalike),
    #[error("optional: {inner:?}")]
    Optional {
        #[source]
        inner: Option<Lookalike>,
    },
    #[error(transparent)]
    Forwarded(Lookalike),
}

fn source_text(error: &dyn std::error::Error) -> Option<String> {
    error.source().map(ToString::to_string)
}

#[test]
fn inherent_methods_named_like_the_adapters_are_not_called() {
    let shows = Shows { inner: Lookalike };
    assert_eq!(shows.to_string(), "shown: lookalike");
    assert_eq!(source_text(&shows).as_deref(), Some("lookalike"));
    assert_eq!(source_text(&Forwards(Lookalike)).as_deref(), Some("root"));
    let caused = Variants::Caused(Lookalike);
    assert_eq!(caused.to_string(), "variant: lookalike");
    assert_eq!(source_text(&caused).as_deref(), Some("lookalike"));
    let optional = Variants::Optional {
        inner: Some(Lookalike),
    };
    assert_eq!(source_text(&optional).as_deref(), Some("lookalike"));
    let forwarded = Variants::Forwarded(Lookalike);
    assert_eq!(forwarded.to_string(), "lookalike");
    assert_eq!(source_text(&forwarded).as_deref(), Some("root"));
}

const LIMIT: usize = 8;
static Total: usize = 9;

#[derive(Debug)]
pub struct Unit;

/// Fields named like a constant, a static and a unit struct in scope.
#[derive(Debug, Error)]
#[error("{LIMIT} of {Total} ({Unit}), {}", .LIMIT + 1)]
pub struct OverLimit {
    LIMIT: usize,
    Total: u8,
    Unit: &'static str,
}

#[derive(Debug, Error)]
pub enum Limits {
    #[error("variant {LIMIT}, constant {}, static {}", LIMIT, Total)]
    Over { LIMIT: usize },
}

#[test]
fn fields_named_like_items_in_scope_print_the_field() {
    let over = OverLimit {
        LIMIT: 3,
        Total: 4,
        Unit: "unit",
    };
    assert_eq!(over.to_string(), "3 of 4 (unit), 4");
    assert_eq!(
        Limits::Over { LIMIT: 5 }.to_string(),
        "variant 5, constant 8, static 9"
    );
}

/// Names with letters beyond ASCII, lower-case and capitalized, alone and next to an ASCII one,
/// are fields like any other.
#[derive(Debug, Error)]
#[error("{größe} in {Straße}, {naïve:?} and {id}")]
pub struct Address {
    größe: u32,
    Straße: &'static str,
    naïve: bool,
    id: u8,
}

#[test]
fn fields_named_beyond_ascii_print_the_field() {
    let address = Address {
        größe: 12,
        Straße: "Hauptstraße",
        naïve: true,
        id: 7,
    };
    assert_eq!(address.to_string(), "12 in Hauptstraße, true and 7");
}
