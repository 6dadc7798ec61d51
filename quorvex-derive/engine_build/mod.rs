//! Compiles C++ engine sources into a static library and tells cargo to link it. Shared by the
//! build scripts of `quorvex-derive` (the proc macro's engine) and `quorvex-expand` (the same
//! engine plus the viewer), which include this module with `#[path]`, so that both compile the
//! engine the same way; the crate in tests/build-script includes it too, to test the choices and
//! command lines without running a compiler. Its parts: `toolchain` chooses the tools and writes
//! their command lines, `units` lists each library's translation units, `compile` runs the
//! tools, `archive` checks what they made. The units were chosen when the package was made, by
//! `plan` from the measured `costs`; those two are not compiled here, and a build-script test
//! fails while the tables differ from the plan.
//!
//! Only the system C++ compiler and archiver are used, so that a clean build needs no crate from
//! any registry. They are chosen the way Rust's build tooling chooses them (`CXX_<triple>`,
//! `HOST_CXX`, `CXX`, ...), so that settings made for other crates' C++ apply here too. The build
//! is for the user's every profile, so it favours a short clean build over peak speed: the
//! engine's own run takes microseconds per derive, its compilation seconds of every user's clean
//! build.
//!
//! These modules are compiled in that build too, unoptimised, before any C++ starts, and what
//! that costs follows the code rustc has to generate: every function body (each about a million
//! instructions of rustc, unused ones too), every generic instance (each `Vec<T>`, `format!`,
//! closure and iterator adapter is compiled again here), and every value with a destructor,
//! which makes each call that could unwind past it twice as dear to compile. So they keep to
//! plain code: child processes and waits rather than threads; text pushed into one `String` the
//! caller owns, never formatted; byte loops rather than string patterns, parsing and iterator
//! chains; few distinct types in containers; and little that needs dropping: the settings read
//! once are kept as `'static` text (`keep`), commands, children, log files and paths into
//! `OUT_DIR` are never dropped (`CommandLine`), as the build script ends as soon as it is done
//! with them.
//!
//! Measured with callgrind over rustc compiling and linking quorvex-derive's build script as
//! cargo does in a clean build (no incremental state; rustc 1.95): 980M instructions in the
//! shape before (rustc 884M, the link 93M), 670M in this one (rustc 577M, the link 91M), 708M
//! once it also asks the compiler's family for its flags (rustc 614M). What paid, in the order it
//! was done: the units planned when the package is made and named to the compiler
//! rather than written, with `format!` and string patterns gone, 861M; messages written into one
//! `String`, 812M; commands, children and log files never dropped (their destructors alone were
//! 1 300 lines of LLVM code), 735M; the settings kept as `'static` text, 720M; the archive's
//! reader without `Option` chains, 714M; running every tool one way, with paths into `OUT_DIR`
//! never dropped (dropped, they cost 7.5M), 699M; no destructor of a log file left at all, no
//! `vec!`, no `Command::args`, 671M. What did not pay: looking the program up in `PATH` rather
//! than reading the error's kind (the same size: the kind's decoding stays in for the error's
//! destructor); `-C codegen-units=1` (1%). For scale: an empty build script costs 119M, one that
//! starts and waits for one process 241M; with every message of this one emptied it would still
//! cost 625M, and even built with `-C panic=abort`, which cargo does not give build scripts,
//! 629M before the last steps.

// Index loops, plain matches and text pushed as `&str` are the point here, where adapters and
// `char`s would be compiled again.
#![allow(
    clippy::needless_range_loop,
    clippy::manual_unwrap_or,
    clippy::manual_unwrap_or_default,
    clippy::single_char_add_str,
    clippy::vec_init_then_push
)]

pub mod archive;
mod compile;
pub mod toolchain;
pub mod units;

use toolchain::{Level, Lookup, Toolchain};

use std::env;
use std::mem::ManuallyDrop;
use std::path::{Path, PathBuf};

