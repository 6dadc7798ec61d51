//! Runs the compilers and the archiver, and turns each way they can fail into one message.

use super::archive::check_entry_points;
use super::toolchain::{family_of, CommandLine, Family, Style, Tool, Toolchain, FAMILY_PROBE};
use super::{cannot, error_text, first_lines, has_byte, ignore, in_folder, keep, kept, message};
use super::{process_variable, push, shown, split, text, Unit};
use std::fs::{self, File};
use std::io;
use std::mem::ManuallyDrop;
use std::path::Path;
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

/// A tool started, never dropped (see `CommandLine`).
type Running = ManuallyDrop<Child>;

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
        // Every compiler started, in turn, never dropped (see `CommandLine`); those before
        // `waited` have ended.
        let mut kept = ManuallyDrop::new(Vec::new());
        let started: &mut Vec<Running> = &mut kept;
        let mut waited = 0;
        let mut failed = false;
        each!(unit in units, {
            if started.len() - waited >= jobs {
                failed = !succeeds(&mut started[waited]);
                waited += 1;
                if failed {
                    break;
                }
            }
            let object = self.object(out_dir, unit);
            let line = self.compile_line(engine, unit, object);
            // A previous build's object must not pass for this one's.
            match self.start(&self.compiler, line, log(out_dir, unit), Some(object)) {
                Ok(child) => started.push(child),
                Err(problem) => {
                    stop_all(&mut started[waited..]);
                    return Err(message(&[problem]));
                }
            }
        });
        while !failed && waited < started.len() {
            failed = !succeeds(&mut started[waited]);
            waited += 1;
        }
        stop_all(&mut started[waited..]);
        if failed {
            return Err(message(&[self.explain_failure(
                engine,
                &units[waited - 1],
                out_dir,
            )]));
        }
        each!(unit in units, {
            let object = self.object(out_dir, unit);
            if !object.is_file() {
                return Err(message(&[wrote_nothing(&self.compiler, "C++ compiler", object)]));
            }
        });
        Ok(())
    }

    /// Starts `line` of `tool` (the compiler or the archiver) with both output streams in the
    /// new file `log` (MSVC's tools report on standard output), so that no pipe can fill up while
    /// other compilers are waited for; what a previous build wrote to the tool's `output` is
    /// removed first.
    fn start(
        &self,
        tool: &Tool,
        line: CommandLine,
        log: &Path,
        output: Option<&Path>,
    ) -> Result<Running, &'static str> {
        if let Some(output) = output {
            if exists(output) {
                if let Err(error) = fs::remove_file(output) {
                    return Err(cannot("replace", output, &ManuallyDrop::new(error)));
                }
            }
        }
        let file = match File::create(log) {
            Ok(file) => ManuallyDrop::new(file),
            Err(error) => return Err(cannot("write", log, &ManuallyDrop::new(error))),
        };
        match file.try_clone() {
            Ok(copy) => line.stdout(copy),
            Err(error) => return Err(cannot("write", log, &ManuallyDrop::new(error))),
        };
        line.stderr(ManuallyDrop::into_inner(file))
            .stdin(Stdio::null());
        match line.spawn() {
            Ok(child) => Ok(ManuallyDrop::new(child)),
            Err(error) => Err(self.cannot_start(tool, &ManuallyDrop::new(error))),
        }
    }

    /// Runs `line` of `tool` to its end (see `start`): whether it succeeded.
    fn run(
        &self,
        tool: &Tool,
        line: CommandLine,
        log: &Path,
        output: Option<&Path>,
    ) -> Result<bool, &'static str> {
        match self.start(tool, line, log, output) {
            Ok(mut child) => Ok(succeeds(&mut child)),
            Err(problem) => Err(problem),
        }
    }

    /// Why `tool` (the compiler or the archiver) could not start: a program that is not there
    /// is named, the wrapper apart from the tool it wraps.
    fn cannot_start(&self, tool: &Tool, error: &io::Error) -> &'static str {
        let compiler = std::ptr::eq(tool, &self.compiler);
        let role = if compiler { "C++ compiler" } else { "archiver" };
        let choose = self.how_to_choose(if compiler { "CXX" } else { "AR" });
        if can_be_found(tool.words[0]) {
            return kept(&[
                "cannot run the ",
                role,
                " ",
                tool.describe(),
                ": ",
                error_text(error),
                "\n  ",
                choose,
            ]);
        } else if tool.is_wrapped() {
            return kept(&[
                "cannot find the program `",
                tool.words[0],
                "`, which wraps the ",
                role,
                " in ",
                tool.describe(),
                ": install it, or leave it out of the setting",
            ]);
        }
        let (install, or) = match compiler && matches!(tool.origin, None) {
            true => (HOW_TO_INSTALL, ", or "),
            false => ("", ""),
        };
        kept(&[
            "cannot find the ",
            role,
            " ",
            tool.describe(),
            "\n  ",
            install,
            or,
            choose,
        ])
    }

    /// Says why a unit failed, once: a compiler without C++20 is named with its version, any
    /// other failure is shown with the compiler's own first lines.
    fn explain_failure(&self, engine: &Path, unit: &Unit, out_dir: &Path) -> &'static str {
        if self.compiles(engine, out_dir, PLAIN_PROBE, false)
            && !self.compiles(engine, out_dir, CXX20_PROBE, true)
        {
            let log = in_folder(out_dir, &["version.log"]);
            let version = match self.run(&self.compiler, self.version_line(), log, None) {
                Ok(_) => logged(log, 1),
                Err(problem) => problem,
            };
            let advice = match self.standard_flag() {
                Some(flag) => kept(&["remove ", flag.text, " from ", flag.origin]),
                None => self.how_to_choose("CXX"),
            };
            return kept(&[
                "quorvex needs a C++20 compiler, and ",
                self.compiler.describe(),
                " does not compile C++20 with the flags it is given.\n  its version: ",
                version,
                "\n  ",
                advice,
                "; quorvex is tested with g++ 12 and clang++ 14",
            ]);
        }
        let sources = text();
        each!(at, source in unit.sources, {
            push(sources, &[if at > 0 { ", " } else { "" }, source]);
        });
        let log = log(out_dir, unit);
        kept(&[
            "the C++ compiler ",
            self.compiler.describe(),
            " failed on ",
            sources,
            "; its first lines (all of them are in ",
            shown(log),
            "):\n",
            logged(log, SHOWN_LINES),
        ])
    }

    /// Whether the compiler accepts `text` with the shipped and the user's flags.
    fn compiles(&self, engine: &Path, out_dir: &Path, text: &str, standard: bool) -> bool {
        let name = if standard { "probe20" } else { "probe" };
        let Some(probe) = probe_file(out_dir, name, text) else {
            return false;
        };
        let line = self.probe_line(engine, probe, standard);
        let log = in_folder(out_dir, &[name, ".log"]);
        matches!(self.run(&self.compiler, line, log, None), Ok(true))
    }

    /// Asks a GNU-style compiler's preprocessor which family it is of, so that its units get
    /// that family's flags; one that cannot tell gets none of them, and fails, if it does, where
    /// the units fail.
    pub fn ask_family(&mut self, engine: &Path, out_dir: &Path) {
        if let Style::Msvc = self.style {
            return;
        }
        let Some(probe) = probe_file(out_dir, "family", FAMILY_PROBE) else {
            return;
        };
        let output = in_folder(out_dir, &["family.txt"]);
        let line = self.family_line(engine, probe, output);
        let log = in_folder(out_dir, &["family.log"]);
        // A previous build's answer must not pass for this one's.
        if !matches!(self.run(&self.compiler, line, log, Some(output)), Ok(true)) {
            return;
        }
        self.family = match fs::read(output) {
            Ok(text) => family_of(&ManuallyDrop::new(text)),
            Err(error) => {
                ignore(error);
                Family::Other
            }
        };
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
        let log = in_folder(out_dir, &["archive.log"]);
        let line = self.archive_line(archive, out_dir, units);
        // `ar` adds to an existing archive, which would keep members of units no longer built.
        let problem = keep(match self.run(&self.archiver, line, log, Some(archive)) {
            Ok(true) => match fs::read(archive) {
                Ok(bytes) => match check_entry_points(&ManuallyDrop::new(bytes), entry_points) {
                    Ok(()) => return Ok(()),
                    Err(problem) => problem,
                },
                Err(error) => {
                    let error = ManuallyDrop::new(error);
                    return Err(message(&[match archive.is_file() {
                        true => cannot("read", archive, &error),
                        false => wrote_nothing(&self.archiver, "archiver", archive),
                    }]));
                }
            },
            Ok(false) => {
                return Err(message(&[
                    "the archiver ",
                    self.archiver.describe(),
                    " failed; its first lines:\n",
                    logged(log, SHOWN_LINES),
                ]))
            }
            Err(problem) => return Err(message(&[problem])),
        });
        Err(message(&[
            shown(archive),
            " ",
            problem,
            ", so the Rust code calling the engine would fail to ",
            "link or load; it was compiled by ",
            self.compiler.describe(),
        ]))
    }
}

