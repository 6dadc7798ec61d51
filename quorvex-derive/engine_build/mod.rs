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
//! that costs follows the code rustc has to type-check, borrow-check and generate, in about
//! equal parts: every function (half a million instructions of rustc before its body, unused
//! ones too), every call (about a third of a million: as much as a line of code), every bounds
//! or overflow check, every generic instance (each `Vec<T>`, `format!`, `?`, closure and
//! iterator adapter is compiled again here), and every value with a destructor, which adds code
//! to drop it to each call that could unwind past it. So they keep to plain code: child
//! processes and waits rather than threads; messages as `&str` parts pushed in one call, never
//! formatted; loops that walk slices by pattern (`each!`) rather than iterators or indexing;
//! errors passed on by `match`; few distinct types in containers; and nothing with a destructor
//! held while anything is called: what is read from the environment is kept as `'static` text
//! (`keep`), and commands, children, paths into `OUT_DIR`, messages and the system's errors are
//! never dropped, as the build script ends as soon as it is done with them.
//!
//! Measured with callgrind over rustc compiling and linking quorvex-derive's build script with
//! the command cargo gives a registry package's build script (no incremental state, no debug
//! information; rustc 1.95): 980M instructions in the first shape, 670M once the units were
//! planned with the package and the messages written into one `String` (669M as measured since),
//! 554M now (rustc 461M, the link 91M, of which an empty build script's link is 86M). Since
//! 669M, in order: the system's errors shown through `format` and never dropped, and a program
//! that does not start looked up in `PATH` rather than its error's kind read (both decode the
//! error's packed form), 648M; loops by index and errors passed on by `match`, with no iterator,
//! range or `?` compiled, 628M; nothing with a destructor held across a call, 599M; each message
//! one call of kept parts, commands and paths leaked as plain references, 580M; an argument
//! joined without a loop and from `OsStr` parts, 572M; `each!` by slice patterns, without the
//! bounds and overflow checks of indexing, 555M; lines and parts read the same way, 554M. What
//! did not pay: `eq_ignore_ascii_case`, `OpenOptions` for `File::create`, `Path::metadata` for
//! `fs::metadata`, the environment read through a generic rather than `&dyn Fn`, pairs of
//! slices walked together, a checked helper for each part of a split (each the same or dearer);
//! constants copied rather than borrowed (0.1%). For scale: an empty build script costs 120M,
//! one that starts and waits for one process 137M; the viewer's unit table, compiled here
//! unused, 3.4M; `-C panic=abort`, `-C overflow-checks=off` and `-C debug-assertions=off`, which
//! cargo does not give build scripts, would save 1.7%, 1.3% and 3.9%.

// Plain matches and byte tests are the point here, where `?`, `Option`'s adapters and std's
// helpers would be compiled again.
#![allow(
    clippy::manual_is_ascii_check,
    clippy::manual_map,
    clippy::manual_unwrap_or,
    clippy::manual_unwrap_or_default,
    clippy::question_mark,
    clippy::redundant_pattern_matching
)]

/// `for` over a slice, with `$item` a reference to each element (and `$at` its index), walked
/// by slice patterns: an iterator's `into_iter` and `next` would be compiled again for each type
/// of element, and indexing adds a bounds check and an overflow check to each loop.
macro_rules! each {
    ($item:ident in $list:expr, $body:block) => {{
        let mut rest: &[_] = $list;
        while let [$item, tail @ ..] = rest {
            rest = tail;
            $body
        }
    }};
    ($at:ident, $item:ident in $list:expr, $body:block) => {{
        let mut rest: &[_] = $list;
        let mut next: usize = 0;
        while let [$item, tail @ ..] = rest {
            rest = tail;
            let $at = next;
            // Below the length, so it cannot overflow, and cheaper to compile than a checked add.
            next = next.wrapping_add(1);
            $body
        }
    }};
}

pub mod archive;
mod compile;
pub mod toolchain;
pub mod units;

use toolchain::{Level, Toolchain};

