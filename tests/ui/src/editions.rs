//! The cases of `editions/`: each is compiled in every edition it names and must give the one
//! expected output in all of them, so that a case is a table run per edition and never a copy
//! per edition. The derive's own tokens resolve where it was called, so neither its diagnostics
//! nor the code it generates may depend on the edition of the crate that uses it.
//!
//! Edition 2024 needs Rust 1.85; these tests run it, while the workspace itself builds with the
//! older compilers the README promises (no manifest here names that edition).

use crate::{build_runtime, compare, compile_to_metadata, normalize, out_dir, run_parallel};
use crate::{rustc, selected};
use crate::{Build, Outcome, Runtime, HARNESS_DIR};
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

const EVERY_EDITION: &[&str] = &["2015", "2018", "2021", "2024"];

/// What a case must do in each of its editions.
#[derive(Clone, Copy, PartialEq)]
enum Expect {
    /// Fail to compile on a stable compiler with exactly `NAME.stderr`.
    Diagnostics,
    /// Build with `RUSTC_BOOTSTRAP=1` (the backtrace shapes need the unstable member access),
    /// run, and print exactly `NAME.stdout`.
    Output,
}

struct Case {
    name: &'static str,
    editions: &'static [&'static str],
    expect: Expect,
}

const CASES: &[Case] = &[
    Case {
        name: "diagnostics",
        editions: EVERY_EDITION,
        expect: Expect::Diagnostics,
    },
    Case {
        name: "shapes",
        editions: EVERY_EDITION,
        expect: Expect::Output,
    },
    // `async`, `await`, `dyn` and `try` are plain names in this edition alone.
    Case {
        name: "names_2015",
        editions: &["2015"],
        expect: Expect::Output,
    },
    // The one edition whose `use` paths need `extern crate`, which the derive does not.
    Case {
        name: "without_extern_crate_2015",
        editions: &["2015"],
        expect: Expect::Output,
    },
];

/// The case that reports every message of the diagnostics page.
const EVERY_MESSAGE: &str = "diagnostics";

/// One case in one edition.
struct Job<'c> {
    case: &'c Case,
    edition: &'static str,
}

impl Job<'_> {
    fn name(&self) -> String {
        format!("editions/{}.rs in edition {}", self.case.name, self.edition)
    }

    fn file(&self) -> PathBuf {
        Path::new("editions").join(format!("{}.rs", self.case.name))
    }

    /// The expected output is written from the case's first edition and compared in the others.
    fn blesses(&self, bless: bool) -> bool {
        bless && self.edition == self.case.editions[0]
    }
}

pub(crate) fn run(
    workspace: &Path,
    filters: &[String],
    bless: bool,
) -> Result<Vec<(String, Outcome)>, String> {
    let cases: Vec<&Case> = CASES
        .iter()
        .filter(|case| selected(case.name, filters))
        .collect();
    if cases.is_empty() {
        return Err("no edition cases selected".into());
    }
    let needs = |expect| cases.iter().any(|case| case.expect == expect);
    let stable = needs(Expect::Diagnostics)
        .then(|| build_runtime(workspace, Build::Stable))
        .transpose()?;
    let bootstrap = needs(Expect::Output)
        .then(|| build_runtime(workspace, Build::Bootstrap))
        .transpose()?;
    let jobs: Vec<Job> = cases
        .iter()
        .flat_map(|case| {
            case.editions
                .iter()
                .map(move |&edition| Job { case, edition })
        })
        .collect();
    // Blessing writes an expected file that the case's other editions then read.
    let workers = if bless { 1 } else { usize::MAX };
    let outcomes = run_parallel(&jobs, workers, |job| match job.case.expect {
        Expect::Diagnostics => fails(job, stable.as_ref(), workspace, bless),
        Expect::Output => prints(job, bootstrap.as_ref(), workspace, bless),
    });
    let mut named: Vec<(String, Outcome)> = jobs.iter().map(Job::name).zip(outcomes).collect();
    if cases.iter().any(|case| case.name == EVERY_MESSAGE) {
        named.push((
            format!("editions/{EVERY_MESSAGE}.rs reports every message of the diagnostics page"),
            covers_the_diagnostics_page(workspace),
        ));
    }
    Ok(named)
}

