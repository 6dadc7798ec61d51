//! Runs the compilers and the archiver, and turns each way they can fail into one message.

use super::toolchain::{CommandLine, Tool, Toolchain};
use super::{cannot, first_lines, write_if_changed};
use std::fs::{self, File};
use std::io::ErrorKind;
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

impl CommandLine {
    fn command(&self) -> Command {
        let mut command = Command::new(&self.0[0]);
        for arg in &self.0[1..] {
            command.arg(arg);
        }
        command.stdin(Stdio::null());
        command
    }

    /// Starts it with both output streams in `log` (MSVC's tools report on standard output), so
    /// that no pipe can fill up while other compilers are waited for.
    fn spawn(&self, log: &File) -> std::io::Result<Child> {
        let mut command = self.command();
        command.stdout(log.try_clone()?).stderr(log.try_clone()?);
        command.spawn()
    }

    /// Runs it to the end: its status and what it wrote.
    fn run(&self) -> std::io::Result<(bool, String)> {
        let output = self.command().output()?;
        let mut text = String::from_utf8_lossy(&output.stdout).into_owned();
        text.push_str(&String::from_utf8_lossy(&output.stderr));
        Ok((output.status.success(), text))
    }
}

/// Why `tool` (the C++ compiler or the archiver, named by `role`) could not start: a program
/// that is not there is named, the wrapper apart from the tool it wraps.
fn cannot_start(tool: &Tool, role: &str, error: std::io::Error, choose: String) -> String {
    if error.kind() != ErrorKind::NotFound {
        return format!(
            "cannot run the {role} {}: {error}\n  {choose}",
            tool.describe()
        );
    }
    if tool.is_wrapped() {
        return format!(
            "cannot find the program `{}`, which wraps the {role} in {}: install it, or leave it \
             out of the setting",
            tool.words[0],
            tool.describe()
        );
    }
    let advice = match (role, &tool.origin) {
        ("C++ compiler", None) => format!("{HOW_TO_INSTALL}, or {choose}"),
        _ => choose,
    };
    format!("cannot find the {role} {}\n  {advice}", tool.describe())
}

/// Why `tool` failed although it reported success: it did not write `file`.
fn wrote_nothing(tool: &Tool, role: &str, file: &Path) -> String {
    format!(
        "the {role} {} reported success but wrote no {}",
        tool.describe(),
        file.display()
    )
}

impl Toolchain {
    /// Compiles the units with at most `jobs` compilers at a time, each into the object beside
    /// it. They are waited for in the order they started: balanced units started in turn finish
    /// about in turn.
    pub fn compile_all(
        &self,
        engine: &Path,
        units: &[PathBuf],
        jobs: usize,
        out_dir: &Path,
    ) -> Result<Vec<PathBuf>, String> {
        let mut objects = Vec::new();
        let mut running: Vec<Child> = Vec::new();
        let mut failed = None;
        for unit in units {
            if running.len() >= jobs {
                failed = wait_for_first(&mut running, objects.len());
                if failed.is_some() {
                    break;
                }
            }
            let object = unit.with_extension(self.object_extension());
            // A previous build's object must not pass for this one's.
            remove_previous(&object)?;
            let log_path = unit.with_extension("log");
            let log = match File::create(&log_path) {
                Ok(log) => log,
                Err(error) => return Err(cannot("write", &log_path, error)),
            };
            match self.compile_line(engine, unit, &object).spawn(&log) {
                Ok(child) => running.push(child),
                Err(error) => {
                    stop_all(&mut running);
                    return Err(cannot_start(
                        &self.compiler,
                        "C++ compiler",
                        error,
                        self.how_to_choose("CXX"),
                    ));
                }
            }
            objects.push(object);
        }
        while failed.is_none() && !running.is_empty() {
            failed = wait_for_first(&mut running, objects.len());
        }
        stop_all(&mut running);
        if let Some(index) = failed {
            return Err(self.explain_failure(engine, &units[index], out_dir));
        }
        for object in &objects {
            if !object.is_file() {
                return Err(wrote_nothing(&self.compiler, "C++ compiler", object));
            }
        }
        Ok(objects)
    }

    /// Says why a unit failed, once: a compiler without C++20 is named with its version, any
    /// other failure is shown with the compiler's own first lines.
    fn explain_failure(&self, engine: &Path, unit: &Path, out_dir: &Path) -> String {
        if self.compiles(engine, out_dir, PLAIN_PROBE, false)
            && !self.compiles(engine, out_dir, CXX20_PROBE, true)
        {
            let version = match self.version_line().run() {
                Ok((_, text)) => first_lines(&text, 1),
                Err(error) => error.to_string(),
            };
            let advice = match self.standard_flag() {
                Some(flag) => format!("remove {} from {}", flag.text, flag.origin),
                None => self.how_to_choose("CXX"),
            };
            return format!(
                "quorvex needs a C++20 compiler, and {} does not compile C++20 with the flags it \
                 is given.\n  its version: {version}\n  {advice}; quorvex is tested with g++ 12 \
                 and clang++ 14",
                self.compiler.describe()
            );
        }
        let log = unit.with_extension("log");
        let output = match fs::read(&log) {
            Ok(output) => output,
            Err(_) => Vec::new(),
        };
        format!(
            "the C++ compiler {} failed on {}; its first lines (all of them are in {}):\n{}",
            self.compiler.describe(),
            unit.display(),
            log.display(),
            first_lines(&String::from_utf8_lossy(&output), SHOWN_LINES)
        )
    }

    /// Whether the compiler accepts `text` with the shipped and the user's flags.
    fn compiles(&self, engine: &Path, out_dir: &Path, text: &str, standard: bool) -> bool {
        let probe = out_dir.join(if standard { "probe20.cpp" } else { "probe.cpp" });
        if write_if_changed(&probe, text).is_err() {
            return false;
        }
        matches!(
            self.probe_line(engine, &probe, standard).run(),
            Ok((true, _))
        )
    }

    /// Archives `objects` into a new `archive`.
    pub fn archive(&self, archive: &Path, objects: &[PathBuf]) -> Result<(), String> {
        // `ar` adds to an existing archive, which would keep members of units no longer built.
        remove_previous(archive)?;
        match self.archive_line(archive, objects).run() {
            Ok((true, _)) if archive.is_file() => Ok(()),
            Ok((true, _)) => Err(wrote_nothing(&self.archiver, "archiver", archive)),
            Ok((false, output)) => Err(format!(
                "the archiver {} failed; its first lines:\n{}",
                self.archiver.describe(),
                first_lines(&output, SHOWN_LINES)
            )),
            Err(error) => Err(cannot_start(
                &self.archiver,
                "archiver",
                error,
                self.how_to_choose("AR"),
            )),
        }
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

/// Waits for the oldest of the running compilers, whose unit is `started - running.len()`; that
/// index if it failed.
fn wait_for_first(running: &mut Vec<Child>, started: usize) -> Option<usize> {
    if running.is_empty() {
        return None;
    }
    let unit = started - running.len();
    let mut child = running.remove(0);
    match child.wait() {
        Ok(status) if status.success() => None,
        _ => Some(unit),
    }
}

/// Stops the compilers still running: a failed unit already decides the build.
fn stop_all(running: &mut Vec<Child>) {
    for child in running.iter_mut() {
        let _ = child.kill();
        let _ = child.wait();
    }
    running.clear();
}