/// The source `name`.cpp of `text` in `out_dir`, for the compiler to answer a question; none if
/// it cannot be written.
fn probe_file(out_dir: &Path, name: &str, text: &str) -> Option<&'static Path> {
    let probe = in_folder(out_dir, &[name, ".cpp"]);
    match fs::write(probe, text) {
        Ok(()) => Some(probe),
        Err(error) => {
            ignore(error);
            None
        }
    }
}

/// Where the compiler's messages on `unit` go.
fn log(out_dir: &Path, unit: &Unit) -> &'static Path {
    in_folder(out_dir, &[unit.name, ".log"])
}

/// The first `count` lines that a tool wrote into `log`.
fn logged(log: &Path, count: usize) -> &'static str {
    match fs::read(log) {
        Ok(output) => first_lines(&ManuallyDrop::new(output), count),
        Err(error) => {
            ignore(error);
            ""
        }
    }
}

/// Why `tool` failed although it reported success: it did not write `file`.
fn wrote_nothing(tool: &Tool, role: &str, file: &Path) -> &'static str {
    kept(&[
        "the ",
        role,
        " ",
        tool.describe(),
        " reported success but wrote no ",
        shown(file),
    ])
}

/// Waits for a tool to end; whether it succeeded.
fn succeeds(child: &mut Running) -> bool {
    match child.wait() {
        Ok(status) => status.success(),
        Err(error) => {
            ignore(error);
            false
        }
    }
}

