//! A report prints an error's chain of causes, in each of its forms.

use quorvex::{Error, Report};

#[derive(Debug, Error)]
#[error("disk gone")]
struct Disk;

#[derive(Debug, Error)]
#[error("cannot read the configuration")]
struct Read(#[from] Disk);

#[derive(Debug, Error)]
#[error("cannot start")]
struct Start(#[from] Read);

/// A wrapper whose message repeats its source's, the case a report prints as it is.
#[derive(Debug, Error)]
#[error("cannot start: {source}")]
struct Repeating {
    source: Read,
}

fn start() -> Start {
    Start::from(Read::from(Disk))
}

const LINES: &str = "cannot start\ncaused by: cannot read the configuration\ncaused by: disk gone";
const ONE_LINE: &str = "cannot start: cannot read the configuration: disk gone";

#[test]
fn each_form_of_a_three_level_chain() {
    let report = Report::from(start());
    let cases = [
        (format!("{report}"), LINES),
        (format!("{report:?}"), LINES),
        (format!("{report:#}"), ONE_LINE),
        (format!("{report:#?}"), ONE_LINE),
    ];
    for (printed, expected) in cases {
        assert_eq!(printed, expected);
    }
}

#[test]
fn an_error_without_sources_is_its_message() {
    let report = Report::from(Disk);
    assert_eq!(format!("{report}"), "disk gone");
    assert_eq!(format!("{report:#}"), "disk gone");
}

#[test]
fn a_repeated_message_is_printed_as_each_error_writes_it() {
    let report = Report::from(Repeating {
        source: Read::from(Disk),
    });
    assert_eq!(
        format!("{report:#}"),
        "cannot start: cannot read the configuration: cannot read the configuration: disk gone"
    );
}

fn boxed() -> Result<(), Box<dyn std::error::Error + Send + Sync>> {
    Err(start().into())
}

#[test]
fn a_boxed_error_is_reported_through_its_trait_object() {
    let converted = || -> Result<(), Report<dyn std::error::Error + Send + Sync>> {
        boxed()?;
        Ok(())
    };
    let report = converted().unwrap_err();
    assert_eq!(format!("{report}"), LINES);
    let plain: Report<dyn std::error::Error> = Report::from(Box::new(start()) as Box<_>);
    assert_eq!(format!("{plain:#}"), ONE_LINE);
}

#[test]
fn question_mark_converts_into_the_report() {
    let failing = || -> Result<(), Report<Start>> {
        Err(start())?;
        Ok(())
    };
    let report = failing().unwrap_err();
    assert_eq!(report.error().to_string(), "cannot start");
    assert_eq!(format!("{report:#}"), ONE_LINE);
}
