//! Runs the compilers and the archiver, and turns each way they can fail into one message.

use super::archive::check_entry_points;
use super::toolchain::{CommandLine, Tool, Toolchain};
use super::{add_part, cannot, push, push_error, push_first_lines, push_path};
use super::{concat, Unit};
use std::env;
use std::fs::{self, File};
use std::mem::ManuallyDrop;
use std::path::{Path, PathBuf};
use std::process::{Child, Stdio};

/// Two tiny sources, compiled only after a unit failed, to tell a compiler without C++20 from
/// any other failure: one uses the C++20 the engine needs, the other any C++ compiler takes.
const CXX20_PROBE: &str = "enum class Kind { plain };
using enum Kind;
template <class T> concept Small = sizeof(T) <= 8;
struct Pair {
  int first;
  int second;
  bool operator==(const Pair&) const = default;
};
consteval Pair make_pair() { return Pair{.first = 1, .second = 2}; }
static_assert(Small<Pair> && make_pair() == Pair{1, 2});
";
const PLAIN_PROBE: &str = "int quorvex_probe = 0;\n";

/// How many lines of a failing tool's output the error repeats; the rest stays in its log file.
const SHOWN_LINES: usize = 20;

/// Where a message sends someone who has no C++ compiler at all.
const HOW_TO_INSTALL: &str = "install one: on Debian or Ubuntu `apt install g++`, on Fedora \
    `dnf install gcc-c++`, on Arch `pacman -S gcc`, on Alpine `apk add g++`, on macOS \
    `xcode-select --install`, on Windows Visual Studio's C++ build tools (then build from its \
    developer prompt)";

/// The file `name` in `out_dir`, where every file the tools write goes.
fn output_file(out_dir: &Path, name: &str, extension: &str) -> PathBuf {
    out_dir.join(concat(&[name, extension]))
}

/// Starts `command` with both output streams in `log` (MSVC's tools report on standard
/// output), so that no pipe can fill up while other compilers are waited for.
fn start(mut command: CommandLine, log: &File) -> std::io::Result<Running> {
    command.stdin(Stdio::null());
    command.stdout(log.try_clone()?).stderr(log.try_clone()?);
    match command.spawn() {
        Ok(child) => Ok(ManuallyDrop::new(child)),
        Err(error) => Err(error),
    }
}

/// A tool started, never dropped (see `CommandLine`).
type Running = ManuallyDrop<Child>;

fn create_log(path: &Path) -> Result<ManuallyDrop<File>, String> {
    match File::create(path) {
        Ok(file) => Ok(ManuallyDrop::new(file)),
        Err(error) => Err(cannot("write", path, error)),
    }
}

/// Runs `command` to its end with its output in the file `log`: whether it succeeded.
fn run(command: CommandLine, log: &Path) -> Result<std::io::Result<bool>, String> {
    let file = create_log(log)?;
    Ok(match start(command, &file) {
        Ok(mut child) => Ok(succeeds(&mut child)),
        Err(error) => Err(error),
    })
}

/// Adds the first `count` lines that a tool wrote into `log`.
fn push_logged(text: &mut String, log: &Path, count: usize) {
    if let Ok(output) = fs::read(log) {
        push_first_lines(text, &output, count);
    }
}

/// Whether `program` is a file, as a path or in one of the folders of `PATH` (with `.exe` on
/// Windows), as the system looks for a program to run. This, rather than the error's kind,
/// tells a program that is not there from one that cannot run: the kind's decoding costs more
/// to compile than this search, and a script whose interpreter is missing fails with the same
/// kind although the script is there.
fn is_installed(program: &str) -> bool {
    let bytes = program.as_bytes();
    for at in 0..bytes.len() {
        if bytes[at] == b'/' || bytes[at] == b'\\' {
            return Path::new(program).is_file();
        }
    }
    let Some(folders) = env::var_os("PATH") else {
        return false;
    };
    for folder in env::split_paths(&folders) {
        let candidate = folder.join(program);
        if candidate.is_file() || (cfg!(windows) && candidate.with_extension("exe").is_file()) {
            return true;
        }
    }
    false
}

