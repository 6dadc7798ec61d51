//! Compile-fail harness: every `cases/NAME.rs` must fail to compile with exactly the compiler
//! output stored in `cases/NAME.stderr`, every `no-std/NAME.rs` likewise against the runtime
//! built without its `std` feature, and every row of mismatches.rs with the first error it
//! names. With `--editions` first, it runs the cases of `editions/` instead, each in every
//! edition it names (see editions.rs).
//!
//! The runtime crate is built once through cargo (so the derive and its engine come from the
//! same build the rest of the workspace uses); each case is then handed to rustc directly,
//! which keeps a case a single file and its output free of cargo's own lines.
//!
//! `QUORVEX_BLESS=1` rewrites the expected files instead of comparing. Arguments, when given,
//! select the cases whose name contains one of them.

mod editions;
mod mismatches;

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, ExitCode};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::thread;

const HARNESS_DIR: &str = env!("CARGO_MANIFEST_DIR");

/// Where the compiled runtime crate and its dependencies (the derive) live, and how they were
/// built, which is how the cases compiled against them are built too.
struct Runtime {
    rlib: PathBuf,
    deps_dir: PathBuf,
    build: Build,
}

/// How the runtime is built: as a plain stable build, without its `std` feature, or with
/// `RUSTC_BOOTSTRAP=1`, which lets its feature probe enable backtrace provision. The last two go
/// to target directories of their own (the bootstrap one is the test script's other bootstrap
/// runs'), so that no build rebuilds or overwrites another's `libquorvex.rlib`.
#[derive(Clone, Copy, PartialEq)]
enum Build {
    Stable,
    WithoutStd,
    Bootstrap,
}

impl Build {
    /// Sets `RUSTC_BOOTSTRAP=1` for a bootstrap build, and removes any inherited one otherwise.
    fn set_bootstrap(self, command: &mut Command) {
        match self {
            Build::Stable | Build::WithoutStd => command.env_remove("RUSTC_BOOTSTRAP"),
            Build::Bootstrap => command.env("RUSTC_BOOTSTRAP", "1"),
        };
    }
}

/// A folder of compile-fail cases and the runtime its cases are compiled against.
struct CaseDir {
    name: &'static str,
    build: Build,
}

const CASE_DIRS: &[CaseDir] = &[
    CaseDir {
        name: "cases",
        build: Build::Stable,
    },
    CaseDir {
        name: "no-std",
        build: Build::WithoutStd,
    },
];

enum Outcome {
    Matched,
    Blessed,
    Compiled,
    Differs { expected: String, actual: String },
    Missing { actual: String },
    NotBuilt { actual: String },
    RunFailed { actual: String },
    Uncovered { messages: Vec<String> },
}

fn main() -> ExitCode {
    let harness_dir = Path::new(HARNESS_DIR);
    let workspace = harness_dir
        .parent()
        .and_then(Path::parent)
        .expect("the harness sits two levels below the workspace root");
    let mut filters: Vec<String> = env::args().skip(1).collect();
    let in_editions = filters.first().is_some_and(|arg| arg == "--editions");
    if in_editions {
        filters.remove(0);
    }
    let bless = env::var_os("QUORVEX_BLESS").is_some_and(|value| value == "1");
    let outcomes = if in_editions {
        editions::run(workspace, &filters, bless)
    } else {
        run_cases(workspace, &filters, bless)
    };
    let _ = fs::remove_dir_all(out_dir());
    match outcomes {
        Ok(outcomes) => report(&outcomes),
        Err(message) => {
            eprintln!("ui: {message}");
            ExitCode::FAILURE
        }
    }
}

/// The compile-fail cases of `cases/` and `no-std/`, each under edition 2021, named by their
/// file.
fn run_cases(
    workspace: &Path,
    filters: &[String],
    bless: bool,
) -> Result<Vec<(String, Outcome)>, String> {
    let mut dirs = Vec::new();
    for dir in CASE_DIRS {
        let cases = list_cases(&Path::new(HARNESS_DIR).join(dir.name), filters)?;
        if !cases.is_empty() {
            dirs.push((dir, cases));
        }
    }
    let rows = mismatches::selected_rows(filters);
    if dirs.is_empty() && rows.is_empty() {
        return Err("no cases selected".into());
    }
    let stable = build_runtime(workspace, Build::Stable)?;
    let mut all = Vec::new();
    for (dir, cases) in dirs {
        let other;
        let runtime = if dir.build == Build::Stable {
            &stable
        } else {
            other = build_runtime(workspace, dir.build)?;
            &other
        };
        let outcomes = run_parallel(&cases, usize::MAX, |case| {
            run_case(dir.name, case, runtime, workspace, bless)
        });
        let names = cases.iter().map(|case| {
            let file = case.file_name().unwrap_or_default().to_string_lossy();
            match dir.build {
                Build::Stable => file.into_owned(),
                _ => format!("{}/{file}", dir.name),
            }
        });
        all.extend(names.zip(outcomes));
    }
    all.append(&mut mismatches::run(&rows, &stable, workspace)?);
    Ok(all)
}

