//! The compiler as the viewer's oracle: for every file of the consumer suites, the tour, the
//! compile-fail cases and the shapes under `tests/oracle/shapes`, the viewer's impls must be the
//! compiler's, token for token, under the host's configuration and under one with features and
//! cfgs set.
//!
//! Each file is expanded twice by `rustc -Zunpretty=expanded` (with `RUSTC_BOOTSTRAP=1`, here
//! only): once against the real quorvex, and once against a quorvex whose derive replays the
//! viewer's output for each item (`tests/oracle/replay.rs`, found by the item's location). Both
//! expansions then differ only where the viewer differs from the derive; macros in the derive's
//! output (`write!`) are expanded alike on both sides. Items the viewer does not show (in another
//! file, or made by a macro, which the viewer names instead) are compared as absent.
//!
//! Crate mode is compared the same way: the package of `tests/oracle/crate` (modules in files of
//! their own, a `#[path]` module, default and optional features, a `cfg(test)` module, a test
//! and a binary target) expanded by `cargo quorvex-expand` and by `cargo rustc --
//! -Zunpretty=expanded` for the same cargo settings, once against quorvex and once against the
//! replay, the two expansions equal token for token.
//!
//! It builds the crates it needs and runs the compiler about a hundred times: run it with
//! `cargo test -p quorvex-expand --test oracle -- --ignored`, as the test command's `oracle`
//! stage does.

mod support;

use std::collections::BTreeSet;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};

const MARKER: &str = "#[allow(unused_qualifications)] #[automatically_derived] \
                      impl __QuorvexOracleUnmatched {}";
/// How every impl the derive writes begins.
const DERIVED_IMPL: &str = "#[allow(unused_qualifications)] #[automatically_derived] impl";

fn workspace() -> PathBuf {
    Path::new(env!("CARGO_MANIFEST_DIR")).join("..")
}

fn scratch() -> PathBuf {
    Path::new(env!("CARGO_TARGET_TMPDIR")).join("oracle")
}

fn rustc() -> Command {
    let mut command = Command::new(std::env::var_os("RUSTC").unwrap_or_else(|| "rustc".into()));
    command.env("RUSTC_BOOTSTRAP", "1");
    command
}

fn checked(mut command: Command) -> Output {
    let output = command.output().expect("the command runs");
    assert!(
        output.status.success(),
        "{command:?} failed:\n{}",
        String::from_utf8_lossy(&output.stderr)
    );
    output
}

/// The crates every expansion links: the real quorvex and the consumer library (built by cargo in
/// a directory of their own), the replay derive and the quorvex that re-exports it.
struct Crates {
    deps: PathBuf,
    real: PathBuf,
    consumer: PathBuf,
    consumer_out_dir: PathBuf,
    shim: PathBuf,
}

fn build_crates() -> Crates {
    let target = scratch().join("target");
    let mut cargo = Command::new(std::env::var_os("CARGO").unwrap_or_else(|| "cargo".into()));
    cargo
        .args(["build", "--offline", "-q", "-p", "quorvex-consumer"])
        .args(["--message-format=json"])
        .env("CARGO_TARGET_DIR", &target)
        .env("RUSTC_BOOTSTRAP", "1")
        .current_dir(workspace());
    let messages = String::from_utf8(checked(cargo).stdout).unwrap();
    let artifact = |name: &str, field: &str| -> PathBuf {
        messages
            .lines()
            .filter(|line| line.contains(&format!("\"name\":\"{name}\"")))
            .find_map(|line| json_path(line, field))
            .unwrap_or_else(|| panic!("cargo built no {name}"))
    };
    let real = artifact("quorvex", "\"filenames\":[\"");
    let consumer = artifact("quorvex_consumer", "\"filenames\":[\"");
    let consumer_out_dir = messages
        .lines()
        .filter(|line| line.contains("build-script-executed") && line.contains("consumer"))
        .find_map(|line| json_path(line, "\"out_dir\":\""))
        .expect("the consumer's build script ran");
    let deps = real.parent().unwrap().to_path_buf();
    let replay = helper_crate("proc-macro", "replay", &[]);
    let shim = helper_crate(
        "rlib",
        "shim",
        &[
            format!("real={}", real.display()),
            format!("replay={}", replay.display()),
            format!("dependency={}", deps.display()),
        ],
    );
    Crates {
        deps,
        real,
        consumer,
        consumer_out_dir,
        shim,
    }
}

