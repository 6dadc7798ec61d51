//! Compiles C++ engine sources into a static library and tells cargo to link it. Shared by the
//! build scripts of `quorvex-derive` (the proc macro's engine) and `quorvex-expand` (the same
//! engine plus the viewer), which include this module with `#[path]`, so that both compile the
//! engine the same way; the crate in tests/build-script includes it too, to test the choices and
//! command lines without running a compiler. Its parts: `toolchain` chooses the tools and writes
//! their command lines, `units` shares the sources out by their measured `costs`, `compile`
//! runs the tools, `archive` checks what they made.
//!
//! Only the system C++ compiler and archiver are used, so that a clean build needs no crate from
//! any registry. They are chosen the way Rust's build tooling chooses them (`CXX_<triple>`,
//! `HOST_CXX`, `CXX`, ...), so that settings made for other crates' C++ apply here too. The build
//! is for the user's every profile, so it favours a short clean build over peak speed: the
//! engine's own run takes microseconds per derive, its compilation seconds of every user's clean
//! build. These modules are compiled in that build too, unoptimised, before any C++ starts, which
//! is why they keep to plain code: child processes and waits rather than threads, text joined
//! rather than formatted, loops rather than iterator chains and sorts, few distinct types in
//! containers; each generic instance is compiled again in every clean build.

// Index loops and plain matches are the point here, where adapters would be compiled again.
#![allow(clippy::needless_range_loop, clippy::manual_unwrap_or_default)]

pub mod archive;
mod compile;
pub mod costs;
pub mod toolchain;
pub mod units;

use archive::check_entry_points;
use toolchain::{unusable, Flag, Lookup, Toolchain, IN_PROC_MACRO, NEEDS_EXCEPTIONS};
use units::{balance, unit_count};

use std::env;
use std::fs;
use std::path::{Path, PathBuf};

/// What to build: the `.cpp` files of `source_dirs` (relative to `engine`, the directory that
/// engine includes are written against) into the static library `library`.
pub struct EngineLibrary<'a> {
    pub library: &'a str,
    pub engine: &'a str,
    pub source_dirs: &'a [&'a str],
    /// The C functions the Rust side calls: the archive must define each of them in machine code.
    pub entry_points: &'a [&'a str],
    /// The cargo variable naming the platform the library's code runs on: `HOST` for a proc
    /// macro, which runs inside the compiler whatever the target is; `TARGET` for a program.
    pub runs_on: &'a str,
}

impl EngineLibrary<'_> {
    /// Compiles, archives and checks the library; the error says what failed. The cargo
    /// directives are printed only on success: a failed build script runs again anyway, and its
    /// output is then the one message.
    pub fn build(&self) -> Result<(), String> {
        let lookup = &process_variable;
        let toolchain = Toolchain::from_env(self.runs_on, lookup)?;
        let Some(out_dir) = env::var_os("OUT_DIR") else {
            return Err("OUT_DIR is not set".to_string());
        };
        let out_dir = PathBuf::from(out_dir);
        let engine = Path::new(self.engine);
        let sources = units::sources(engine, self.source_dirs)?;
        let mut units = Vec::new();
        let texts = balance(&sources, unit_count(&sources));
        for index in 0..texts.len() {
            let path = out_dir.join(format!("unity{index}.cpp"));
            write_if_changed(&path, &texts[index])?;
            units.push(path);
        }
        let objects = toolchain.compile_all(engine, &units, jobs(lookup), &out_dir)?;
        let archive = out_dir.join(toolchain.library_file(self.library));
        toolchain.archive(&archive, &objects)?;
        let bytes = match fs::read(&archive) {
            Ok(bytes) => bytes,
            Err(error) => return Err(cannot("read", &archive, error)),
        };
        if let Err(problem) = check_entry_points(&bytes, self.entry_points) {
            return Err(format!(
                "{} {problem}, so the Rust code calling the engine would fail to link or load; it \
                 was compiled by {}",
                archive.display(),
                toolchain.compiler.describe()
            ));
        }

        for dir in self.source_dirs {
            directive("rerun-if-changed=", &engine.join(dir).to_string_lossy());
        }
        for variable in &toolchain.variables {
            directive("rerun-if-env-changed=", variable);
        }
        if let Some(warning) = dropped_warning(&toolchain.dropped) {
            directive("warning=", &warning);
        }
        directive("rustc-link-search=native=", &out_dir.to_string_lossy());
        directive("rustc-link-lib=static=", self.library);
        if let Some(runtime) = toolchain.runtime_library() {
            directive("rustc-link-lib=dylib=", runtime);
        }
        Ok(())
    }
}

