//! A report prints an error's chain of causes, in each of its forms.

use quorvex::{AnyReport, Error, Report};
use quorvex_consumer::report_chain::{read, start, Read, Start};
use std::fmt;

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

/// The four forms of a report, `{}`, `{:?}`, `{:#}` and `{:#?}`, without the backtrace.
fn forms(report: &(impl fmt::Display + fmt::Debug)) -> [String; 4] {
    [
        messages(format!("{report}")),
        messages(format!("{report:?}")),
        format!("{report:#}"),
        format!("{report:#?}"),
    ]
}

#[test]
fn each_form_of_a_three_level_chain() {
    let expected = [LINES, LINES, ONE_LINE, ONE_LINE];
    assert_eq!(forms(&Report::from(failure())), expected);
    assert_eq!(forms(&AnyReport::from(failure())), expected);
}

/// A report goes wherever its error may: to another thread, and for an error held by value,
/// across `catch_unwind` (a trait object is not unwind-safe, so neither is a box of one).
#[test]
fn reports_keep_the_auto_traits_of_their_error() {
    fn threads<T: Send + Sync>() {}
    fn unwinding<T: std::panic::UnwindSafe + std::panic::RefUnwindSafe>() {}
    threads::<AnyReport>();
    threads::<Report<dyn std::error::Error + Send + Sync>>();
    threads::<Report<Start>>();
    unwinding::<Report<Start>>();
}

#[test]
fn any_report_keeps_the_error_and_its_chain() {
    let report = AnyReport::from(failure());
    assert!(report.error().downcast_ref::<Start>().is_some());
    let messages: Vec<String> = report.chain().map(ToString::to_string).collect();
    assert_eq!(messages, LINES.split("\ncaused by: ").collect::<Vec<_>>());
    let report = Report::from(failure());
    assert_eq!(report.chain().len(), 3);
}

/// An error whose source is the error itself.
#[derive(Debug)]
struct Ouroboros;

impl fmt::Display for Ouroboros {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("ouroboros")
    }
}

impl std::error::Error for Ouroboros {
    fn source(&self) -> Option<&(dyn std::error::Error + 'static)> {
        Some(self)
    }
}

/// Two errors whose `'static` sources point at each other.
#[derive(Debug, Error)]
#[error("ping")]
struct Ping {
    #[source]
    cause: &'static (dyn std::error::Error + Sync),
}

#[derive(Debug, Error)]
#[error("pong")]
struct Pong {
    #[source]
    cause: &'static (dyn std::error::Error + Sync),
}

static PING: Ping = Ping { cause: &PONG };
static PONG: Pong = Pong { cause: &PING };

const CYCLE: &str = "(the chain of causes loops back to an error already printed)";

/// A chain that comes back to an error ends after each error once, with a line that says so. A
/// report of `&PING` holds the reference, an error of its own, before `PING` itself.
#[test]
fn a_chain_that_loops_ends_in_every_form() {
    let looped = format!("ouroboros\n{CYCLE}");
    let looped_line = format!("ouroboros {CYCLE}");
    let ping = format!("ping\ncaused by: pong\ncaused by: ping\n{CYCLE}");
    let ping_line = format!("ping: pong: ping {CYCLE}");
    let cases: [([String; 4], [&String; 4]); 4] = [
        (
            forms(&Report::from(Ouroboros)),
            [&looped, &looped, &looped_line, &looped_line],
        ),
        (
            forms(&AnyReport::from(Ouroboros)),
            [&looped, &looped, &looped_line, &looped_line],
        ),
        (
            forms(&Report::from(&PING)),
            [&ping, &ping, &ping_line, &ping_line],
        ),
        (
            forms(&AnyReport::from(&PING)),
            [&ping, &ping, &ping_line, &ping_line],
        ),
    ];
    for (printed, expected) in cases {
        assert_eq!(
            printed.each_ref().map(String::as_str),
            expected.map(String::as_str)
        );
    }
    let names: Vec<String> = quorvex::chain(&PING).map(ToString::to_string).collect();
    assert_eq!(names, ["ping", "pong"]);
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