/// `tests/oracle/NAME.rs` compiled as a crate of `crate_type`; `links` are `--extern` entries,
/// and `dependency=DIR` a search path.
fn helper_crate(crate_type: &str, name: &str, links: &[String]) -> PathBuf {
    let file_name = match crate_type {
        "proc-macro" => format!(
            "{}quorvex_oracle_{name}{}",
            std::env::consts::DLL_PREFIX,
            std::env::consts::DLL_SUFFIX
        ),
        _ => format!("libquorvex_oracle_{name}.rlib"),
    };
    let out = scratch().join(file_name);
    let mut command = rustc();
    command
        .args(["--edition", "2021", "--crate-type", crate_type])
        .arg("--crate-name")
        .arg(format!("quorvex_oracle_{name}"))
        .arg("-o")
        .arg(&out)
        .arg(Path::new(env!("CARGO_MANIFEST_DIR")).join(format!("tests/oracle/{name}.rs")));
    for link in links {
        let flag = if link.starts_with("dependency=") {
            "-L"
        } else {
            "--extern"
        };
        command.arg(flag).arg(link);
    }
    checked(command);
    out
}

/// The path after `field` in a line of cargo's JSON (paths here hold no escapes).
fn json_path(line: &str, field: &str) -> Option<PathBuf> {
    let start = line.find(field)? + field.len();
    let end = start + line[start..].find('"')?;
    Some(PathBuf::from(&line[start..end]))
}

/// One configuration, as the compiler's flags and as the viewer's.
struct Configuration {
    name: &'static str,
    rustc: &'static [&'static str],
    viewer: &'static [&'static str],
}

const CONFIGURATIONS: [Configuration; 2] = [
    Configuration {
        name: "host",
        rustc: &[],
        viewer: &[],
    },
    Configuration {
        name: "features and cfgs",
        rustc: &[
            "--cfg",
            "feature=\"verbose\"",
            "--cfg",
            "oracle_flag",
            "--cfg",
            "error_generic_member_access",
        ],
        viewer: &[
            "--features",
            "verbose",
            "--cfg",
            "oracle_flag",
            "--cfg",
            "error_generic_member_access",
        ],
    },
];

/// A file and how it is compiled: as a library, a test crate or a program.
struct Case {
    file: PathBuf,
    kind: &'static str,
}

fn rust_files(dir: &str, kind: &'static str) -> Vec<Case> {
    let mut files: Vec<PathBuf> = std::fs::read_dir(workspace().join(dir))
        .unwrap_or_else(|e| panic!("{dir}: {e}"))
        .map(|entry| entry.unwrap().path())
        .filter(|path| path.extension().is_some_and(|e| e == "rs"))
        .collect();
    files.sort();
    files.into_iter().map(|file| Case { file, kind }).collect()
}

fn cases() -> Vec<Case> {
    let mut cases = rust_files("tests/consumer/src", "lib");
    cases.extend(rust_files("tests/consumer/tests", "test"));
    cases.push(Case {
        file: workspace().join("quorvex/examples/tour.rs"),
        kind: "bin",
    });
    cases.extend(rust_files("tests/ui/cases", "lib"));
    cases.extend(rust_files("quorvex-expand/tests/oracle/shapes", "lib"));
    cases
}

