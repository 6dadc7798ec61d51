//! Compile-fail harness: every `cases/NAME.rs` must fail to compile with exactly the compiler
//! output stored in `cases/NAME.stderr`.
//!
//! The runtime crate is built once through cargo (so the derive and its engine come from the
//! same build the rest of the workspace uses); each case is then handed to rustc directly,
//! which keeps a case a single file and its output free of cargo's own lines.
//!
//! `QUORVEX_BLESS=1` rewrites the expected files instead of comparing. Arguments, when given,
//! select the cases whose name contains one of them.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, ExitCode};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::thread;

const HARNESS_DIR: &str = env!("CARGO_MANIFEST_DIR");

/// Where the compiled runtime crate and its dependencies (the derive) live.
struct Runtime {
    rlib: PathBuf,
    deps_dir: PathBuf,
}

enum Outcome {
    Matched,
    Blessed,
    Compiled,
    Differs { expected: String, actual: String },
    Missing { actual: String },
}

fn main() -> ExitCode {
    let harness_dir = Path::new(HARNESS_DIR);
    let workspace = harness_dir
        .parent()
        .and_then(Path::parent)
        .expect("the harness sits two levels below the workspace root");
    let runtime = match build_runtime(workspace) {
        Ok(runtime) => runtime,
        Err(message) => {
            eprintln!("ui: {message}");
            return ExitCode::FAILURE;
        }
    };
    let filters: Vec<String> = env::args().skip(1).collect();
    let cases = match list_cases(&harness_dir.join("cases"), &filters) {
        Ok(cases) => cases,
        Err(message) => {
            eprintln!("ui: {message}");
            return ExitCode::FAILURE;
        }
    };
    let bless = env::var_os("QUORVEX_BLESS").is_some_and(|value| value == "1");
    let outcomes = run_all(&cases, &runtime, workspace, bless);
    let _ = fs::remove_dir_all(out_dir());
    report(&cases, &outcomes)
}

/// Builds `quorvex` and reads the artifact paths from cargo's JSON messages.
fn build_runtime(workspace: &Path) -> Result<Runtime, String> {
    let cargo = env::var_os("CARGO").unwrap_or_else(|| "cargo".into());
    let output = Command::new(cargo)
        .current_dir(workspace)
        .args(["build", "--offline", "-p", "quorvex"])
        .arg("--message-format=json-render-diagnostics")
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
    Ok(Runtime { rlib, deps_dir })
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
            let stem = path.file_stem().unwrap_or_default().to_string_lossy();
            filters.is_empty() || filters.iter().any(|filter| stem.contains(filter.as_str()))
        })
        .collect();
    cases.sort();
    if cases.is_empty() {
        return Err(format!("no cases selected in {}", cases_dir.display()));
    }
    Ok(cases)
}

/// Runs the cases on as many threads as the machine offers; outcomes keep the cases' order.
fn run_all(cases: &[PathBuf], runtime: &Runtime, workspace: &Path, bless: bool) -> Vec<Outcome> {
    let next = AtomicUsize::new(0);
    let workers = thread::available_parallelism()
        .map_or(1, usize::from)
        .min(cases.len());
    let mut outcomes: Vec<(usize, Outcome)> = thread::scope(|scope| {
        let handles: Vec<_> = (0..workers)
            .map(|_| {
                scope.spawn(|| {
                    let mut done = Vec::new();
                    loop {
                        let index = next.fetch_add(1, Ordering::Relaxed);
                        let Some(case) = cases.get(index) else { break };
                        done.push((index, run_case(case, runtime, workspace, bless)));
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

fn run_case(case: &Path, runtime: &Runtime, workspace: &Path, bless: bool) -> Outcome {
    let (compiled, actual) = compile_case(case, runtime, workspace);
    if compiled {
        return Outcome::Compiled;
    }
    let expected_path = case.with_extension("stderr");
    if bless {
        fs::write(&expected_path, &actual).expect("cannot write an expected-output file");
        return Outcome::Blessed;
    }
    match fs::read_to_string(&expected_path) {
        Ok(expected) if expected == actual => Outcome::Matched,
        Ok(expected) => Outcome::Differs { expected, actual },
        Err(_) => Outcome::Missing { actual },
    }
}

/// Compiles one case as a library (metadata only: type checking still runs in full) and
/// returns whether it compiled, with its normalized diagnostics.
fn compile_case(case: &Path, runtime: &Runtime, workspace: &Path) -> (bool, String) {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let stem = case.file_stem().unwrap_or_default().to_string_lossy();
    let out_dir = out_dir();
    fs::create_dir_all(&out_dir).expect("cannot create the output directory");
    let relative = Path::new("cases").join(case.file_name().unwrap_or_default());
    let output = Command::new(rustc)
        .current_dir(HARNESS_DIR)
        .env_remove("RUSTC_BOOTSTRAP")
        .args([
            "--edition",
            "2021",
            "--crate-type",
            "lib",
            "--emit",
            "metadata",
        ])
        .args(["--color", "never", "--error-format", "human"])
        .arg("--crate-name")
        .arg(stem.replace('-', "_"))
        .arg("--out-dir")
        .arg(&out_dir)
        .arg("--extern")
        .arg(format!("quorvex={}", runtime.rlib.display()))
        .arg("-L")
        .arg(format!("dependency={}", runtime.deps_dir.display()))
        .arg(&relative)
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

/// `--> path:line:column` lines that point outside the case keep only the path.
fn hide_foreign_line_numbers(line: &str) -> String {
    let trimmed = line.trim_start();
    let Some(location) = trimmed
        .strip_prefix("--> ")
        .or_else(|| trimmed.strip_prefix("::: "))
    else {
        return line.to_owned();
    };
    if location.starts_with("cases/") {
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

fn report(cases: &[PathBuf], outcomes: &[Outcome]) -> ExitCode {
    let mut failed = 0;
    for (case, outcome) in cases.iter().zip(outcomes) {
        let name = case.file_name().unwrap_or_default().to_string_lossy();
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
        }
    }
    println!(
        "ui: {} cases, {} passed, {failed} failed",
        cases.len(),
        cases.len() - failed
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
