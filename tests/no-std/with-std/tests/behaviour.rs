//! The `no_std` crates' errors, built here with quorvex's `std` on, print and chain as derived.

use no_std_alloc_errors::{boxed, LoadError, Plugin, Stage};
use no_std_core_errors::{
    chain_length, parse_pair, register_failure, BadValue, Busy, DeviceError, Driver, Exhausted,
    Length, Link, NotReady, OutOfRange, Setting, Step,
};
use quorvex::Report;
use std::error::Error;

static DRIVER_FAULT: Busy = Busy;

#[test]
fn messages() {
    let cases: [(&dyn Error, &str); 11] = [
        (
            &OutOfRange {
                id: 3,
                reading: -40,
            },
            "sensor 0x03 out of range: -40",
        ),
        (&Length(4, 2), "expected 4 bytes, got 2"),
        (&DeviceError::Timeout(50), "timed out after 50 ms"),
        (&Link::NoCarrier { port: 2 }, "no carrier on port 2"),
        (&Link::Reset, "link down"),
        (&DeviceError::from(Length(1, 0)), "invalid length"),
        (
            &DeviceError::from(OutOfRange { id: 1, reading: 9 }),
            "sensor 0x01 out of range: 9",
        ),
        (
            &BadValue {
                value: 'x',
                offset: 7,
            },
            "bad value 'x' at 7",
        ),
        (&NotReady { name: "adc" }, r#"adc ("adc") is not ready"#),
        (
            &LoadError::Missing {
                expected: 3,
                found: vec!["a".into()],
            },
            "2 of 3 sections missing",
        ),
        (
            &Stage {
                stage: "link".into(),
                cause: Box::new(Busy),
            },
            "stage link failed",
        ),
    ];
    for (error, expected) in cases {
        assert_eq!(error.to_string(), expected);
    }
}

#[test]
fn sources() {
    let setting = Setting {
        cause: "x".parse::<u8>().unwrap_err(),
    };
    let driver = Driver {
        cause: &DRIVER_FAULT,
    };
    let step = Step {
        step: 2,
        cause: Busy,
    };
    let plugin = Plugin {
        name: "gzip".into(),
        cause: boxed("bad header"),
    };
    let cases: [(&dyn Error, Option<&str>); 6] = [
        (&setting, Some("invalid digit found in string")),
        (&driver, Some("bus busy")),
        (&Exhausted { last: None }, None),
        (&Exhausted { last: Some(Busy) }, Some("bus busy")),
        (&step, Some("bus busy")),
        (&plugin, Some("bad header")),
    ];
    for (error, expected) in cases {
        assert_eq!(
            error.source().map(|source| source.to_string()).as_deref(),
            expected
        );
    }
}

#[test]
fn transparent_and_from_forward_the_chain() {
    let failure = register_failure();
    assert_eq!(chain_length(&failure), 3);
    assert_eq!(
        format!("{:#}", Report::from(failure)),
        "register access failed: cannot read register 16: bus busy"
    );
    let decoded = LoadError::from(boxed("truncated"));
    assert_eq!(decoded.source().unwrap().to_string(), "truncated");
    let plugin = LoadError::Plugin(Box::new(Plugin {
        name: "lz4".into(),
        cause: boxed("eof"),
    }));
    assert_eq!(plugin.to_string(), "plugin lz4 failed");
    assert_eq!(plugin.source().unwrap().to_string(), "eof");
}

/// The line of the `no_std` crate's source that ends with `marker`, and the column of the
/// expression after its `let name = `, both counted from 1.
fn place_in_core_errors(marker: &str) -> (u32, u32) {
    let source = include_str!("../../core-errors/src/lib.rs");
    let (index, line) = source
        .lines()
        .enumerate()
        .find(|(_, line)| line.ends_with(marker))
        .expect("the marked line is there");
    let column = line.find(" = ").expect("a `let`") + " = ".len() + 1;
    (index as u32 + 1, column as u32)
}

#[test]
fn a_location_field_holds_the_place_of_each_question_mark() {
    for (first, second, marker) in [("x", "1", "// pair: first"), ("1", "x", "// pair: second")] {
        let location = parse_pair(first, second).unwrap_err().location;
        let (line, column) = place_in_core_errors(marker);
        assert!(
            location.file().ends_with("core-errors/src/lib.rs"),
            "{location}"
        );
        assert_eq!(
            (location.line(), location.column()),
            (line, column),
            "{marker}"
        );
    }
}