/// The compiler's expansion of the file against `quorvex`; `replay` is where the replay derive
/// finds the viewer's items.
fn expand(
    case: &Case,
    crates: &Crates,
    quorvex: &Path,
    cfg: &Configuration,
    replay: Option<&Path>,
) -> Output {
    let kind: &[&str] = match case.kind {
        "test" => &["--test"],
        "bin" => &["--crate-type", "bin"],
        _ => &["--crate-type", "lib"],
    };
    let mut command = rustc();
    command
        .args(["-Zunpretty=expanded", "--edition", "2021"])
        .args(kind)
        .args(["--crate-name", "oracle_case"])
        .arg(&case.file)
        .arg("--extern")
        .arg(format!("quorvex={}", quorvex.display()))
        .arg("--extern")
        .arg(format!("quorvex_consumer={}", crates.consumer.display()))
        .arg("-L")
        .arg(format!("dependency={}", crates.deps.display()))
        .arg("-L")
        .arg(format!("dependency={}", scratch().display()))
        .args(cfg.rustc)
        .env("OUT_DIR", &crates.consumer_out_dir);
    if let Some(dir) = replay {
        command.env("QUORVEX_REPLAY_DIR", dir);
    }
    command.output().expect("rustc runs")
}

/// What the viewer showed of one file: its items by location, the derives it named as skipped,
/// and its diagnostics for the items it rejected.
struct Viewed {
    items: Vec<(String, String)>,
    skipped: usize,
    rejections: Vec<String>,
}

fn view(case: &Case, cfg: &Configuration) -> Viewed {
    let empty = scratch().join("no-programs");
    std::fs::create_dir_all(&empty).unwrap();
    let mut args: Vec<&str> = cfg.viewer.to_vec();
    if case.kind == "test" {
        args.extend(["--cfg", "test"]);
    }
    let output = Command::new(env!("CARGO_BIN_EXE_quorvex-expand"))
        .args(&args)
        .arg(&case.file)
        // No rustfmt: the engine's own layout, which keeps every token.
        .env("PATH", &empty)
        .env("RUSTC", support::rustc_on_path())
        .output()
        .expect("the viewer runs");
    let stdout = String::from_utf8(output.stdout).unwrap();
    let stderr = String::from_utf8(output.stderr).unwrap();
    let code = output.status.code();
    // A file whose tokens the compiler refuses (a raw `self`, say) is refused by the viewer too,
    // with the compiler's own words, which the rejection check then finds in rustc's output.
    let unreadable: Vec<String> = stderr
        .lines()
        .filter_map(|line| line.split_once(": not Rust source: "))
        .map(|(_, reason)| format!("error: {reason}"))
        .collect();
    assert!(
        code != Some(2) || stderr.contains("no item derives Error") || !unreadable.is_empty(),
        "{}: the viewer failed: {stderr}",
        case.file.display()
    );
    Viewed {
        items: items_of(&stdout),
        skipped: stderr
            .lines()
            .filter(|l| l.contains(" not shown: "))
            .count()
            + stderr
                .lines()
                .filter(|l| l.contains("include! not followed"))
                .count(),
        rejections: stderr
            .lines()
            .filter(|line| line.starts_with("error: "))
            .map(String::from)
            .chain(unreadable)
            .collect(),
    }
}

/// The readable output's items as (`FILE_LINE_COLUMN`, code; see `key_of`), split at their `// path (at)`
/// lines.
fn items_of(stdout: &str) -> Vec<(String, String)> {
    let mut items: Vec<(String, String)> = Vec::new();
    for line in stdout.lines() {
        if let Some(key) = line.strip_prefix("// ").and_then(location_key) {
            items.push((key, String::new()));
        } else if let Some((_, code)) = items.last_mut() {
            code.push_str(line);
            code.push('\n');
        }
    }
    items
}

/// A path as the replay derive names it: every character but letters and digits made `_`.
fn key_of(path: &str) -> String {
    path.chars()
        .map(|c| if c.is_ascii_alphanumeric() { c } else { '_' })
        .collect()
}

fn location_key(header: &str) -> Option<String> {
    let at = header.rsplit_once(" (")?.1.strip_suffix(')')?;
    let (at, column) = at.rsplit_once(':')?;
    let (file, line) = at.rsplit_once(':')?;
    Some(format!("{}_{line}_{column}", key_of(file)))
}