/// What to build: the `units` of sources under `engine` (the directory that engine includes are
/// written against, relative to the package) into the static library `library`.
pub struct EngineLibrary<'a> {
    pub library: &'a str,
    pub engine: &'a str,
    /// The folders of `engine` whose sources the units compile, `platform` and so on.
    pub source_dirs: &'a [&'a str],
    pub units: &'a [Unit],
    /// The C functions the Rust side calls: the archive must define each of them in machine code.
    pub entry_points: &'a [&'a str],
    /// The cargo variable naming the platform the library's code runs on: `HOST` for a proc
    /// macro, which runs inside the compiler whatever the target is; `TARGET` for a program.
    pub runs_on: &'a str,
}

/// A translation unit: its sources compiled as one, in their order, at its optimisation level.
pub struct Unit {
    /// The name of its object and its log in `OUT_DIR`.
    pub name: &'static str,
    pub level: Level,
    /// `dir/name.cpp` under the engine's folder; never none.
    pub sources: &'static [&'static str],
}

impl EngineLibrary<'_> {
    /// Compiles, archives and checks the library; the error says what failed. The cargo
    /// directives are printed only on success: a failed build script runs again anyway, and its
    /// output is then the one message. Nothing is written outside `OUT_DIR`.
    pub fn build(&self) -> Result<(), String> {
        let out_dir = ManuallyDrop::new(out_dir(env::var_os("OUT_DIR"))?);
        let mut toolchain = Toolchain::from_env(self.runs_on, &process_variable)?;
        let engine = Path::new(self.engine);
        toolchain.ask_family(engine, &out_dir);
        let jobs = jobs(&process_variable);
        toolchain.compile_all(engine, self.units, jobs, &out_dir)?;
        let archive = ManuallyDrop::new(out_dir.join(toolchain.library_file(self.library)));
        toolchain.archive(&archive, &out_dir, self.units, self.entry_points)?;
        print!("{}", self.directives(&toolchain, &out_dir));
        Ok(())
    }

    /// What cargo is told: when to run the build again, the warning if flags were left out,
    /// what to link.
    fn directives(&self, toolchain: &Toolchain, out_dir: &Path) -> String {
        let mut text = String::new();
        for dir in self.source_dirs {
            push(
                &mut text,
                &["cargo:rerun-if-changed=", self.engine, "/", dir, "\n"],
            );
        }
        for variable in toolchain.variables {
            push(&mut text, &["cargo:rerun-if-env-changed=", variable, "\n"]);
        }
        if !toolchain.dropped.is_empty() {
            text.push_str("cargo:warning=");
            toolchain.dropped_warning(&mut text);
            text.push_str("\n");
        }
        text.push_str("cargo:rustc-link-search=native=");
        push_path(&mut text, out_dir);
        push(
            &mut text,
            &["\ncargo:rustc-link-lib=static=", self.library, "\n"],
        );
        if let Some(runtime) = toolchain.runtime_library() {
            push(&mut text, &["cargo:rustc-link-lib=dylib=", runtime, "\n"]);
        }
        text
    }
}

/// The directory cargo gives the build script to write in. Without one, the relative paths of
/// the objects and the archive would land in the package's own folder.
pub fn out_dir(value: Option<std::ffi::OsString>) -> Result<PathBuf, String> {
    match value {
        Some(dir) if !dir.is_empty() => Ok(PathBuf::from(dir)),
        Some(_) => Err(EMPTY_OUT_DIR.to_string()),
        None => Err("OUT_DIR is not set".to_string()),
    }
}

const EMPTY_OUT_DIR: &str =
    "OUT_DIR is set to nothing, and the engine is built only in the folder that cargo names there";

fn process_variable(name: &str) -> Option<String> {
    let value = env::var_os(name)?;
    Some(value.to_string_lossy().into_owned())
}

/// Cargo's job count for this build script.
fn jobs(lookup: Lookup) -> usize {
    let Some(text) = lookup("NUM_JOBS") else {
        return 1;
    };
    match decimal(text.as_bytes()) {
        Some(jobs) if jobs > 0 => jobs,
        _ => 1,
    }
}

fn cannot(what: &str, path: &Path, error: &std::io::Error) -> String {
    let mut text = String::new();
    push(&mut text, &["cannot ", what, " "]);
    push_path(&mut text, path);
    text.push_str(": ");
    push_error(&mut text, error);
    text
}

// Plain text helpers. A message is written into one `String` the caller owns, part by part:
// each `String` made on the way, or `format!`, std's patterns and iterator adapters, would cost
// more to compile than all the parts together.