/// Why `tool` (the C++ compiler or the archiver) could not start: a program that is not there
/// is named, the wrapper apart from the tool it wraps.
fn cannot_start(chain: &Toolchain, tool: &Tool, error: &std::io::Error) -> String {
    let compiler = std::ptr::eq(tool, &chain.compiler);
    let role = if compiler { "C++ compiler" } else { "archiver" };
    let mut text = String::new();
    if is_installed(tool.words[0]) {
        push(&mut text, &["cannot run the ", role, " "]);
        tool.describe(&mut text);
        text.push_str(": ");
        push_error(&mut text, error);
        text.push_str("\n  ");
    } else if tool.is_wrapped() {
        push(
            &mut text,
            &[
                "cannot find the program `",
                tool.words[0],
                "`, which wraps the ",
            ],
        );
        push(&mut text, &[role, " in "]);
        tool.describe(&mut text);
        text.push_str(": install it, or leave it out of the setting");
        return text;
    } else {
        push(&mut text, &["cannot find the ", role, " "]);
        tool.describe(&mut text);
        text.push_str("\n  ");
        if compiler && tool.origin.is_none() {
            push(&mut text, &[HOW_TO_INSTALL, ", or "]);
        }
    }
    chain.how_to_choose(if compiler { "CXX" } else { "AR" }, &mut text);
    text
}

/// Why `tool` failed although it reported success: it did not write `file`.
fn wrote_nothing(tool: &Tool, role: &str, file: &Path) -> String {
    let mut text = concat(&["the ", role, " "]);
    tool.describe(&mut text);
    text.push_str(" reported success but wrote no ");
    push_path(&mut text, file);
    text
}

impl Toolchain {
    /// Compiles the units with at most `jobs` compilers at a time, each into its `object` in
    /// `out_dir`. They are waited for in the order they started: balanced units started in turn
    /// finish about in turn.
    pub fn compile_all(
        &self,
        engine: &Path,
        units: &[Unit],
        jobs: usize,
        out_dir: &Path,
    ) -> Result<(), String> {
        // Every compiler started, in turn; those before `waited` have ended.
        let mut started: Vec<Running> = Vec::new();
        let mut waited = 0;
        let mut failed = false;
        for unit in units {
            if started.len() - waited >= jobs {
                failed = !succeeds(&mut started[waited]);
                waited += 1;
                if failed {
                    break;
                }
            }
            if let Err(error) = self.start_unit(engine, unit, out_dir, &mut started) {
                stop_all(&mut started[waited..]);
                return Err(error);
            }
        }
        while !failed && waited < started.len() {
            failed = !succeeds(&mut started[waited]);
            waited += 1;
        }
        stop_all(&mut started[waited..]);
        if failed {
            return Err(self.explain_failure(engine, &units[waited - 1], out_dir));
        }
        for unit in units {
            let object = self.object(out_dir, unit);
            if !object.is_file() {
                return Err(wrote_nothing(&self.compiler, "C++ compiler", &object));
            }
        }
        Ok(())
    }

    /// Starts the compiler on `unit`, its output in the unit's log.
    fn start_unit(
        &self,
        engine: &Path,
        unit: &Unit,
        out_dir: &Path,
        started: &mut Vec<Running>,
    ) -> Result<(), String> {
        let object = self.object(out_dir, unit);
        // A previous build's object must not pass for this one's.
        remove_previous(&object)?;
        let log = create_log(&output_file(out_dir, unit.name, ".log"))?;
        match start(self.compile_line(engine, unit, &object), &log) {
            Ok(child) => started.push(child),
            Err(error) => return Err(cannot_start(self, &self.compiler, &error)),
        }
        Ok(())
    }