/// The lines of each macro invocation's input and each `macro_rules!` body (`name!(..)`,
/// `name! {..}`, `macro_rules! name {..}`): where the compiler may make items the viewer names
/// but cannot show. Strings and comments are not told apart: the files read here put no
/// brackets in them that would matter.
fn macro_lines(source: &str) -> Vec<std::ops::RangeInclusive<usize>> {
    let bytes = source.as_bytes();
    let line_at = |at: usize| 1 + bytes[..at].iter().filter(|&&b| b == b'\n').count();
    let mut regions = Vec::new();
    for (bang, _) in source.match_indices('!') {
        let after_name =
            bang > 0 && (bytes[bang - 1].is_ascii_alphanumeric() || bytes[bang - 1] == b'_');
        if !after_name {
            continue;
        }
        let mut open = bang + 1;
        while open < bytes.len()
            && (bytes[open].is_ascii_alphanumeric() || b" _\n".contains(&bytes[open]))
        {
            open += 1;
        }
        let Some(close) = matching_close(bytes, open) else {
            continue;
        };
        regions.push(line_at(open)..=line_at(close));
    }
    regions
}

fn matching_close(bytes: &[u8], open: usize) -> Option<usize> {
    if !b"([{".contains(bytes.get(open)?) {
        return None;
    }
    let mut depth = 0;
    for (at, &b) in bytes.iter().enumerate().skip(open) {
        match b {
            b'(' | b'[' | b'{' => depth += 1,
            b')' | b']' | b'}' => {
                depth -= 1;
                if depth == 0 {
                    return Some(at);
                }
            }
            _ => {}
        }
    }
    None
}

/// Rust text as a list of token texts: whitespace and layout do not count.
fn tokens(text: &str) -> Vec<String> {
    let chars: Vec<char> = text.chars().collect();
    let mut out = Vec::new();
    let mut i = 0;
    while i < chars.len() {
        let c = chars[i];
        let start = i;
        if c.is_whitespace() {
            i += 1;
            continue;
        }
        if c == '/' && chars.get(i + 1) == Some(&'/') {
            while i < chars.len() && chars[i] != '\n' {
                i += 1;
            }
        } else if c == '"' || (c == 'r' && is_raw_string(&chars[i + 1..])) {
            i = string_end(&chars, i);
        } else if c == '\'' && (chars.get(i + 2) == Some(&'\'') || chars.get(i + 1) == Some(&'\\'))
        {
            i += 2;
            while i < chars.len() && chars[i] != '\'' {
                i += if chars[i] == '\\' { 2 } else { 1 };
            }
            i += 1;
        } else if c.is_alphanumeric() || c == '_' || c == '\'' {
            i += 1;
            while i < chars.len() && (chars[i].is_alphanumeric() || chars[i] == '_') {
                i += 1;
            }
        } else {
            i += 1;
        }
        out.push(chars[start..i.min(chars.len())].iter().collect());
    }
    out
}

/// After an `r`: `#`s and a quote (`r#"..."#`), not a raw identifier (`r#match`).
fn is_raw_string(rest: &[char]) -> bool {
    let hashes = rest.iter().take_while(|&&c| c == '#').count();
    rest.get(hashes) == Some(&'"')
}

/// One past a plain or raw string starting at `i`.
fn string_end(chars: &[char], mut i: usize) -> usize {
    if chars[i] == 'r' {
        i += 1;
        let mut hashes = 0;
        while chars.get(i) == Some(&'#') {
            hashes += 1;
            i += 1;
        }
        i += 1;
        loop {
            if i >= chars.len() {
                return i;
            }
            if chars[i] == '"'
                && chars[i + 1..]
                    .iter()
                    .take(hashes)
                    .filter(|&&c| c == '#')
                    .count()
                    == hashes
            {
                return i + 1 + hashes;
            }
            i += 1;
        }
    }
    i += 1;
    while i < chars.len() && chars[i] != '"' {
        i += if chars[i] == '\\' { 2 } else { 1 };
    }
    i + 1
}

fn starts_with(tokens: &[String], prefix: &[String]) -> bool {
    tokens.len() >= prefix.len() && tokens[..prefix.len()] == *prefix
}

