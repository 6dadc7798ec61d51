//! `main` returning a report: the process prints it on failure and exits with status 1.

use std::process::{Command, Output};

const REPORT: &str =
    "Error: cannot start\ncaused by: cannot read the configuration\ncaused by: disk gone\n";

/// The failing program, run with only the backtrace settings given here.
fn run(backtrace_settings: &[(&str, &str)]) -> Output {
    let mut command = Command::new(env!("CARGO_BIN_EXE_report_exit"));
    command
        .env_remove("RUST_BACKTRACE")
        .env_remove("RUST_LIB_BACKTRACE");
    command.envs(backtrace_settings.iter().copied());
    command.output().expect("the program runs")
}

#[test]
fn main_prints_the_report_and_exits_with_1() {
    let output = run(&[]);
    assert_eq!(output.status.code(), Some(1));
    assert_eq!(String::from_utf8_lossy(&output.stderr), REPORT);
    assert!(output.stdout.is_empty());
}

/// With the backtrace asked for, the report ends with it; asked against, it has none.
#[cfg(error_generic_member_access)]
#[test]
fn the_environment_decides_whether_the_backtrace_is_shown() {
    let shown = run(&[("RUST_LIB_BACKTRACE", "1")]);
    let stderr = String::from_utf8_lossy(&shown.stderr);
    assert_eq!(shown.status.code(), Some(1));
    let (report, backtrace) = stderr
        .split_once("\n\nstack backtrace:\n")
        .expect("the report ends with a backtrace");
    assert_eq!(format!("{report}\n"), REPORT);
    assert!(backtrace.contains("report_exit"), "{backtrace}");

    let hidden = run(&[("RUST_BACKTRACE", "1"), ("RUST_LIB_BACKTRACE", "0")]);
    assert_eq!(String::from_utf8_lossy(&hidden.stderr), REPORT);
}