/// Stops the compilers still running: a failed unit already decides the build.
fn stop_all(running: &mut [Running]) {
    let mut at = 0;
    while at < running.len() {
        if let Err(error) = running[at].kill() {
            ignore(error);
        }
        succeeds(&mut running[at]);
        at += 1;
    }
}

/// Whether anything is at `path`, as `Path::exists` says, but without dropping an error.
fn exists(path: &Path) -> bool {
    match fs::metadata(path) {
        Ok(_) => true,
        Err(error) => {
            ignore(error);
            false
        }
    }
}

/// Whether the system finds `program` to start it: a path as it stands; a bare name in a folder
/// of `PATH`, on Windows with `.exe` too. Told so, rather than by the kind of the error that
/// starting it gave (see `error_text`).
fn can_be_found(program: &'static str) -> bool {
    let windows = cfg!(windows);
    if has_byte(program, b'/') || (windows && has_byte(program, b'\\')) {
        return exists(Path::new(program));
    }
    let folders = match process_variable("PATH") {
        Some(path) => split(keep(path), if windows { b';' } else { b':' }),
        None => &[],
    };
    let exe = kept(&[program, ".exe"]);
    each!(folder in folders, {
        let folder = Path::new(*folder);
        if exists(in_folder(folder, &[program])) || (windows && exists(in_folder(folder, &[exe])))
        {
            return true;
        }
    });
    false
}