/// Builds `quorvex` and reads the artifact paths from cargo's JSON messages.
fn build_runtime(workspace: &Path, build: Build) -> Result<Runtime, String> {
    let cargo = env::var_os("CARGO").unwrap_or_else(|| "cargo".into());
    let mut command = Command::new(cargo);
    command
        .current_dir(workspace)
        .args(["build", "--offline", "-p", "quorvex"])
        .arg("--message-format=json-render-diagnostics");
    build.set_bootstrap(&mut command);
    match build {
        Build::Stable => {}
        Build::WithoutStd => {
            command.arg("--no-default-features").env(
                "CARGO_TARGET_DIR",
                workspace.join("target").join("without-std"),
            );
        }
        Build::Bootstrap => {
            command.env(
                "CARGO_TARGET_DIR",
                workspace.join("target").join("bootstrap"),
            );
        }
    }
    let output = command
        .output()
        .map_err(|err| format!("cannot run cargo: {err}"))?;
    if !output.status.success() {
        return Err(format!(
            "building quorvex failed:\n{}",
            String::from_utf8_lossy(&output.stderr)
        ));
    }
    let stdout = String::from_utf8_lossy(&output.stdout);
    let filenames: Vec<PathBuf> = stdout
        .lines()
        .filter(|line| line.contains(r#""reason":"compiler-artifact""#))
        .filter(|line| line.contains(r#""name":"quorvex","#))
        .flat_map(artifact_filenames)
        .map(PathBuf::from)
        .collect();
    let rlib = filenames
        .iter()
        .find(|path| path.extension().is_some_and(|ext| ext == "rlib"))
        .ok_or("cargo reported no rlib for quorvex")?
        .clone();
    // Cargo may report the rlib copied up out of `deps`; the derive it links stays in `deps`.
    let deps_dir = filenames
        .iter()
        .filter_map(|path| path.parent())
        .find(|dir| dir.ends_with("deps"))
        .map_or_else(|| rlib.with_file_name("deps"), Path::to_path_buf);
    Ok(Runtime {
        rlib,
        deps_dir,
        build,
    })
}

/// The string entries of the `"filenames"` array of one cargo JSON message. Cargo escapes only
/// `"` and `\` in paths on this platform, which is all this reader undoes.
fn artifact_filenames(line: &str) -> Vec<String> {
    let Some(start) = line.find(r#""filenames":["#) else {
        return Vec::new();
    };
    let mut names = Vec::new();
    let mut chars = line[start + r#""filenames":["#.len()..].chars();
    while let Some(c) = chars.next() {
        match c {
            '"' => names.push(read_json_string(&mut chars)),
            ']' => break,
            _ => {}
        }
    }
    names
}

fn read_json_string(chars: &mut std::str::Chars<'_>) -> String {
    let mut text = String::new();
    while let Some(c) = chars.next() {
        match c {
            '"' => break,
            '\\' => text.extend(chars.next()),
            _ => text.push(c),
        }
    }
    text
}

fn list_cases(cases_dir: &Path, filters: &[String]) -> Result<Vec<PathBuf>, String> {
    let entries = fs::read_dir(cases_dir)
        .map_err(|err| format!("cannot read {}: {err}", cases_dir.display()))?;
    let mut cases: Vec<PathBuf> = entries
        .filter_map(Result::ok)
        .map(|entry| entry.path())
        .filter(|path| path.extension().is_some_and(|ext| ext == "rs"))
        .filter(|path| {
            selected(
                &path.file_stem().unwrap_or_default().to_string_lossy(),
                filters,
            )
        })
        .collect();
    cases.sort();
    Ok(cases)
}

/// Whether the case named `name` runs: every case without filters, else those whose name holds
/// one of them.
fn selected(name: &str, filters: &[String]) -> bool {
    filters.is_empty() || filters.iter().any(|filter| name.contains(filter.as_str()))
}

/// Runs `work` on every item, on as many threads as the machine offers and `workers` allows;
/// the results keep the items' order.
fn run_parallel<T: Sync, R: Send>(
    items: &[T],
    workers: usize,
    work: impl Fn(&T) -> R + Sync,
) -> Vec<R> {
    let next = AtomicUsize::new(0);
    let workers = thread::available_parallelism()
        .map_or(1, usize::from)
        .min(workers)
        .min(items.len());
    let mut outcomes: Vec<(usize, R)> = thread::scope(|scope| {
        let handles: Vec<_> = (0..workers)
            .map(|_| {
                scope.spawn(|| {
                    let mut done = Vec::new();
                    loop {
                        let index = next.fetch_add(1, Ordering::Relaxed);
                        let Some(item) = items.get(index) else { break };
                        done.push((index, work(item)));
                    }
                    done
                })
            })
            .collect();
        handles
            .into_iter()
            .flat_map(|handle| handle.join().expect("a case worker panicked"))
            .collect()
    });
    outcomes.sort_by_key(|(index, _)| *index);
    outcomes.into_iter().map(|(_, outcome)| outcome).collect()
}

fn run_case(dir: &str, case: &Path, runtime: &Runtime, workspace: &Path, bless: bool) -> Outcome {
    let relative = Path::new(dir).join(case.file_name().unwrap_or_default());
    let (compiled, actual) = compile_to_metadata(&relative, "2021", runtime, workspace);
    if compiled {
        return Outcome::Compiled;
    }
    compare(&case.with_extension("stderr"), actual, bless)
}

/// `actual` against the file at `expected_path`, or written there when blessing.
fn compare(expected_path: &Path, actual: String, bless: bool) -> Outcome {
    if bless {
        fs::write(expected_path, &actual).expect("cannot write an expected-output file");
        return Outcome::Blessed;
    }
    match fs::read_to_string(expected_path) {
        Ok(expected) if expected == actual => Outcome::Matched,
        Ok(expected) => Outcome::Differs { expected, actual },
        Err(_) => Outcome::Missing { actual },
    }
}

/// rustc on the harness's file `relative` (e.g. `cases/x.rs`) in `edition`, with `quorvex` as
/// an extern crate and plain diagnostics, and `RUSTC_BOOTSTRAP` as the runtime was built. The
/// crate is named after the file.
fn rustc(relative: &Path, edition: &str, runtime: &Runtime) -> Command {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let stem = relative.file_stem().unwrap_or_default().to_string_lossy();
    let mut command = Command::new(rustc);
    command
        .current_dir(HARNESS_DIR)
        .args(["--edition", edition])
        .args(["--color", "never", "--error-format", "human"])
        .arg("--crate-name")
        .arg(stem.replace('-', "_"))
        .arg("--extern")
        .arg(format!("quorvex={}", runtime.rlib.display()))
        .arg("-L")
        .arg(format!("dependency={}", runtime.deps_dir.display()))
        .arg(relative);
    runtime.build.set_bootstrap(&mut command);
    command
}

/// Compiles a file as a library against `runtime`, on a stable compiler or with
/// `RUSTC_BOOTSTRAP=1` as the runtime was built (metadata only: type checking still runs in
/// full), and returns whether it compiled, with its normalized diagnostics.
fn compile_to_metadata(
    relative: &Path,
    edition: &str,
    runtime: &Runtime,
    workspace: &Path,
) -> (bool, String) {
    let out_dir = out_dir().join(edition);
    fs::create_dir_all(&out_dir).expect("cannot create the output directory");
    let output = rustc(relative, edition, runtime)
        .args(["--crate-type", "lib", "--emit", "metadata"])
        .arg("--out-dir")
        .arg(&out_dir)
        .output()
        .expect("cannot run rustc");
    let stderr = String::from_utf8_lossy(&output.stderr);
    (output.status.success(), normalize(&stderr, workspace))
}

/// Removes what differs between machines and what the cases do not own: absolute paths of the
/// workspace and of the toolchain's library sources, line numbers inside files other than the
/// case (the runtime's and the standard library's), and trailing blanks.
fn normalize(stderr: &str, workspace: &Path) -> String {
    let workspace = workspace.to_string_lossy();
    let mut text = String::with_capacity(stderr.len());
    for line in stderr.lines() {
        let line = line.replace(workspace.as_ref(), "$WORKSPACE");
        let line = replace_rustc_source_prefix(&line);
        text.push_str(hide_foreign_line_numbers(&line).trim_end());
        text.push('\n');
    }
    text
}

/// The harness's own directories of cases, whose locations the expected outputs keep.
const OWN_DIRS: [&str; 4] = ["cases/", "editions/", "mismatches/", "no-std/"];

/// `--> path:line:column` lines that point outside the case keep only the path.
fn hide_foreign_line_numbers(line: &str) -> String {
    let trimmed = line.trim_start();
    let Some(location) = trimmed
        .strip_prefix("--> ")
        .or_else(|| trimmed.strip_prefix("::: "))
    else {
        return line.to_owned();
    };
    if OWN_DIRS.iter().any(|dir| location.starts_with(dir)) {
        return line.to_owned();
    }
    let mut parts = location.rsplitn(3, ':');
    let (Some(column), Some(row), Some(path)) = (parts.next(), parts.next(), parts.next()) else {
        return line.to_owned();
    };
    let numeric = |text: &str| !text.is_empty() && text.bytes().all(|b| b.is_ascii_digit());
    if !numeric(column) || !numeric(row) {
        return line.to_owned();
    }
    let indent = &line[..line.len() - location.len()];
    format!("{indent}{path}:LL:CC")
}

/// `/rustc/<commit hash>/library/...` names the toolchain's sources; the hash changes with
/// every toolchain.
fn replace_rustc_source_prefix(line: &str) -> String {
    let mut result = String::with_capacity(line.len());
    let mut rest = line;
    while let Some(at) = rest.find("/rustc/") {
        result.push_str(&rest[..at]);
        let after = &rest[at + "/rustc/".len()..];
        let hash_len = after
            .find(|c: char| !c.is_ascii_hexdigit())
            .unwrap_or(after.len());
        if hash_len >= 7 && after[hash_len..].starts_with('/') {
            result.push_str("$RUST");
            rest = &after[hash_len..];
        } else {
            result.push_str("/rustc/");
            rest = after;
        }
    }
    result.push_str(rest);
    result
}

/// Scratch space for the metadata files rustc writes; nothing in it is read.
fn out_dir() -> PathBuf {
    env::temp_dir().join(format!("quorvex-ui-{}", std::process::id()))
}

fn report(outcomes: &[(String, Outcome)]) -> ExitCode {
    let mut failed = 0;
    for (name, outcome) in outcomes {
        match outcome {
            Outcome::Matched => println!("ui: {name} ... ok"),
            Outcome::Blessed => println!("ui: {name} ... blessed"),
            Outcome::Compiled => {
                failed += 1;
                println!("ui: {name} ... FAILED: compiled, but a compile error was expected");
            }
            Outcome::Missing { actual } => {
                failed += 1;
                println!("ui: {name} ... FAILED: no .stderr file; the compiler said:\n{actual}");
            }
            Outcome::Differs { expected, actual } => {
                failed += 1;
                println!("ui: {name} ... FAILED: output differs (- expected, + actual)");
                print!("{}", line_diff(expected, actual));
            }
            Outcome::NotBuilt { actual } => {
                failed += 1;
                println!("ui: {name} ... FAILED: did not build; the compiler said:\n{actual}");
            }
            Outcome::RunFailed { actual } => {
                failed += 1;
                println!("ui: {name} ... FAILED: the program failed; it said:\n{actual}");
            }
            Outcome::Uncovered { messages } => {
                failed += 1;
                println!("ui: {name} ... FAILED: no case reports these messages:");
                for message in messages {
                    println!("  {message}");
                }
            }
        }
    }
    println!(
        "ui: {} cases, {} passed, {failed} failed",
        outcomes.len(),
        outcomes.len() - failed
    );
    if failed == 0 {
        ExitCode::SUCCESS
    } else {
        ExitCode::FAILURE
    }
}

/// A line diff from the longest common subsequence; the outputs are a few dozen lines, so the
/// quadratic table is no concern.
fn line_diff(expected: &str, actual: &str) -> String {
    let old: Vec<&str> = expected.lines().collect();
    let new: Vec<&str> = actual.lines().collect();
    let mut common = vec![vec![0usize; new.len() + 1]; old.len() + 1];
    for i in (0..old.len()).rev() {
        for j in (0..new.len()).rev() {
            common[i][j] = if old[i] == new[j] {
                common[i + 1][j + 1] + 1
            } else {
                common[i + 1][j].max(common[i][j + 1])
            };
        }
    }
    let (mut i, mut j, mut diff) = (0, 0, String::new());
    while i < old.len() || j < new.len() {
        if i < old.len() && j < new.len() && old[i] == new[j] {
            diff.push_str(&format!("  {}\n", old[i]));
            i += 1;
            j += 1;
        } else if j < new.len() && (i == old.len() || common[i][j + 1] >= common[i + 1][j]) {
            diff.push_str(&format!("+ {}\n", new[j]));
            j += 1;
        } else {
            diff.push_str(&format!("- {}\n", old[i]));
            i += 1;
        }
    }
    diff
}