/// One warning for every flag left out, each group with its reason and where it came from.
pub fn dropped_warning(dropped: &[Flag]) -> Option<String> {
    let mut warning = String::new();
    for reason in &[IN_PROC_MACRO, NEEDS_EXCEPTIONS] {
        let mut group = String::new();
        let mut origins = String::new();
        for flag in dropped {
            if unusable(&flag.text) != Some(*reason) {
                continue;
            }
            if !group.is_empty() {
                group.push(' ');
            }
            group.push_str(&flag.text);
            if !has_part(&origins, b' ', &flag.origin) {
                if !origins.is_empty() {
                    origins.push_str(" and ");
                }
                origins.push_str(&flag.origin);
            }
        }
        if group.is_empty() {
            continue;
        }
        warning.push_str(if warning.is_empty() {
            "quorvex's engine is built without "
        } else {
            "; and without "
        });
        warning += &format!("{group} from {origins}: {reason}");
    }
    if warning.is_empty() {
        return None;
    }
    Some(warning)
}

/// Writes a generated source only when its text changed, so that it keeps its time stamp.
fn write_if_changed(path: &Path, text: &str) -> Result<(), String> {
    if let Ok(old) = fs::read(path) {
        if old == text.as_bytes() {
            return Ok(());
        }
    }
    match fs::write(path, text) {
        Ok(()) => Ok(()),
        Err(error) => Err(cannot("write", path, error)),
    }
}

/// A cargo directive: `cargo:` and its parts.
fn directive(name: &str, value: &str) {
    println!("cargo:{name}{value}");
}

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

fn cannot(what: &str, path: &Path, error: std::io::Error) -> String {
    format!("cannot {what} {}: {error}", path.display())
}

// Plain text helpers: std's patterns and iterator adapters would each be compiled again here.

/// The first `count` lines of a tool's output that are not blank.
fn first_lines(text: &str, count: usize) -> String {
    let mut shown = String::new();
    let mut left = count;
    let mut start = 0;
    while left > 0 && start < text.len() {
        let mut end = start;
        while end < text.len() && text.as_bytes()[end] != b'\n' {
            end += 1;
        }
        let line = &text[start..end];
        if !is_blank(line) {
            if left < count {
                shown.push('\n');
            }
            shown.push_str(line.strip_suffix('\r').unwrap_or(line));
            left -= 1;
        }
        start = end + 1;
    }
    shown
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
fn words(value: &str) -> Vec<String> {
    let mut words = Vec::new();
    let mut word = String::new();
    for c in value.chars() {
        if !c.is_ascii_whitespace() {
            word.push(c);
        } else if !word.is_empty() {
            words.push(std::mem::take(&mut word));
        }
    }
    if !word.is_empty() {
        words.push(word);
    }
    words
}

/// `words` with a space between each two.
fn spaced(words: &[String]) -> String {
    let mut text = String::new();
    for word in words {
        if !text.is_empty() {
            text.push(' ');
        }
        text.push_str(word);
    }
    text
}

/// Whether `part` is one of the parts of `text` between `separator`s, as `apple` is of
/// `aarch64-apple-darwin`.
fn has_part(text: &str, separator: u8, part: &str) -> bool {
    let mut start = 0;
    for end in 0..=text.len() {
        if end == text.len() || text.as_bytes()[end] == separator {
            if &text[start..end] == part {
                return true;
            }
            start = end + 1;
        }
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