/// The parts one after another.
fn concat(parts: &[&str]) -> String {
    let mut text = String::new();
    push(&mut text, parts);
    text
}

fn push(text: &mut String, parts: &[&str]) {
    for part in parts {
        text.push_str(part);
    }
}

/// A path as a message shows it.
fn push_path(text: &mut String, path: &Path) {
    text.push_str(&path.to_string_lossy());
}

fn push_error(text: &mut String, error: &std::io::Error) {
    text.push_str(&error.to_string());
}

/// Adds `part` to a list of them, after `separator` unless it is the first.
fn add_part(list: &mut String, separator: &str, part: &str) {
    if !list.is_empty() {
        list.push_str(separator);
    }
    list.push_str(part);
}

fn starts_with(text: &str, prefix: &str) -> bool {
    text.as_bytes().starts_with(prefix.as_bytes())
}

fn ends_with(text: &str, suffix: &str) -> bool {
    text.as_bytes().ends_with(suffix.as_bytes())
}

/// Adds the first `count` lines of a tool's output that are not blank.
fn push_first_lines(shown: &mut String, output: &[u8], count: usize) {
    let text = String::from_utf8_lossy(output);
    let bytes = text.as_bytes();
    let mut left = count;
    let mut start = 0;
    while left > 0 && start < bytes.len() {
        let mut end = start;
        while end < bytes.len() && bytes[end] != b'\n' {
            end += 1;
        }
        let mut line_end = end;
        if line_end > start && bytes[line_end - 1] == b'\r' {
            line_end -= 1;
        }
        // Cut at ASCII bytes, so each line is UTF-8 as the whole text is.
        let line = match std::str::from_utf8(&bytes[start..line_end]) {
            Ok(line) => line,
            Err(_) => "",
        };
        if !is_blank(line) {
            if left < count {
                shown.push_str("\n");
            }
            shown.push_str(line);
            left -= 1;
        }
        start = end + 1;
    }
}

fn is_blank(text: &str) -> bool {
    for byte in text.bytes() {
        if !byte.is_ascii_whitespace() {
            return false;
        }
    }
    true
}

/// The words of `value` between ASCII white space, as a shell splits a plain setting.
fn words(value: &'static str) -> &'static [&'static str] {
    let bytes = value.as_bytes();
    let mut words = Vec::new();
    let mut start = 0;
    while start < bytes.len() {
        let mut end = start;
        while end < bytes.len() && !bytes[end].is_ascii_whitespace() {
            end += 1;
        }
        // Cut at ASCII bytes, so each word is UTF-8 as the value is.
        if let Ok(word) = std::str::from_utf8(&bytes[start..end]) {
            if !word.is_empty() {
                words.push(word);
            }
        }
        start = end + 1;
    }
    keep_all(words)
}

/// Keeps `text` to the end of the build script. What is read from the environment is kept
/// rather than owned, so that the values made of it have no destructor: each owned value adds
/// cleanup code to every call that could unwind past it, compiled in every clean build.
fn keep(text: String) -> &'static str {
    text.leak()
}

fn keep_all(list: Vec<&'static str>) -> &'static [&'static str] {
    list.leak()
}

/// Whether `part` is one of the parts of `text` between `separator`s, as `apple` is of
/// `aarch64-apple-darwin`.
fn has_part(text: &str, separator: u8, part: &str) -> bool {
    let text = text.as_bytes();
    let mut start = 0;
    while start <= text.len() {
        let mut end = start;
        while end < text.len() && text[end] != separator {
            end += 1;
        }
        if text[start..end] == *part.as_bytes() {
            return true;
        }
        start = end + 1;
    }
    false
}

/// A decimal number, perhaps padded with spaces, as in an archive's member header.
fn decimal(field: &[u8]) -> Option<usize> {
    let mut value: usize = 0;
    let mut digits = 0;
    let mut ended = false;
    for &byte in field {
        match byte {
            b'0'..=b'9' if !ended => {
                let digit = usize::from(byte - b'0');
                value = value.checked_mul(10)?.checked_add(digit)?;
                digits += 1;
            }
            b' ' => ended = digits > 0,
            _ => return None,
        }
    }
    if digits == 0 {
        return None;
    }
    Some(value)
}