    /// Says why a unit failed, once: a compiler without C++20 is named with its version, any
    /// other failure is shown with the compiler's own first lines.
    fn explain_failure(&self, engine: &Path, unit: &Unit, out_dir: &Path) -> String {
        let mut text = String::new();
        if self.compiles(engine, out_dir, PLAIN_PROBE, false)
            && !self.compiles(engine, out_dir, CXX20_PROBE, true)
        {
            text.push_str("quorvex needs a C++20 compiler, and ");
            self.compiler.describe(&mut text);
            text.push_str(" does not compile C++20 with the flags it is given.\n  its version: ");
            let log = output_file(out_dir, "version", ".log");
            match run(self.version_line(), &log) {
                Ok(Ok(_)) => push_logged(&mut text, &log, 1),
                Ok(Err(error)) => push_error(&mut text, &error),
                Err(message) => text.push_str(&message),
            }
            text.push_str("\n  ");
            match self.standard_flag() {
                Some(flag) => push(&mut text, &["remove ", flag.text, " from ", flag.origin]),
                None => self.how_to_choose("CXX", &mut text),
            }
            text.push_str("; quorvex is tested with g++ 12 and clang++ 14");
            return text;
        }
        let log = output_file(out_dir, unit.name, ".log");
        text.push_str("the C++ compiler ");
        self.compiler.describe(&mut text);
        text.push_str(" failed on ");
        for at in 0..unit.sources.len() {
            add_part(&mut text, if at > 0 { ", " } else { "" }, unit.sources[at]);
        }
        text.push_str("; its first lines (all of them are in ");
        push_path(&mut text, &log);
        text.push_str("):\n");
        push_logged(&mut text, &log, SHOWN_LINES);
        text
    }

    /// Whether the compiler accepts `text` with the shipped and the user's flags.
    fn compiles(&self, engine: &Path, out_dir: &Path, text: &str, standard: bool) -> bool {
        let name = if standard { "probe20" } else { "probe" };
        let probe = output_file(out_dir, name, ".cpp");
        if fs::write(&probe, text).is_err() {
            return false;
        }
        let line = self.probe_line(engine, &probe, standard);
        matches!(run(line, &output_file(out_dir, name, ".log")), Ok(Ok(true)))
    }

    /// Archives the objects of `units` in `out_dir` into a new `archive`.
    pub fn archive(&self, archive: &Path, out_dir: &Path, units: &[Unit]) -> Result<(), String> {
        // `ar` adds to an existing archive, which would keep members of units no longer built.
        remove_previous(archive)?;
        let log = output_file(out_dir, "archive", ".log");
        match run(self.archive_line(archive, out_dir, units), &log)? {
            Ok(true) if archive.is_file() => Ok(()),
            Ok(true) => Err(wrote_nothing(&self.archiver, "archiver", archive)),
            Ok(false) => {
                let mut text = String::from("the archiver ");
                self.archiver.describe(&mut text);
                text.push_str(" failed; its first lines:\n");
                push_logged(&mut text, &log, SHOWN_LINES);
                Err(text)
            }
            Err(error) => Err(cannot_start(self, &self.archiver, &error)),
        }
    }

    /// Checks that the archive defines the engine's entry points in machine code.
    pub fn check_archive(&self, archive: &Path, entry_points: &[&str]) -> Result<(), String> {
        let problem = match fs::read(archive) {
            Ok(bytes) => check_entry_points(&bytes, entry_points),
            Err(error) => return Err(cannot("read", archive, error)),
        };
        let Err(problem) = problem else {
            return Ok(());
        };
        let mut text = String::new();
        push_path(&mut text, archive);
        push(
            &mut text,
            &[
                " ",
                &problem,
                ", so the Rust code calling the engine would fail to ",
            ],
        );
        text.push_str("link or load; it was compiled by ");
        self.compiler.describe(&mut text);
        Err(text)
    }
}

/// Removes what a previous build wrote to `path`, if anything.
fn remove_previous(path: &Path) -> Result<(), String> {
    if !path.exists() {
        return Ok(());
    }
    match fs::remove_file(path) {
        Ok(()) => Ok(()),
        Err(error) => Err(cannot("replace", path, error)),
    }
}

/// Waits for a tool to end; whether it succeeded.
fn succeeds(child: &mut Running) -> bool {
    match child.wait() {
        Ok(status) => status.success(),
        Err(_) => false,
    }
}

/// Stops the compilers still running: a failed unit already decides the build.
fn stop_all(running: &mut [Running]) {
    for child in running {
        let _ = child.kill();
        let _ = child.wait();
    }
}