use std::env;
use std::io;
use std::mem::ManuallyDrop;
use std::path::Path;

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
    /// output is then the one message. Nothing is written outside `OUT_DIR`, the directory cargo
    /// gives the build script: without one, the relative paths of the objects and the archive
    /// would land in the package's own folder.
    pub fn build(&self) -> Result<(), String> {
        // Each step's error is passed on by a plain `match`, as everywhere here: `?` would compile
        // its conversions again for each type.
        let out_dir = match env::var_os("OUT_DIR") {
            Some(dir) => Path::new(keep_os(dir)),
            None => return Err(message(&["OUT_DIR is not set"])),
        };
        if out_dir.as_os_str().is_empty() {
            return Err(message(&[EMPTY_OUT_DIR]));
        }
        let mut toolchain = match Toolchain::from_env(self.runs_on, &process_variable) {
            Ok(toolchain) => toolchain,
            Err(message) => return Err(message),
        };
        // Cargo's job count for this build script.
        let jobs = match process_variable("NUM_JOBS") {
            Some(text) => match decimal(keep(text).as_bytes()) {
                Some(jobs) if jobs > 0 => jobs,
                _ => 1,
            },
            None => 1,
        };
        let engine = Path::new(self.engine);
        toolchain.ask_family(engine, out_dir);
        if let Err(message) = toolchain.compile_all(engine, self.units, jobs, out_dir) {
            return Err(message);
        }
        let archive = in_folder(out_dir, &[toolchain.library_file(self.library)]);
        if let Err(message) = toolchain.archive(archive, out_dir, self.units, self.entry_points) {
            return Err(message);
        }
        print!("{}", self.directives(&toolchain, out_dir));
        Ok(())
    }

    /// What cargo is told: when to run the build again, the warning if flags were left out,
    /// what to link.
    fn directives(&self, toolchain: &Toolchain, out_dir: &Path) -> &'static str {
        let out = text();
        each!(dir in self.source_dirs, {
            push(out, &["cargo:rerun-if-changed=", self.engine, "/", dir, "\n"]);
        });
        each!(variable in toolchain.variables, {
            push(out, &["cargo:rerun-if-env-changed=", variable, "\n"]);
        });
        if !toolchain.dropped.is_empty() {
            let warning = text();
            toolchain.dropped_warning(warning);
            push(out, &["cargo:warning=", warning, "\n"]);
        }
        let runtime = match toolchain.runtime_library() {
            Some(runtime) => kept(&["cargo:rustc-link-lib=dylib=", runtime, "\n"]),
            None => "",
        };
        push(
            out,
            &[
                "cargo:rustc-link-search=native=",
                shown(out_dir),
                "\ncargo:rustc-link-lib=static=",
                self.library,
                "\n",
                runtime,
            ],
        );
        out
    }
}

const EMPTY_OUT_DIR: &str =
    "OUT_DIR is set to nothing, and the engine is built only in the folder that cargo names there";

fn process_variable(name: &str) -> Option<String> {
    match env::var_os(name) {
        Some(value) => Some(keep_os(value).to_string_lossy().into_owned()),
        None => None,
    }
}

/// Why `what` could not be done to `path`.
fn cannot(what: &str, path: &Path, error: &io::Error) -> &'static str {
    kept(&["cannot ", what, " ", shown(path), ": ", error_text(error)])
}

// Plain text. A message is written part by part into one `String` that is never dropped, each
// part a `&str` kept to the end of the build script: `format!`, std's patterns and iterator
// adapters would cost more to compile than all the parts together, and so does each call, about
// as much as a line of code, so that the parts of a message are pushed in one.
//
// Nothing with a destructor is held while anything is called: each call that could unwind past
// it would get code to drop it (4.5% of the whole, before it was so). So what the build reads
// from its environment is kept (`keep`) rather than owned, and commands, children, paths into
// `OUT_DIR` and messages are never dropped, as the build script ends as soon as it is done with
// them.

/// A new `String` for a message, never dropped.
fn text() -> &'static mut String {
    Box::leak(Box::new(String::new()))
}

/// The parts one after another, as an owned message.
fn message(parts: &[&str]) -> String {
    let text = text();
    push(text, parts);
    std::mem::take(text)
}

/// The parts one after another, kept.
fn kept(parts: &[&str]) -> &'static str {
    let text = text();
    push(text, parts);
    text
}

fn push(text: &mut String, parts: &[&str]) {
    each!(part in parts, {
        text.push_str(part);
    });
}

/// Keeps `text` to the end of the build script.
pub fn keep(text: String) -> &'static str {
    text.leak()
}

fn keep_os(text: std::ffi::OsString) -> &'static std::ffi::OsStr {
    Box::leak(text.into_boxed_os_str())
}

/// `parts` one after another, as the name of a file in `folder`.
fn in_folder(folder: &Path, parts: &[&str]) -> &'static Path {
    Box::leak(folder.join(kept(parts)).into_boxed_path())
}

/// A path as a message shows it.
fn shown(path: &Path) -> &'static str {
    keep(path.to_string_lossy().into_owned())
}

