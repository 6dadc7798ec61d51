//! The type mismatches that only the compiler sees in the generated code, one row each: the
//! first error must name the user's type and the standard trait (or type) it lacks, at the
//! user's own tokens, as in hand-written code; and no line of the output may name the runtime's
//! `__private` items, except the note that says which bound of a runtime call was not met.
//!
//! Each row is a file (of `mismatches/`, or a compile-fail case of `cases/` whose whole output
//! is checked there too), the first line of its first error (with its code) and the
//! `line:column` it points at. A row that needs the unstable member access (a backtrace) is
//! compiled with `RUSTC_BOOTSTRAP=1`.

use crate::{build_runtime, compile_to_metadata, run_parallel, selected};
use crate::{Build, Outcome, Runtime};
use std::path::Path;

pub(crate) struct Row {
    /// The file below the harness's directory.
    file: &'static str,
    first_line: &'static str,
    at: &'static str,
    bootstrap: bool,
}

const fn row(file: &'static str, first_line: &'static str, at: &'static str) -> Row {
    Row {
        file,
        first_line,
        at,
        bootstrap: false,
    }
}

const ROWS: &[Row] = &[
    row(
        "cases/display_field_not_display.rs",
        "error[E0277]: `Detail` doesn't implement `std::fmt::Display`",
        "8:9",
    ),
    row(
        "mismatches/display_in_enum_missing.rs",
        "error[E0277]: `Detail` doesn't implement `std::fmt::Display`",
        "8:13",
    ),
    row(
        "cases/debug_field_not_debug.rs",
        "error[E0277]: `Detail` doesn't implement `Debug`",
        "7:9",
    ),
    row(
        "mismatches/lower_hex_missing.rs",
        "error[E0277]: the trait bound `f64: LowerHex` is not satisfied",
        "4:9",
    ),
    row(
        "mismatches/lower_exp_missing.rs",
        "error[E0277]: the trait bound `String: LowerExp` is not satisfied",
        "4:9",
    ),
    row(
        "mismatches/pointer_missing.rs",
        "error[E0277]: the trait bound `u32: std::fmt::Pointer` is not satisfied",
        "4:9",
    ),
    row(
        "cases/source_not_error.rs",
        "error[E0277]: the trait bound `NotAnError: std::error::Error` is not satisfied",
        "10:7",
    ),
    row(
        "mismatches/source_named_not_error.rs",
        "error[E0277]: the trait bound `u8: std::error::Error` is not satisfied",
        "6:9",
    ),
    row(
        "cases/from_not_error.rs",
        "error[E0277]: the trait bound `String: std::error::Error` is not satisfied",
        "6:22",
    ),
    row(
        "mismatches/variant_source_not_error.rs",
        "error[E0277]: the trait bound `NotAnError: std::error::Error` is not satisfied",
        "9:14",
    ),
    row(
        "cases/transparent_not_error.rs",
        "error[E0277]: the trait bound `Opaque: std::error::Error` is not satisfied",
        "14:9",
    ),
    row(
        "mismatches/transparent_variant_not_error.rs",
        "error[E0277]: the trait bound `String: std::error::Error` is not satisfied",
        "5:13",
    ),
    row(
        "mismatches/source_not_static.rs",
        "error: lifetime may not live long enough",
        "6:7",
    ),
    row(
        "mismatches/option_source_not_error.rs",
        "error[E0277]: the trait bound `String: std::error::Error` is not satisfied",
        "6:7",
    ),
    Row {
        file: "mismatches/backtrace_not_backtrace.rs",
        first_line: "error[E0308]: mismatched types",
        at: "8:9",
        bootstrap: true,
    },
    row(
        "mismatches/location_not_location.rs",
        "error[E0308]: mismatched types",
        "11:9",
    ),
    row(
        "mismatches/generic_unbounded_argument.rs",
        "error[E0277]: `T` doesn't implement `std::fmt::Display`",
        "4:22",
    ),
];

/// The one kind of line that may name the runtime's private items: the compiler saying which
/// bound of a runtime call the field's type does not meet.
const PRIVATE_NOTE: &str = "note: required by a bound in `quorvex::__private::";

impl Row {
    fn name(&self) -> &'static str {
        self.file.trim_end_matches(".rs")
    }

    fn expected(&self) -> String {
        summary(self.first_line, &format!("{}:{}", self.file, self.at), &[])
    }
}

/// The rows whose name holds one of `filters` (all of them without filters).
pub(crate) fn selected_rows(filters: &[String]) -> Vec<&'static Row> {
    ROWS.iter()
        .filter(|row| selected(row.name(), filters))
        .collect()
}

/// Checks `rows`, against `stable` or, for the rows that need it, a bootstrap runtime built here.
pub(crate) fn run(
    rows: &[&Row],
    stable: &Runtime,
    workspace: &Path,
) -> Result<Vec<(String, Outcome)>, String> {
    let bootstrap = rows
        .iter()
        .any(|row| row.bootstrap)
        .then(|| build_runtime(workspace, Build::Bootstrap))
        .transpose()?;
    let outcomes = run_parallel(rows, usize::MAX, |row| {
        let runtime = if row.bootstrap {
            bootstrap.as_ref().expect("built for the rows that need it")
        } else {
            stable
        };
        check(row, runtime, workspace)
    });
    let names = rows
        .iter()
        .map(|row| format!("first error of {}", row.file));
    Ok(names.zip(outcomes).collect())
}

fn check(row: &Row, runtime: &Runtime, workspace: &Path) -> Outcome {
    let (compiled, stderr) = compile_to_metadata(Path::new(row.file), "2021", runtime, workspace);
    if compiled {
        return Outcome::Compiled;
    }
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