/// One past the derived impls that start at `i`: each runs to the brace closing its body.
fn skip_derived_impls(tokens: &[String], mut i: usize, derived: &[String]) -> usize {
    while starts_with(&tokens[i..], derived) {
        let mut depth = 0;
        i += derived.len();
        while i < tokens.len() {
            match tokens[i].as_str() {
                "{" => depth += 1,
                "}" => {
                    depth -= 1;
                    if depth == 0 {
                        i += 1;
                        break;
                    }
                }
                _ => {}
            }
            i += 1;
        }
    }
    i
}

/// The first difference between the compiler's expansion and the replayed one, where a marker
/// in the replay stands for the compiler's impls of an item the viewer did not show.
fn first_difference(compiler: &[String], replayed: &[String]) -> Option<String> {
    let marker = tokens(MARKER);
    let derived = tokens(DERIVED_IMPL);
    let (mut i, mut j) = (0, 0);
    while j < replayed.len() {
        if starts_with(&replayed[j..], &marker) {
            j += marker.len();
            i = skip_derived_impls(compiler, i, &derived);
            continue;
        }
        if compiler.get(i) != Some(&replayed[j]) {
            let context = |t: &[String], at: usize| {
                t[at.saturating_sub(30)..(at + 30).min(t.len())].join(" ")
            };
            return Some(format!(
                "the compiler has\n  {}\nthe viewer's replay has\n  {}",
                context(compiler, i),
                context(replayed, j)
            ));
        }
        i += 1;
        j += 1;
    }
    (i < compiler.len()).then(|| format!("the compiler has more: {}", compiler[i..].join(" ")))
}

/// A fresh directory of the viewer's items for the replay derive, each in the file of its key;
/// the keys.
fn write_replay(dir: &Path, items: &[(String, String)]) -> BTreeSet<String> {
    let _ = std::fs::remove_dir_all(dir);
    std::fs::create_dir_all(dir).unwrap();
    for (key, code) in items {
        std::fs::write(dir.join(format!("{key}.rs")), code).unwrap();
    }
    items.iter().map(|(key, _)| key.clone()).collect()
}

/// The keys the replay derive wrote to its log `log` (`used` or `unmatched`).
fn replay_log(dir: &Path, log: &str) -> BTreeSet<String> {
    std::fs::read_to_string(dir.join(log))
        .unwrap_or_default()
        .lines()
        .map(String::from)
        .collect()
}

/// The items shown that the compiler did not hand the derive, as a problem.
fn not_derived(dir: &Path, shown: &BTreeSet<String>) -> Result<(), String> {
    let used = replay_log(dir, "used");
    let unused: Vec<_> = shown.difference(&used).collect();
    if unused.is_empty() {
        return Ok(());
    }
    Err(format!(
        "the viewer shows items the compiler does not derive: {unused:?}"
    ))
}

/// Replays the viewer's items for one file and configuration; the problems found, if any.
fn check(case: &Case, crates: &Crates, cfg: &Configuration) -> Result<&'static str, String> {
    let name = case.file.display();
    let viewed = view(case, cfg);
    let compiler = expand(case, crates, &crates.real, cfg, None);
    let compiler_stderr = String::from_utf8_lossy(&compiler.stderr).into_owned();
    if !viewed.rejections.is_empty() {
        // The derive's own diagnostic: the compiler must give it too.
        for rejection in &viewed.rejections {
            if !compiler_stderr.contains(rejection.as_str()) {
                return Err(format!("{name}: the viewer says `{rejection}`, the compiler does not:\n{compiler_stderr}"));
            }
        }
        return Ok("rejected by both");
    }
    let replay_dir = scratch().join("replay");
    let shown = write_replay(&replay_dir, &viewed.items);
    let replayed = expand(case, crates, &crates.shim, cfg, Some(&replay_dir));
    not_derived(&replay_dir, &shown).map_err(|unused| format!("{name}: {unused}"))?;
    let file_key = key_of(&case.file.to_string_lossy());
    let source = std::fs::read_to_string(&case.file).unwrap();
    let in_macros = macro_lines(&source);
    let unexplained: Vec<String> = replay_log(&replay_dir, "unmatched")
        .into_iter()
        .filter(|key| key.starts_with(&format!("{file_key}_")))
        .filter(|key| {
            let line: usize = key.rsplit('_').nth(1).unwrap().parse().unwrap();
            viewed.skipped == 0 || !in_macros.iter().any(|lines| lines.contains(&line))
        })
        .collect();
    if !unexplained.is_empty() {
        return Err(format!(
            "{name}: the compiler derives items the viewer neither shows nor names: {unexplained:?}"
        ));
    }
    let compiler_text = String::from_utf8_lossy(&compiler.stdout);
    let replayed_text = String::from_utf8_lossy(&replayed.stdout);
    if compiler_text.trim().is_empty() {
        return Err(format!(
            "{name}: the compiler printed no expansion:\n{compiler_stderr}"
        ));
    }
    match first_difference(&tokens(&compiler_text), &tokens(&replayed_text)) {
        Some(difference) => Err(format!("{name}: {difference}")),
        None => Ok("equal"),
    }
}

