//! The type mismatches that only the compiler sees in the generated code, one row each: the
//! first error must name the user's type and the standard trait (or type) it lacks, at the
//! user's own tokens, as in hand-written code; and no line of the output may name the runtime's
//! `__private` items, except the note that says which bound of a runtime call was not met.
//!
//! Each row is the first line of the first error (with its code) and the `line:column` it points
//! at, in `mismatches/NAME.rs`. A row that needs the unstable member access (a backtrace) is
//! compiled with `RUSTC_BOOTSTRAP=1`.

use crate::{build_runtime, normalize, out_dir, run_parallel, rustc, selected};
use crate::{Build, Outcome, Runtime};
use std::fs;
use std::path::{Path, PathBuf};

struct Row {
    name: &'static str,
    first_line: &'static str,
    at: &'static str,
    bootstrap: bool,
}

const fn row(name: &'static str, first_line: &'static str, at: &'static str) -> Row {
    Row {
        name,
        first_line,
        at,
        bootstrap: false,
    }
}

const ROWS: &[Row] = &[
    row(
        "display_missing",
        "error[E0277]: `Detail` doesn't implement `std::fmt::Display`",
        "7:9",
    ),
    row(
        "display_in_enum_missing",
        "error[E0277]: `Detail` doesn't implement `std::fmt::Display`",
        "8:13",
    ),
    row(
        "debug_missing",
        "error[E0277]: `Detail` doesn't implement `Debug`",
        "6:9",
    ),
    row(
        "lower_hex_missing",
        "error[E0277]: the trait bound `f64: LowerHex` is not satisfied",
        "4:9",
    ),
    row(
        "lower_exp_missing",
        "error[E0277]: the trait bound `String: LowerExp` is not satisfied",
        "4:9",
    ),
    row(
        "pointer_missing",
        "error[E0277]: the trait bound `u32: std::fmt::Pointer` is not satisfied",
        "4:9",
    ),
    row(
        "source_attr_not_error",
        "error[E0277]: the trait bound `NotAnError: std::error::Error` is not satisfied",
        "9:7",
    ),
    row(
        "source_named_not_error",
        "error[E0277]: the trait bound `NotAnError: std::error::Error` is not satisfied",
        "9:9",
    ),
    row(
        "from_not_error",
        "error[E0277]: the trait bound `String: std::error::Error` is not satisfied",
        "5:22",
    ),
    row(
        "variant_source_not_error",
        "error[E0277]: the trait bound `NotAnError: std::error::Error` is not satisfied",
        "9:14",
    ),
    row(
        "transparent_not_error",
        "error[E0277]: the trait bound `Opaque: std::error::Error` is not satisfied",
        "13:9",
    ),
    row(
        "transparent_variant_not_error",
        "error[E0277]: the trait bound `Opaque: std::error::Error` is not satisfied",
        "14:13",
    ),
    row(
        "source_not_static",
        "error: lifetime may not live long enough",
        "6:7",
    ),
    row(
        "option_source_not_error",
        "error[E0277]: the trait bound `NotAnError: std::error::Error` is not satisfied",
        "9:7",
    ),
    Row {
        name: "backtrace_not_backtrace",
        first_line: "error[E0308]: mismatched types",
        at: "8:9",
        bootstrap: true,
    },
    row(
        "generic_unbounded_argument",
        "error[E0277]: `T` doesn't implement `std::fmt::Display`",
        "4:22",
    ),
];

/// The one kind of line that may name the runtime's private items: the compiler saying which
/// bound of a runtime call the field's type does not meet.
const PRIVATE_NOTE: &str = "note: required by a bound in `quorvex::__private::";

impl Row {
    fn file(&self) -> PathBuf {
        Path::new("mismatches").join(format!("{}.rs", self.name))
    }

    fn expected(&self) -> String {
        summary(
            self.first_line,
            &format!("{}:{}", self.file().display(), self.at),
            &[],
        )
    }
}

pub(crate) fn run(workspace: &Path, filters: &[String]) -> Result<Vec<(String, Outcome)>, String> {
    let rows: Vec<&Row> = ROWS
        .iter()
        .filter(|row| selected(row.name, filters))
        .collect();
    if rows.is_empty() {
        return Ok(Vec::new());
    }
    let stable = build_runtime(workspace, Build::Stable)?;
    let bootstrap = rows
        .iter()
        .any(|row| row.bootstrap)
        .then(|| build_runtime(workspace, Build::Bootstrap))
        .transpose()?;
    let outcomes = run_parallel(&rows, usize::MAX, |row| {
        let runtime = if row.bootstrap {
            bootstrap.as_ref().expect("built for the rows that need it")
        } else {
            &stable
        };
        check(row, runtime, workspace)
    });
    let names = rows.iter().map(|row| row.file().display().to_string());
    Ok(names.zip(outcomes).collect())
}

fn check(row: &Row, runtime: &Runtime, workspace: &Path) -> Outcome {
    let out_dir = out_dir().join("mismatches");
    fs::create_dir_all(&out_dir).expect("cannot create the output directory");
    let mut command = rustc(&row.file(), "2021", runtime);
    if row.bootstrap {
        command.env("RUSTC_BOOTSTRAP", "1");
    } else {
        command.env_remove("RUSTC_BOOTSTRAP");
    }
    let output = command
        .args(["--crate-type", "lib", "--emit", "metadata", "--out-dir"])
        .arg(&out_dir)
        .output()
        .expect("cannot run rustc");
    if output.status.success() {
        return Outcome::Compiled;
    }
    let stderr = normalize(&String::from_utf8_lossy(&output.stderr), workspace);
    let actual = actual_summary(&stderr);
    if actual == row.expected() {
        Outcome::Matched
    } else {
        Outcome::Differs {
            expected: row.expected(),
            actual: format!("{actual}(whole output)\n{stderr}"),
        }
    }
}

/// The first error's line and location, and every line that names a private item where it
/// should not.
fn actual_summary(stderr: &str) -> String {
    let lines: Vec<&str> = stderr.lines().collect();
    let first = lines.iter().position(|line| line.starts_with("error"));
    let first_line = first.map_or("(no error)", |at| lines[at]);
    let location = first
        .and_then(|at| lines[at + 1..].first())
        .and_then(|line| line.trim_start().strip_prefix("--> "))
        .unwrap_or("(no location)");
    let leaks: Vec<&str> = lines
        .iter()
        .copied()
        .filter(|line| line.contains("__private") && !line.trim_start().starts_with(PRIVATE_NOTE))
        .collect();
    summary(first_line, location, &leaks)
}

fn summary(first_line: &str, location: &str, leaks: &[&str]) -> String {
    let mut text = format!("{first_line}\n  at {location}\n");
    for leak in leaks {
        text.push_str(&format!("  names a private item: {}\n", leak.trim()));
    }
    text
}