/// An error as its `Display` shows it, through `format`, the plainest way to its text.
///
/// No error of the system is dropped or asked its kind: either decodes its packed form, which
/// would be compiled here for nothing (about 1 000 lines of LLVM code). So each is put into a
/// `ManuallyDrop`, or given to `ignore`, before anything else is called: a call that could
/// unwind while it is held would drop it.
fn error_text(error: &io::Error) -> &'static str {
    keep(std::fmt::format(format_args!("{}", *error)))
}

/// Leaves `error` undropped (see `error_text`).
fn ignore(error: io::Error) {
    let _ = ManuallyDrop::new(error);
}

/// Adds `part` to a list of them, after `separator` unless it is the first.
fn add_part(list: &mut String, separator: &str, part: &str) {
    let separator = if list.is_empty() { "" } else { separator };
    push(list, &[separator, part]);
}

fn starts_with(text: &str, prefix: &str) -> bool {
    text.as_bytes().starts_with(prefix.as_bytes())
}

fn ends_with(text: &str, suffix: &str) -> bool {
    text.as_bytes().ends_with(suffix.as_bytes())
}

/// The first `count` lines of a tool's output that are not blank, one a line.
fn first_lines(output: &[u8], count: usize) -> &'static str {
    let shown = text();
    let mut left = count;
    let lines = split(keep(String::from_utf8_lossy(output).into_owned()), b'\n');
    each!(line in lines, {
        // A line that ends in CR LF is shown without its CR, cut at an ASCII byte as the
        // whole text is UTF-8.
        let line = match line.as_bytes() {
            [text @ .., b'\r'] => match std::str::from_utf8(text) {
                Ok(text) => text,
                Err(_) => "",
            },
            _ => line,
        };
        if left > 0 && !is_blank(line) {
            push(shown, &[if left < count { "\n" } else { "" }, line]);
            left -= 1;
        }
    });
    shown
}

fn has_byte(text: &str, wanted: u8) -> bool {
    each!(byte in text.as_bytes(), {
        if *byte == wanted {
            return true;
        }
    });
    false
}

fn is_blank(text: &str) -> bool {
    each!(byte in text.as_bytes(), {
        if !is_space(*byte) {
            return false;
        }
    });
    true
}

/// The parts of `value` between `separator`s. A space stands for any ASCII white space, and
/// then empty parts are left out, as a shell splits a plain setting into words.
fn split(value: &'static str, separator: u8) -> &'static [&'static str] {
    let words = separator == b' ';
    let bytes = value.as_bytes();
    let mut kept_parts = ManuallyDrop::new(Vec::new());
    let parts: &mut Vec<&str> = &mut kept_parts;
    let mut start = 0;
    while start <= bytes.len() {
        let mut end = start;
        while end < bytes.len() && bytes[end] != separator && !(words && is_space(bytes[end])) {
            end += 1;
        }
        // Cut at ASCII bytes, so each part is UTF-8 as the value is.
        if let Ok(part) = std::str::from_utf8(&bytes[start..end]) {
            if !words || !part.is_empty() {
                parts.push(part);
            }
        }
        start = end + 1;
    }
    ManuallyDrop::into_inner(kept_parts).leak()
}

/// Whether `byte` is ASCII white space.
fn is_space(byte: u8) -> bool {
    matches!(byte, b' ' | b'\t' | b'\n' | b'\x0C' | b'\r')
}

/// Whether `part` is one of the parts of `text` between `separator`s, as `apple` is of
/// `aarch64-apple-darwin`.
fn has_part(text: &str, separator: u8, part: &str) -> bool {
    let bytes = text.as_bytes();
    let mut start = 0;
    each!(at, byte in bytes, {
        if *byte == separator {
            if bytes[start..at] == *part.as_bytes() {
                return true;
            }
            start = at + 1;
        }
    });
    bytes[start..] == *part.as_bytes()
}

/// A decimal number, perhaps padded with spaces, as in an archive's member header. At most 19
/// digits, so that it is reckoned without overflow.
fn decimal(field: &[u8]) -> Option<usize> {
    let mut value: u64 = 0;
    let mut digits = 0;
    let mut ended = false;
    each!(byte in field, {
        match *byte {
            b'0'..=b'9' if !ended && digits < 19 => {
                value = value * 10 + (*byte - b'0') as u64;
                digits += 1;
            }
            b' ' => ended = digits > 0,
            _ => return None,
        }
    });
    if digits == 0 || value > usize::MAX as u64 {
        return None;
    }
    Some(value as usize)
}