#[test]
#[ignore = "builds crates and runs the compiler's expansion on ~60 files; the `oracle` stage runs it"]
fn the_viewers_impls_are_the_compilers() {
    std::fs::create_dir_all(scratch()).unwrap();
    let crates = build_crates();
    let mut failures = Vec::new();
    let mut compared = 0;
    for cfg in &CONFIGURATIONS {
        for case in cases() {
            match check(&case, &crates, cfg) {
                Ok(outcome) => {
                    compared += 1;
                    println!("{} [{}]: {outcome}", case.file.display(), cfg.name);
                }
                Err(problem) => failures.push(format!("[{}] {problem}", cfg.name)),
            }
        }
    }
    assert!(failures.is_empty(), "{}", failures.join("\n\n"));
    assert!(compared > 0);
}

/// One cargo setting, as `cargo quorvex-expand`'s options and as `cargo rustc`'s.
struct CargoSetting {
    viewer: &'static [&'static str],
    cargo: &'static [&'static str],
}

impl CargoSetting {
    /// A test or binary target links the library, and a test target has the binaries built,
    /// which cargo compiles first: the replay answers their items too.
    fn builds_other_targets(&self) -> bool {
        !self.cargo.contains(&"--lib")
    }
}

const CARGO_SETTINGS: [CargoSetting; 7] = [
    CargoSetting {
        viewer: &[],
        cargo: &["--lib"],
    },
    CargoSetting {
        viewer: &["--features", "network"],
        cargo: &["--lib", "--features", "network"],
    },
    CargoSetting {
        viewer: &["--no-default-features"],
        cargo: &["--lib", "--no-default-features"],
    },
    CargoSetting {
        viewer: &["--tests"],
        cargo: &["--lib", "--profile", "test"],
    },
    CargoSetting {
        viewer: &["--release", "--all-features"],
        cargo: &["--lib", "--release", "--all-features"],
    },
    CargoSetting {
        viewer: &["--test", "it"],
        cargo: &["--test", "it"],
    },
    CargoSetting {
        viewer: &["--bin", "tool"],
        cargo: &["--bin", "tool"],
    },
];

fn copy_dir(from: &Path, to: &Path) {
    std::fs::create_dir_all(to).unwrap();
    for entry in std::fs::read_dir(from).unwrap() {
        let entry = entry.unwrap();
        let target = to.join(entry.file_name());
        if entry.file_type().unwrap().is_dir() {
            copy_dir(&entry.path(), &target);
        } else {
            std::fs::copy(entry.path(), &target).unwrap();
        }
    }
}

/// The package copied where cargo may build it, its dependency on quorvex made absolute, and
/// beside it the replay's packages: a proc macro, and a `quorvex` of its own that re-exports the
/// real one with the replay in place of the derive.
struct CratePlace {
    package: PathBuf,
    target: PathBuf,
    real: PathBuf,
    shim: PathBuf,
}

