//! Runs the compilers and the archiver, and turns each way they can fail into one message.

use super::archive::check_entry_points;
use super::toolchain::{family_of, CommandLine, Family, Style, Tool, Toolchain, FAMILY_PROBE};
use super::{cannot, push, push_error, push_first_lines, push_path, Unit};
use std::fs::{self, File};
use std::io::ErrorKind;
use std::mem::ManuallyDrop;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};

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

/// A tool started, never dropped (see `CommandLine`).
type Running = ManuallyDrop<Child>;

/// The file `name` in `out_dir`, where every file the tools write goes; never dropped.
fn output_file(out_dir: &Path, name: &str) -> ManuallyDrop<PathBuf> {
    ManuallyDrop::new(out_dir.join(name))
}

/// Adds the first `count` lines that a tool wrote into `log`.
fn push_logged(text: &mut String, log: &Path, count: usize) {
    let output = ManuallyDrop::new(fs::read(log));
    if let Ok(output) = &*output {
        push_first_lines(text, output, count);
    }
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
        let mut kept = ManuallyDrop::new(Vec::new());
        let started: &mut Vec<Running> = &mut kept;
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
            let object = self.object(out_dir, unit);
            // A previous build's object must not pass for this one's.
            let line = self.compile_line(engine, unit, &object);
            let started_unit = match remove_previous(&object) {
                Ok(()) => self.start(&self.compiler, line, &log(out_dir, unit)),
                Err(error) => Err(error),
            };
            match started_unit {
                Ok(child) => started.push(child),
                Err(error) => {
                    stop_all(&mut started[waited..]);
                    return Err(error);
                }
            }
        }
        while !failed && waited < started.len() {
            failed = !succeeds(&mut started[waited]);
            waited += 1;
        }
        stop_all(&mut started[waited..]);
        let mut text = String::new();
        if failed {
            self.explain_failure(&mut text, engine, &units[waited - 1], out_dir);
            return Err(text);
        }
        for unit in units {
            let object = self.object(out_dir, unit);
            if !object.is_file() {
                wrote_nothing(&mut text, &self.compiler, "C++ compiler", &object);
                return Err(text);
            }
        }
        Ok(())
    }

    /// Asks a GNU-style compiler's preprocessor which family it is of, so that its units get
    /// that family's flags; one that cannot tell gets none of them, and fails, if it does, where
    /// the units fail.
    pub fn ask_family(&mut self, engine: &Path, out_dir: &Path) {
        if let Style::Msvc = self.style {
            return;
        }
        let probe = output_file(out_dir, "family.cpp");
        let output = output_file(out_dir, "family.txt");
        let written = ManuallyDrop::new(fs::write(&*probe, FAMILY_PROBE));
        let line = self.family_line(engine, &probe, &output);
        let log = output_file(out_dir, "family.log");
        if written.is_err() || !matches!(self.run(&self.compiler, line, &log), Ok(true)) {
            return;
        }
        let text = ManuallyDrop::new(fs::read(output.as_path()));
        self.family = match &*text {
            Ok(text) => family_of(text),
            Err(_) => Family::Other,
        };
    }

    /// Starts `command` of `tool` (the compiler or the archiver) with both output streams in the
    /// new file `log` (MSVC's tools report on standard output), so that no pipe can fill up while
    /// other compilers are waited for.
    fn start(&self, tool: &Tool, mut line: CommandLine, log: &Path) -> Result<Running, String> {
        let command: &mut Command = &mut line;
        let file = match File::create(log) {
            Ok(file) => ManuallyDrop::new(file),
            Err(error) => return Err(cannot("write", log, &error)),
        };
        command.stdin(Stdio::null());
        match file.try_clone() {
            Ok(copy) => command.stdout(copy),
            Err(error) => return Err(cannot("write", log, &error)),
        };
        match file.try_clone() {
            Ok(copy) => command.stderr(copy),
            Err(error) => return Err(cannot("write", log, &error)),
        };
        match command.spawn() {
            Ok(child) => Ok(ManuallyDrop::new(child)),
            Err(error) => {
                let mut text = String::new();
                self.cannot_start(&mut text, tool, &error);
                Err(text)
            }
        }
    }

    /// Runs `command` of `tool` to its end with its output in `log`: whether it succeeded.
    fn run(&self, tool: &Tool, command: CommandLine, log: &Path) -> Result<bool, String> {
        let mut child = self.start(tool, command, log)?;
        Ok(succeeds(&mut child))
    }

    /// Why `tool` (the compiler or the archiver) could not start: a program that is not there
    /// is named, the wrapper apart from the tool it wraps.
    fn cannot_start(&self, text: &mut String, tool: &Tool, error: &std::io::Error) {
        let compiler = std::ptr::eq(tool, &self.compiler);
        let role = if compiler { "C++ compiler" } else { "archiver" };
        if error.kind() != ErrorKind::NotFound {
            push(text, &["cannot run the ", role, " "]);
            tool.describe(text);
            text.push_str(": ");
            push_error(text, error);
            text.push_str("\n  ");
        } else if tool.is_wrapped() {
            push(
                text,
                &[
                    "cannot find the program `",
                    tool.words[0],
                    "`, which wraps the ",
                ],
            );
            push(text, &[role, " in "]);
            tool.describe(text);
            text.push_str(": install it, or leave it out of the setting");
            return;
        } else {
            push(text, &["cannot find the ", role, " "]);
            tool.describe(text);
            text.push_str("\n  ");
            if compiler && tool.origin.is_none() {
                push(text, &[HOW_TO_INSTALL, ", or "]);
            }
        }
        self.how_to_choose(if compiler { "CXX" } else { "AR" }, text);
    }

    /// Says why a unit failed, once: a compiler without C++20 is named with its version, any
    /// other failure is shown with the compiler's own first lines.
    fn explain_failure(&self, text: &mut String, engine: &Path, unit: &Unit, out_dir: &Path) {
        if self.compiles(engine, out_dir, PLAIN_PROBE, false)
            && !self.compiles(engine, out_dir, CXX20_PROBE, true)
        {
            text.push_str("quorvex needs a C++20 compiler, and ");
            self.compiler.describe(text);
            text.push_str(" does not compile C++20 with the flags it is given.\n  its version: ");
            let log = output_file(out_dir, "version.log");
            match self.run(&self.compiler, self.version_line(), &log) {
                Ok(_) => push_logged(text, &log, 1),
                Err(message) => text.push_str(&message),
            }
            text.push_str("\n  ");
            match self.standard_flag() {
                Some(flag) => push(text, &["remove ", flag.text, " from ", flag.origin]),
                None => self.how_to_choose("CXX", text),
            }
            text.push_str("; quorvex is tested with g++ 12 and clang++ 14");
            return;
        }
        text.push_str("the C++ compiler ");
        self.compiler.describe(text);
        text.push_str(" failed on ");
        for at in 0..unit.sources.len() {
            push(text, &[if at > 0 { ", " } else { "" }, unit.sources[at]]);
        }
        text.push_str("; its first lines (all of them are in ");
        let log = log(out_dir, unit);
        push_path(text, &log);
        text.push_str("):\n");
        push_logged(text, &log, SHOWN_LINES);
    }

    /// Whether the compiler accepts `text` with the shipped and the user's flags.
    fn compiles(&self, engine: &Path, out_dir: &Path, text: &str, standard: bool) -> bool {
        let name = if standard { "probe20" } else { "probe" };
        let probe = output_file(out_dir, &super::concat(&[name, ".cpp"]));
        let written = ManuallyDrop::new(fs::write(&*probe, text));
        let line = self.probe_line(engine, &probe, standard);
        let log = output_file(out_dir, &super::concat(&[name, ".log"]));
        written.is_ok() && matches!(self.run(&self.compiler, line, &log), Ok(true))
    }

    /// Archives the objects of `units` in `out_dir` into a new `archive`, and checks that it
    /// defines the engine's `entry_points` in machine code.
    pub fn archive(
        &self,
        archive: &Path,
        out_dir: &Path,
        units: &[Unit],
        entry_points: &[&str],
    ) -> Result<(), String> {
        // `ar` adds to an existing archive, which would keep members of units no longer built.
        remove_previous(archive)?;
        let log = output_file(out_dir, "archive.log");
        let line = self.archive_line(archive, out_dir, units);
        let archived = self.run(&self.archiver, line, &log)?;
        let mut text = String::new();
        if !archived {
            text.push_str("the archiver ");
            self.archiver.describe(&mut text);
            text.push_str(" failed; its first lines:\n");
            push_logged(&mut text, &log, SHOWN_LINES);
            return Err(text);
        }
        let bytes = ManuallyDrop::new(fs::read(archive));
        let problem = match &*bytes {
            Ok(bytes) => check_entry_points(bytes, entry_points),
            Err(_) if !archive.is_file() => {
                wrote_nothing(&mut text, &self.archiver, "archiver", archive);
                return Err(text);
            }
            Err(error) => return Err(cannot("read", archive, error)),
        };
        let Err(problem) = problem else {
            return Ok(());
        };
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

/// Where the compiler's messages on `unit` go.
fn log(out_dir: &Path, unit: &Unit) -> ManuallyDrop<PathBuf> {
    output_file(out_dir, &super::concat(&[unit.name, ".log"]))
}

/// Why `tool` failed although it reported success: it did not write `file`.
fn wrote_nothing(text: &mut String, tool: &Tool, role: &str, file: &Path) {
    push(text, &["the ", role, " "]);
    tool.describe(text);
    text.push_str(" reported success but wrote no ");
    push_path(text, file);
}

/// Removes what a previous build wrote to `path`, if anything.
fn remove_previous(path: &Path) -> Result<(), String> {
    if !path.exists() {
        return Ok(());
    }
    match fs::remove_file(path) {
        Ok(()) => Ok(()),
        Err(error) => Err(cannot("replace", path, &error)),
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
    for at in 0..running.len() {
        let _ = running[at].kill();
        let _ = running[at].wait();
    }
}
