//! A report prints an error's chain of causes, in each of its forms.

use quorvex::{Error, Report};
use quorvex_consumer::report_chain::{read, start, Read, Start};

/// A wrapper whose message repeats its source's, the case a report prints as it is.
#[derive(Debug, Error)]
#[error("cannot start: {source}")]
struct Repeating {
    source: Read,
}

fn failure() -> Start {
    start().unwrap_err()
}

/// The messages of a multi-line report: a backtrace after them is there when the environment
/// asks for one (`tests/report.rs` checks that), so it is cut off here.
fn messages(report: String) -> String {
    match report.split_once("\n\nstack backtrace:\n") {
        Some((messages, _)) => messages.to_owned(),
        None => report,
    }
}

const LINES: &str = "cannot start\ncaused by: cannot read the configuration\ncaused by: disk gone";
const ONE_LINE: &str = "cannot start: cannot read the configuration: disk gone";

#[test]
fn each_form_of_a_three_level_chain() {
    let report = Report::from(failure());
    let cases = [
        (messages(format!("{report}")), LINES),
        (messages(format!("{report:?}")), LINES),
        (format!("{report:#}"), ONE_LINE),
        (format!("{report:#?}"), ONE_LINE),
    ];
    for (printed, expected) in cases {
        assert_eq!(printed, expected);
    }
}

#[test]
fn an_error_without_sources_is_its_message() {
    let report = Report::from(read().unwrap_err().0);
    assert_eq!(messages(format!("{report}")), "disk gone");
    assert_eq!(format!("{report:#}"), "disk gone");
}

#[test]
fn a_repeated_message_is_printed_as_each_error_writes_it() {
    let report = Report::from(Repeating {
        source: read().unwrap_err(),
    });
    assert_eq!(
        format!("{report:#}"),
        "cannot start: cannot read the configuration: cannot read the configuration: disk gone"
    );
}

fn boxed() -> Result<(), Box<dyn std::error::Error + Send + Sync>> {
    Err(failure().into())
}

#[test]
fn a_boxed_error_is_reported_through_its_trait_object() {
    let converted = || -> Result<(), Report<dyn std::error::Error + Send + Sync>> {
        boxed()?;
        Ok(())
    };
    let report = converted().unwrap_err();
    assert_eq!(messages(format!("{report}")), LINES);
    let plain: Report<dyn std::error::Error> = Report::from(Box::new(failure()) as Box<_>);
    assert_eq!(format!("{plain:#}"), ONE_LINE);
}

#[test]
fn question_mark_converts_into_the_report() {
    let failing = || -> Result<(), Report<Start>> {
        start()?;
        Ok(())
    };
    let report = failing().unwrap_err();
    assert_eq!(report.error().to_string(), "cannot start");
    assert_eq!(format!("{report:#}"), ONE_LINE);
}