fn crate_place() -> CratePlace {
    let root = scratch().join("crate-oracle");
    let package = root.join("crate");
    let _ = std::fs::remove_dir_all(&package);
    let oracle = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests/oracle");
    copy_dir(&oracle.join("crate"), &package);
    let real = std::fs::canonicalize(workspace().join("quorvex")).unwrap();
    let write = |dir: &str, manifest: String| {
        std::fs::create_dir_all(root.join(dir)).unwrap();
        std::fs::write(root.join(dir).join("Cargo.toml"), manifest).unwrap();
    };
    write(
        "replay",
        format!(
            "[package]\nname = \"quorvex-oracle-replay\"\nversion = \"0.0.1\"\nedition = \"2021\"\n\n\
             [lib]\nproc-macro = true\npath = {:?}\n\n[workspace]\n",
            oracle.join("replay.rs")
        ),
    );
    write(
        "shim",
        format!(
            "[package]\nname = \"quorvex\"\nversion = \"0.0.1\"\nedition = \"2021\"\n\n\
             [lib]\npath = {:?}\n\n[dependencies]\nreal = {{ package = \"quorvex\", path = {:?} }}\n\
             replay = {{ package = \"quorvex-oracle-replay\", path = \"../replay\" }}\n\n\
             [workspace]\n",
            oracle.join("shim.rs"),
            real
        ),
    );
    CratePlace {
        package,
        target: root.join("target"),
        real,
        shim: root.join("shim"),
    }
}

/// Points the package's `quorvex` dependency at `path`, and marks its sources changed, so that
/// cargo compiles the package again even where nothing else changed.
fn depend_on(place: &CratePlace, path: &Path) {
    let manifest = place.package.join("Cargo.toml");
    let text = std::fs::read_to_string(&manifest).unwrap();
    let line = text
        .lines()
        .find(|line| line.starts_with("quorvex = "))
        .expect("the quorvex dependency");
    let text = text.replace(line, &format!("quorvex = {{ path = {path:?} }}"));
    std::fs::write(&manifest, text).unwrap();
    touch_sources(&place.package);
}

fn touch_sources(dir: &Path) {
    for entry in std::fs::read_dir(dir).unwrap() {
        let path = entry.unwrap().path();
        if path.is_dir() {
            touch_sources(&path);
        } else if path.extension().is_some_and(|e| e == "rs") {
            let file = std::fs::File::options().append(true).open(&path).unwrap();
            file.set_modified(std::time::SystemTime::now()).unwrap();
        }
    }
}

/// `cargo rustc SETTING -- -Zunpretty=expanded` in the package: the expansion, or why there is
/// none.
fn cargo_expansion(
    place: &CratePlace,
    setting: &CargoSetting,
    replay: Option<&Path>,
) -> Result<String, String> {
    let mut command = Command::new(std::env::var_os("CARGO").unwrap_or_else(|| "cargo".into()));
    command
        .args(["rustc", "--offline", "-q"])
        .args(setting.cargo)
        .args(["--", "-Zunpretty=expanded"])
        .current_dir(&place.package)
        .env("CARGO_TARGET_DIR", &place.target)
        .env("RUSTC_BOOTSTRAP", "1")
        .env_remove("RUSTFLAGS")
        .env_remove("CARGO_ENCODED_RUSTFLAGS");
    if let Some(dir) = replay {
        command.env("QUORVEX_REPLAY_DIR", dir);
    }
    let output = command.output().expect("cargo runs");
    if !output.status.success() {
        let side = if replay.is_some() {
            "the replay"
        } else {
            "the compiler"
        };
        let stderr = String::from_utf8_lossy(&output.stderr);
        return Err(format!(
            "[{}] {side} failed:\n{stderr}",
            setting.viewer.join(" ")
        ));
    }
    Ok(String::from_utf8_lossy(&output.stdout).into_owned())
}