fn fails(job: &Job, runtime: Option<&Runtime>, workspace: &Path, bless: bool) -> Outcome {
    let runtime = runtime.expect("a stable runtime is built for every diagnostics case");
    let (compiled, actual) = compile_to_metadata(&job.file(), job.edition, runtime, workspace);
    if compiled {
        return Outcome::Compiled;
    }
    compare(&expected_file(job, "stderr"), actual, job.blesses(bless))
}

fn prints(job: &Job, runtime: Option<&Runtime>, workspace: &Path, bless: bool) -> Outcome {
    let runtime = runtime.expect("a bootstrap runtime is built for every output case");
    fs::create_dir_all(out_dir()).expect("cannot create the output directory");
    let program = out_dir().join(format!("{}-{}", job.case.name, job.edition));
    let build = rustc(&job.file(), job.edition, runtime)
        .args(["--crate-type", "bin", "-o"])
        .arg(&program)
        .output()
        .expect("cannot run rustc");
    if !build.status.success() {
        let actual = normalize(&String::from_utf8_lossy(&build.stderr), workspace);
        return Outcome::NotBuilt { actual };
    }
    // A report prints a backtrace when the environment asks for one; the expected output is
    // the program's own, whatever the developer's shell sets.
    let run = Command::new(&program)
        .env_remove("RUST_BACKTRACE")
        .env_remove("RUST_LIB_BACKTRACE")
        .output()
        .expect("cannot run a built case");
    let stdout = String::from_utf8_lossy(&run.stdout).into_owned();
    if !run.status.success() {
        let stderr = String::from_utf8_lossy(&run.stderr);
        return Outcome::RunFailed {
            actual: format!("{stdout}{stderr}"),
        };
    }
    compare(&expected_file(job, "stdout"), stdout, job.blesses(bless))
}

fn expected_file(job: &Job, extension: &str) -> PathBuf {
    Path::new(HARNESS_DIR)
        .join(job.file())
        .with_extension(extension)
}

/// Every message that the diagnostics page documents is one that the table case reports, so
/// that a message added there without a row here does not go untested in the other editions.
fn covers_the_diagnostics_page(workspace: &Path) -> Outcome {
    let page = workspace
        .join("quorvex")
        .join("docs")
        .join("diagnostics.md");
    let table = Path::new(HARNESS_DIR)
        .join("editions")
        .join(format!("{EVERY_MESSAGE}.stderr"));
    let (Ok(page), Ok(table)) = (fs::read_to_string(&page), fs::read_to_string(&table)) else {
        return Outcome::Uncovered {
            messages: vec![format!(
                "(cannot read {} or {})",
                page.display(),
                table.display()
            )],
        };
    };
    let reported: Vec<&str> = table
        .lines()
        .filter_map(|line| line.strip_prefix("error: "))
        .collect();
    let messages: Vec<String> = page_messages(&page)
        .filter(|message| !reported.contains(&message.as_str()))
        .collect();
    if messages.is_empty() {
        Outcome::Matched
    } else {
        Outcome::Uncovered { messages }
    }
}

/// The messages of the page's headings: a bold code span at the start of a line, written
/// ``**`message`**`` or, for a message holding a backtick, ``**`` message ``**``.
fn page_messages(page: &str) -> impl Iterator<Item = String> + '_ {
    page.lines().filter_map(|line| {
        let rest = line.strip_prefix("**")?;
        let ticks = rest.len() - rest.trim_start_matches('`').len();
        if ticks == 0 {
            return None;
        }
        let body = &rest[ticks..];
        let end = body.find(&format!("{}**", "`".repeat(ticks)))?;
        let message = &body[..end];
        let message = message.strip_prefix(' ').unwrap_or(message);
        Some(message.strip_suffix(' ').unwrap_or(message).to_owned())
    })
}
