//! `main` returning a report: the process prints it on failure and exits with status 1, with a
//! backtrace after it when the environment asks for one.

use std::process::{Command, Output};

const REPORT: &str =
    "Error: cannot start\ncaused by: cannot read the configuration\ncaused by: disk gone\n";

/// A program of this package, run with `args` and with only the backtrace settings given here.
fn run(program: &str, args: &[&str], backtrace_settings: &[(&str, &str)]) -> Output {
    let mut command = Command::new(program);
    command
        .args(args)
        .env_remove("RUST_BACKTRACE")
        .env_remove("RUST_LIB_BACKTRACE");
    command.envs(backtrace_settings.iter().copied());
    command.output().expect("the program runs")
}

/// The standard error of a run that failed with exit status 1, split into the report and the
/// backtrace after it, if any.
fn failure(output: &Output) -> (String, Option<String>) {
    assert_eq!(output.status.code(), Some(1));
    assert!(output.stdout.is_empty());
    let stderr = String::from_utf8_lossy(&output.stderr);
    match stderr.split_once("\n\nstack backtrace:\n") {
        Some((report, backtrace)) => (format!("{report}\n"), Some(backtrace.to_owned())),
        None => (stderr.into_owned(), None),
    }
}

const REPORT_EXIT: &str = env!("CARGO_BIN_EXE_report_exit");
const ANY_REPORT_EXIT: &str = env!("CARGO_BIN_EXE_any_report_exit");

#[test]
fn main_prints_the_report_and_exits_with_1() {
    let output = run(REPORT_EXIT, &[], &[]);
    assert_eq!(failure(&output), (REPORT.to_owned(), None));
}

/// With the backtrace asked for, the report ends with it; asked against, it has none. Where an
/// error of the chain can hand out its own (the root cause captured one), that one is shown;
/// else the report's own, captured where `main`'s `?` made it.
#[test]
fn the_environment_decides_whether_the_backtrace_is_shown() {
    let (report, backtrace) = failure(&run(REPORT_EXIT, &[], &[("RUST_LIB_BACKTRACE", "1")]));
    assert_eq!(report, REPORT);
    let backtrace = backtrace.expect("the report ends with a backtrace");
    assert!(backtrace.contains("report_exit::main"), "{backtrace}");
    assert_eq!(
        backtrace.contains("report_chain::read"),
        cfg!(error_generic_member_access),
        "{backtrace}"
    );

    let hidden = run(
        REPORT_EXIT,
        &[],
        &[("RUST_BACKTRACE", "1"), ("RUST_LIB_BACKTRACE", "0")],
    );
    assert_eq!(failure(&hidden), (REPORT.to_owned(), None));
}

/// `fn main() -> Result<(), AnyReport>` takes `?` from a derived error and an `io::Error`, and a
/// boxed error by `AnyReport::from_boxed`.
#[test]
fn any_error_reaches_main_as_its_report() {
    let cases = [
        ("derived", REPORT),
        ("io", "Error: No such file or directory (os error 2)\n"),
        ("boxed", "Error: invalid digit found in string\n"),
    ];
    for (kind, expected) in cases {
        assert_eq!(
            failure(&run(ANY_REPORT_EXIT, &[kind], &[])),
            (expected.to_owned(), None),
            "{kind}"
        );
        let (report, backtrace) =
            failure(&run(ANY_REPORT_EXIT, &[kind], &[("RUST_BACKTRACE", "1")]));
        assert_eq!(report, expected, "{kind}");
        let backtrace = backtrace.unwrap_or_else(|| panic!("{kind}: no backtrace"));
        assert!(
            backtrace.contains("any_report_exit::fail_with"),
            "{kind}: {backtrace}"
        );
    }
    assert!(run(ANY_REPORT_EXIT, &["none"], &[]).status.success());
}