/// `cargo quorvex-expand --raw SETTING`'s items, as (`FILE_LINE_COLUMN`, code): in the crate's
/// layout each header line is followed by the item's one line (after its `// cfg` line, if any).
fn crate_view(place: &CratePlace, setting: &CargoSetting) -> Vec<(String, String)> {
    let mut command = support::cargo_viewer(&place.package, &scratch().join("no-programs"));
    command.arg("--raw").args(setting.viewer);
    let output = checked(command);
    let stderr = String::from_utf8_lossy(&output.stderr);
    assert!(stderr.is_empty(), "{:?}: {stderr}", setting.viewer);
    let stdout = String::from_utf8(output.stdout).unwrap();
    let mut items = Vec::new();
    let mut lines = stdout.lines().map(str::trim_start);
    while let Some(line) = lines.next() {
        let Some(key) = line.strip_prefix("// ").and_then(location_key) else {
            continue;
        };
        let code = lines.find(|l| !l.starts_with("// cfg(")).unwrap_or("");
        items.push((key, format!("{code}\n")));
    }
    items
}

/// The crate's impls under one setting, the viewer's replayed against the compiler's.
fn check_crate(place: &CratePlace, setting: &CargoSetting) -> Result<usize, String> {
    let name = setting.viewer.join(" ");
    depend_on(place, &place.real);
    let items = crate_view(place, setting);
    let compiler_text = cargo_expansion(place, setting, None)?;
    let replay_dir = scratch().join("crate-replay");
    let mut replayed_items = items.clone();
    if setting.builds_other_targets() {
        replayed_items.extend(crate_view(place, &CARGO_SETTINGS[0]));
        replayed_items.extend(crate_view(place, &CARGO_SETTINGS[6]));
    }
    let shown = write_replay(&replay_dir, &replayed_items);
    depend_on(place, &place.shim);
    let replayed_text = cargo_expansion(place, setting, Some(&replay_dir))?;
    not_derived(&replay_dir, &shown).map_err(|unused| format!("[{name}] {unused}"))?;
    let unmatched = replay_log(&replay_dir, "unmatched");
    if !unmatched.is_empty() {
        return Err(format!(
            "[{name}] the compiler derives items the viewer does not show: {unmatched:?}"
        ));
    }
    if compiler_text.trim().is_empty() {
        return Err(format!("[{name}] the compiler printed no expansion"));
    }
    match first_difference(&tokens(&compiler_text), &tokens(&replayed_text)) {
        Some(difference) => Err(format!("[{name}] {difference}")),
        None => Ok(items.len()),
    }
}

#[test]
#[ignore = "builds a package and expands it with cargo under seven settings; the `oracle` stage runs it"]
fn the_crate_views_impls_are_the_compilers() {
    std::fs::create_dir_all(scratch()).unwrap();
    let place = crate_place();
    let mut failures = Vec::new();
    for setting in &CARGO_SETTINGS {
        match check_crate(&place, setting) {
            Ok(count) => println!("crate [{}]: {count} items equal", setting.viewer.join(" ")),
            Err(problem) => failures.push(problem),
        }
    }
    assert!(failures.is_empty(), "{}", failures.join("\n\n"));
}

#[test]
fn tokens_ignore_layout_and_keep_literals_whole() {
    assert_eq!(
        tokens("impl<'a> X for r#Y {\n    fn f() { write!(f, \"a {} \\\" b\", r#\"c\"d\"#, 'x', '\\n') }\n}"),
        [
            "impl", "<", "'a", ">", "X", "for", "r", "#", "Y", "{", "fn", "f", "(", ")", "{", "write", "!", "(", "f", ",",
            "\"a {} \\\" b\"", ",", "r#\"c\"d\"#", ",", "'x'", ",", "'\\n'", ")", "}", "}"
        ]
    );
}

#[test]
fn a_marker_stands_for_the_derived_impls_of_one_item() {
    let compiler = tokens(&format!(
        "struct A; {DERIVED_IMPL} E for A {{ fn f() {{}} }} {DERIVED_IMPL} D for A {{}} struct B;"
    ));
    assert_eq!(
        first_difference(&compiler, &tokens(&format!("struct A; {MARKER} struct B;"))),
        None
    );
    assert!(first_difference(&compiler, &tokens("struct A; struct B;")).is_some());
}
