//! Compiles C++ engine sources into a static library and tells cargo to link it. Shared by the
//! build scripts of `quorvex-derive` (the proc macro's engine) and `quorvex-expand` (the same
//! engine plus the viewer), which include this file with `#[path]`, so that both compile the
//! engine the same way; the crate in tests/build-script includes it too, to test the choices and
//! command lines below without running a compiler.
//!
//! Only the system C++ compiler and archiver are used, so that a clean build needs no crate from
//! any registry. They are chosen the way Rust's build tooling chooses them (`CXX_<triple>`,
//! `HOST_CXX`, `CXX`, ...), so that settings made for other crates' C++ apply here too. The build
//! is for the user's every profile, so it favours a short clean build over peak speed: the
//! engine's own run takes microseconds per derive, its compilation seconds of every user's clean
//! build. This file is compiled in that build too, before any C++ starts, which is why it keeps to
//! plain code: child processes and waits rather than threads.

use std::env;
use std::ffi::OsString;
use std::fs::{self, File};
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};

// -O1 rather than -O2: most of -O2's extra compile time goes to inlining and code generation
// that the engine's short runs do not repay. Neither command line asks for debug information.
const GNU_FLAGS: [&str; 4] = ["-O1", "-g0", "-fPIC", "-DNDEBUG"];
const MSVC_FLAGS: [&str; 4] = ["/nologo", "/EHsc", "/O1", "/DNDEBUG"];

/// The sources are compiled as a few translation units, each a generated file that includes a
/// share of them, compiled in parallel as far as cargo's job count allows. Each unit parses its
/// headers again, so a unit more costs CPU; it saves wall time only while the units are larger
/// than the largest source, which bounds the wall at any count. So the count is as many units
/// as it takes to bring them down to that source (`unit_count`), up to this many. Measured on
/// the sources of the table below (the proc macro's, medians of 5 parallel compiles of all
/// units, g++ 12 on an idle machine): 1, 2, 4, 6, 7 and 8 units took 2.46, 1.31, 0.74, 0.57,
/// 0.51 and 0.53 s of wall time and 2.43, 2.38, 2.51, 2.62, 2.66 and 2.71 s of CPU; the table
/// asks for 8. The engine's headers cost next to nothing, so a unit more costs little. The count
/// does not follow the job count, so that the archive does not depend on `-j`. It follows from
/// unity units that names in anonymous namespaces must be unique across the engine's sources.
const MAX_UNITS: usize = 8;

/// What each source adds to the compile of its unit, in milliseconds of CPU, to share sources
/// out so that the units finish together. Measured with `python3 scripts/compile-costs.py`
/// (g++ 12, the flags above): a source's cost is the compile of every header the sources include
/// plus the source, minus that of the headers alone, each the least of 5 compiles. The script
/// prints this table and the fallback below: paste them here when the sources change. A source
/// missing from the table is costed by its size.
pub const COMPILE_COSTS: &[(&str, u32)] = &[
    ("capi/capi.cpp", 49),
    ("derive/ast.cpp", 165),
    ("derive/attr.cpp", 216),
    ("derive/expand.cpp", 58),
    ("derive/expand_enum.cpp", 99),
    ("derive/expand_helpers.cpp", 128),
    ("derive/expand_struct.cpp", 63),
    ("derive/fmt.cpp", 215),
    ("derive/generics.cpp", 96),
    ("derive/lib.cpp", 20),
    ("derive/prop.cpp", 66),
    ("derive/scan_expr.cpp", 70),
    ("derive/span.cpp", 16),
    ("derive/valid.cpp", 97),
    ("lexer/lexer.cpp", 340),
    ("platform/arena.cpp", 27),
    ("platform/chars.cpp", 61),
    ("platform/keywords.cpp", 21),
    ("platform/literal.cpp", 39),
    ("platform/parse_stream.cpp", 164),
    ("platform/printer.cpp", 35),
    ("platform/quote.cpp", 67),
    ("platform/result.cpp", 40),
    ("platform/span_range.cpp", 7),
    ("platform/str.cpp", 66),
    ("platform/syntax.cpp", 376),
    ("platform/syntax_types.cpp", 320),
    ("platform/text_index.cpp", 76),
    ("platform/token.cpp", 65),
    ("platform/wire.cpp", 121),
    ("viewer/items.cpp", 232),
    ("viewer/pretty.cpp", 301),
    ("viewer/report.cpp", 191),
    ("viewer/viewer.cpp", 204),
    ("viewer/viewer_capi.cpp", 57),
];
/// The cost of a source not in the table, per KiB: the table's total over its sources' size.
const FALLBACK_MS_PER_KIB: u32 = 19;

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

/// What to build: the `.cpp` files of `source_dirs` (relative to `engine`, the directory that
/// engine includes are written against) into the static library `library`.
pub struct EngineLibrary<'a> {
    pub library: &'a str,
    pub engine: &'a Path,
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
        let lookup = |name: &str| Some(env::var_os(name)?.to_string_lossy().into_owned());
        let toolchain = Toolchain::from_env(self.runs_on, &lookup)?;
        let out_dir = PathBuf::from(env::var_os("OUT_DIR").ok_or("OUT_DIR is not set")?);
        let sources = self.sources()?;
        let mut units = Vec::new();
        for (index, share) in balance(&sources, unit_count(&sources)).iter().enumerate() {
            let path = out_dir.join(format!("unity{index}.cpp"));
            fs::write(&path, unity_text(share)).map_err(|e| cannot("write", &path, e))?;
            units.push(path);
        }
        let objects = toolchain.compile_all(self.engine, &units, jobs(&lookup), &out_dir)?;
        let archive = out_dir.join(toolchain.library_file(self.library));
        toolchain.archive(&archive, &objects)?;
        let bytes = fs::read(&archive).map_err(|e| cannot("read", &archive, e))?;
        if let Err(problem) = check_entry_points(&bytes, self.entry_points) {
            return Err(format!(
                "{} {problem}, so the Rust code calling the engine would fail to link or load; it \
                 was compiled by {}",
                archive.display(),
                toolchain.compiler.describe()
            ));
        }

        for dir in self.source_dirs {
            println!("cargo:rerun-if-changed={}", self.engine.join(dir).display());
        }
        for variable in &toolchain.variables {
            println!("cargo:rerun-if-env-changed={variable}");
        }
        if !toolchain.dropped.is_empty() {
            println!(
                "cargo:warning=quorvex's engine is built without {} from {}: it is a static \
                 library inside a proc macro that the Rust compiler loads, where link-time \
                 optimisation and sanitizer runtimes cannot take part",
                spaced(&toolchain.dropped),
                toolchain.flags_origin.as_deref().unwrap_or("CXXFLAGS"),
            );
        }
        println!("cargo:rustc-link-search=native={}", out_dir.display());
        println!("cargo:rustc-link-lib=static={}", self.library);
        if let Some(runtime) = toolchain.runtime_library() {
            println!("cargo:rustc-link-lib=dylib={runtime}");
        }
        Ok(())
    }

    /// The `.cpp` files as `dir/name.cpp` with their compile cost, sorted, so that the archive,
    /// and so the link, is reproducible.
    fn sources(&self) -> Result<Vec<(String, u32)>, String> {
        let mut sources: Vec<(String, u32)> = Vec::new();
        for dir in self.source_dirs {
            let path = self.engine.join(dir);
            let entries = fs::read_dir(&path).map_err(|e| cannot("read", &path, e))?;
            for entry in entries {
                let entry = entry.map_err(|e| cannot("read", &path, e))?;
                let name = entry.file_name();
                let Some(name) = name.to_str() else { continue };
                if !name.ends_with(".cpp") {
                    continue;
                }
                let source = format!("{dir}/{name}");
                let size = entry
                    .metadata()
                    .map_err(|e| cannot("read", &path, e))?
                    .len();
                // Sorted as they come: a handful of names needs no sort routine compiled.
                let at = sources.partition_point(|(known, _)| *known < source);
                let cost = compile_cost(&source, size);
                sources.insert(at, (source, cost));
            }
        }
        Ok(sources)
    }
}

fn cannot(what: &str, path: &Path, error: std::io::Error) -> String {
    format!("cannot {what} {}: {error}", path.display())
}

/// The measured cost of `source` (`dir/name.cpp`), or one from its size in bytes.
pub fn compile_cost(source: &str, size: u64) -> u32 {
    for (known, cost) in COMPILE_COSTS {
        if *known == source {
            return *cost;
        }
    }
    let cost = size * u64::from(FALLBACK_MS_PER_KIB) / 1024;
    u32::try_from(cost).unwrap_or(u32::MAX).max(1)
}

/// How many units to share the sources out over: enough for the costliest source to be a unit's
/// whole share, as it bounds the wall time anyway, and at most `MAX_UNITS`.
pub fn unit_count(sources: &[(String, u32)]) -> usize {
    let mut total: u64 = 0;
    let mut largest: u64 = 1;
    for (_, cost) in sources {
        total += u64::from(*cost);
        largest = largest.max(u64::from(*cost));
    }
    let count = usize::try_from(total.div_ceil(largest)).unwrap_or(MAX_UNITS);
    count.clamp(1, MAX_UNITS)
}

/// Shares the sources out over at most `units` units: each in turn, the most costly one left
/// goes to the unit with the least so far. Each unit keeps its sources in the given order.
pub fn balance(sources: &[(String, u32)], units: usize) -> Vec<Vec<String>> {
    let count = units.min(sources.len());
    let mut load = vec![0u64; count];
    let mut unit_of = vec![usize::MAX; sources.len()];
    for _ in 0..sources.len() {
        let mut next = usize::MAX;
        for (index, (_, cost)) in sources.iter().enumerate() {
            if unit_of[index] == usize::MAX && (next == usize::MAX || *cost > sources[next].1) {
                next = index;
            }
        }
        let mut lightest = 0;
        for unit in 1..count {
            if load[unit] < load[lightest] {
                lightest = unit;
            }
        }
        load[lightest] += u64::from(sources[next].1);
        unit_of[next] = lightest;
    }
    let mut shares: Vec<Vec<String>> = Vec::new();
    for _ in 0..count {
        shares.push(Vec::new());
    }
    for (index, (source, _)) in sources.iter().enumerate() {
        shares[unit_of[index]].push(source.clone());
    }
    shares
}

/// A unit including `sources` (`dir/name.cpp`) through the engine's include directory, which is
/// given to the compiler as an argument: the unit holds no part of the checkout's path, so no
/// character of that path can break an `#include` line.
pub fn unity_text(sources: &[String]) -> String {
    let mut text = String::new();
    for source in sources {
        text += &format!("#include \"{source}\"\n");
    }
    text
}

/// Cargo's job count for this build script.
fn jobs(lookup: Lookup) -> usize {
    match lookup("NUM_JOBS").map(|jobs| jobs.parse()) {
        Some(Ok(jobs)) if jobs > 0 => jobs,
        _ => 1,
    }
}

/// Reads an environment variable; tests pass a table instead of the process environment.
pub type Lookup<'a> = &'a dyn Fn(&str) -> Option<String>;

/// The variables that may name `tool` for `triple`, most specific first, as Rust's build tooling
/// reads them: `CXX_x86_64-unknown-linux-gnu`, `CXX_x86_64_unknown_linux_gnu`, `HOST_CXX` (or
/// `TARGET_CXX` when cross-compiling a program), `CXX`.
pub fn tool_variables(tool: &str, triple: &str, scope: &str) -> [String; 4] {
    let mut underscores = String::new();
    for c in triple.chars() {
        underscores.push(if c == '-' { '_' } else { c });
    }
    [
        format!("{tool}_{triple}"),
        format!("{tool}_{underscores}"),
        format!("{scope}_{tool}"),
        tool.to_string(),
    ]
}

/// A program with the arguments its setting gave it, and where the setting came from.
pub struct Tool {
    /// The program, then its arguments: `ccache`, `g++`.
    pub words: Vec<String>,
    /// The variable that named it, or `None` for the default.
    pub origin: Option<String>,
}

impl Tool {
    /// `value` as a program and arguments: a path to an existing file is the program as it is
    /// (it may hold spaces); otherwise the words are a program and its arguments, as in
    /// `ccache g++` or `env LC_ALL=C g++`.
    pub fn parse(value: &str, origin: Option<String>) -> Tool {
        let mut words = Vec::new();
        if Path::new(value).is_file() {
            words.push(value.to_string());
        } else {
            for word in value.split_whitespace() {
                words.push(word.to_string());
            }
        }
        Tool { words, origin }
    }

    /// The compiler's own name without folders and extension: the first word that is not a
    /// wrapper (`ccache`, `env`, ...), an option or a variable assignment.
    pub fn compiler_name(&self) -> String {
        const WRAPPERS: [&str; 6] = ["ccache", "sccache", "distcc", "icecc", "buildcache", "env"];
        for word in &self.words {
            let Some(stem) = Path::new(word).file_stem() else {
                continue;
            };
            let name = stem.to_string_lossy().to_lowercase();
            let option = word.starts_with('-') || word.as_bytes().contains(&b'=');
            if !option && !WRAPPERS.contains(&name.as_str()) {
                return name;
            }
        }
        String::new()
    }

    /// How a message names it: the setting as written, and where it came from.
    fn describe(&self) -> String {
        match &self.origin {
            Some(variable) => format!("`{}` (from {variable})", spaced(&self.words)),
            None => format!("`{}`", spaced(&self.words)),
        }
    }

    fn line(&self) -> CommandLine {
        let mut words = Vec::new();
        for word in &self.words {
            words.push(OsString::from(word));
        }
        CommandLine(words)
    }
}

/// A program and its arguments, built before it runs so that tests can read it.
pub struct CommandLine(pub Vec<OsString>);

impl CommandLine {
    fn arg(&mut self, arg: impl Into<OsString>) {
        self.0.push(arg.into());
    }

    /// `prefix` and `path` as one argument, as in `/Foobject.obj`.
    fn joined(&mut self, prefix: &str, path: &Path) {
        let mut arg = OsString::from(prefix);
        arg.push(path);
        self.0.push(arg);
    }

    fn command(&self) -> Command {
        let mut command = Command::new(&self.0[0]);
        command.args(&self.0[1..]).stdin(Stdio::null());
        command
    }

    /// Starts it with both output streams in `log` (MSVC's tools report on standard output), so
    /// that no pipe can fill up while other compilers are waited for.
    fn spawn(&self, log: &Path) -> Result<Child, String> {
        let file = File::create(log).map_err(|e| cannot("write", log, e))?;
        let copy = file.try_clone().map_err(|e| cannot("write", log, e))?;
        let spawned = self.command().stdout(copy).stderr(file).spawn();
        spawned.map_err(|e| e.to_string())
    }

    /// Runs it to the end: its status and what it wrote, or why it could not start.
    fn run(&self) -> Result<(bool, String), String> {
        let output = self.command().output().map_err(|e| e.to_string())?;
        let mut text = String::from_utf8_lossy(&output.stdout).into_owned();
        text += &String::from_utf8_lossy(&output.stderr);
        Ok((output.status.success(), text))
    }
}

/// The two families of command lines.
pub enum Style {
    /// g++, clang++ and the compilers that take their options; `ar`.
    Gnu,
    /// MSVC's `cl` and `clang-cl`; `lib.exe`.
    Msvc,
}

/// Flags that make objects a proc macro cannot use: link-time optimisation leaves intermediate
/// code instead of machine code in the archive, and a sanitizer calls a runtime that the
/// compiler's process does not have. Either way the proc macro would fail to load, with an
/// error that hides the cause.
pub fn is_dropped(flag: &str) -> bool {
    flag == "-flto"
        || flag.starts_with("-flto=")
        || flag.starts_with("-fsanitize=")
        || flag.starts_with("/fsanitize=")
        || flag == "/GL"
        || flag == "-GL"
}

/// The compiler, archiver and flags for one library, read from the environment once.
pub struct Toolchain {
    /// The platform the library's code runs on.
    pub triple: String,
    /// `HOST` or `TARGET`: the scope of the variables that name the tools.
    pub scope: &'static str,
    pub style: Style,
    pub compiler: Tool,
    pub archiver: Tool,
    /// The user's compiler flags, without the dropped ones.
    pub flags: Vec<String>,
    pub dropped: Vec<String>,
    /// The variable the flags came from.
    pub flags_origin: Option<String>,
    /// MSVC: the static C runtime, as `+crt-static` asks of Rust code.
    pub static_crt: bool,
    /// Every variable consulted, for cargo to rerun the build when one changes.
    pub variables: Vec<String>,
}

impl Toolchain {
    /// The toolchain for code that runs on the platform `runs_on` names (`HOST` or `TARGET`).
    pub fn from_env(runs_on: &str, lookup: Lookup) -> Result<Toolchain, String> {
        let host = lookup("HOST").ok_or("HOST is not set")?;
        let triple = lookup(runs_on).ok_or(format!("{runs_on} is not set"))?;
        let scope = if triple == host { "HOST" } else { "TARGET" };
        let msvc_host = triple.ends_with("-msvc");
        let mut chain = Toolchain {
            scope,
            style: Style::Gnu,
            compiler: Tool::parse(if msvc_host { "cl" } else { "c++" }, None),
            archiver: Tool::parse("ar", None),
            flags: Vec::new(),
            dropped: Vec::new(),
            flags_origin: None,
            static_crt: false,
            variables: Vec::new(),
            triple,
        };
        if let Some((origin, value)) = chain.setting("CXX", lookup) {
            chain.compiler = Tool::parse(&value, Some(origin));
        }
        let name = chain.compiler.compiler_name();
        if msvc_host || name == "cl" || name == "clang-cl" {
            chain.style = Style::Msvc;
            chain.archiver = Tool::parse("lib.exe", None);
        }
        if let Some((origin, value)) = chain.setting("AR", lookup) {
            chain.archiver = Tool::parse(&value, Some(origin));
        }
        if let Some((origin, value)) = chain.setting("CXXFLAGS", lookup) {
            for flag in value.split_whitespace() {
                match is_dropped(flag) {
                    true => chain.dropped.push(flag.to_string()),
                    false => chain.flags.push(flag.to_string()),
                }
            }
            chain.flags_origin = Some(origin);
        }
        if let Some(features) = lookup("CARGO_CFG_TARGET_FEATURE") {
            chain.static_crt = features.split(',').any(|feature| feature == "crt-static");
        }
        Ok(chain)
    }

    /// The first of `tool`'s variables that is set and not blank, with its name; all of them are
    /// noted for cargo's reruns.
    fn setting(&mut self, tool: &str, lookup: Lookup) -> Option<(String, String)> {
        let names = tool_variables(tool, &self.triple, self.scope);
        self.variables.extend_from_slice(&names);
        for name in names {
            if let Some(value) = lookup(&name) {
                if !value.trim().is_empty() {
                    return Some((name, value));
                }
            }
        }
        None
    }

    /// The compiler with the flags every compile gets, the standard's among them if `standard`.
    fn compiler_line(&self, engine: &Path, standard: bool) -> CommandLine {
        let mut line = self.compiler.line();
        match self.style {
            Style::Gnu => {
                if standard {
                    line.arg("-std=c++20");
                }
                for flag in GNU_FLAGS {
                    line.arg(flag);
                }
                line.joined("-I", engine);
            }
            Style::Msvc => {
                if standard {
                    line.arg("/std:c++20");
                }
                for flag in MSVC_FLAGS {
                    line.arg(flag);
                }
                line.arg(if self.static_crt { "/MT" } else { "/MD" });
                line.joined("/I", engine);
            }
        }
        for flag in &self.flags {
            line.arg(flag);
        }
        line
    }

    /// The command that compiles `source` into `object`.
    pub fn compile_line(&self, engine: &Path, source: &Path, object: &Path) -> CommandLine {
        let mut line = self.compiler_line(engine, true);
        match self.style {
            Style::Gnu => {
                line.arg("-c");
                line.arg(source);
                line.arg("-o");
                line.arg(object);
            }
            Style::Msvc => {
                line.arg("/c");
                line.arg(source);
                line.joined("/Fo", object);
            }
        }
        line
    }

    /// The command that only checks `source`, with or without the C++ standard's flag.
    pub fn probe_line(&self, engine: &Path, source: &Path, standard: bool) -> CommandLine {
        let mut line = self.compiler_line(engine, standard);
        line.arg(match self.style {
            Style::Gnu => "-fsyntax-only",
            Style::Msvc => "/Zs",
        });
        line.arg(source);
        line
    }

    /// The command that prints the compiler's version (`cl` does it when given nothing).
    pub fn version_line(&self) -> CommandLine {
        let mut line = self.compiler.line();
        if self.compiler.compiler_name() != "cl" {
            line.arg("--version");
        }
        line
    }

    /// The command that archives `objects` into `archive`, which must not exist yet.
    pub fn archive_line(&self, archive: &Path, objects: &[PathBuf]) -> CommandLine {
        let mut line = self.archiver.line();
        match self.style {
            Style::Gnu => {
                line.arg("crs");
                line.arg(archive);
            }
            Style::Msvc => {
                line.arg("/NOLOGO");
                line.joined("/OUT:", archive);
            }
        }
        for object in objects {
            line.arg(object);
        }
        line
    }

    /// The file name under which the linker finds the static library `library`.
    pub fn library_file(&self, library: &str) -> String {
        match self.style {
            Style::Gnu => format!("lib{library}.a"),
            Style::Msvc => format!("{library}.lib"),
        }
    }

    /// The C++ runtime to link. MSVC's objects name theirs in the object files themselves.
    pub fn runtime_library(&self) -> Option<&'static str> {
        if matches!(self.style, Style::Msvc) {
            return None;
        }
        for part in self.triple.split('-') {
            if part == "apple" || part == "freebsd" || part == "openbsd" {
                return Some("c++");
            }
        }
        Some("stdc++")
    }

    /// Compiles the units with at most `jobs` compilers at a time. They are waited for in the
    /// order they started: balanced units started in turn finish about in turn.
    fn compile_all(
        &self,
        engine: &Path,
        units: &[PathBuf],
        jobs: usize,
        out_dir: &Path,
    ) -> Result<Vec<PathBuf>, String> {
        let extension = if matches!(self.style, Style::Msvc) {
            "obj"
        } else {
            "o"
        };
        let mut objects = Vec::new();
        let mut running: Vec<(usize, Child)> = Vec::new();
        let mut failed = None;
        for (index, unit) in units.iter().enumerate() {
            if running.len() >= jobs {
                failed = wait_for_first(&mut running);
                if failed.is_some() {
                    break;
                }
            }
            let object = unit.with_extension(extension);
            let line = self.compile_line(engine, unit, &object);
            objects.push(object);
            match line.spawn(&unit.with_extension("log")) {
                Ok(child) => running.push((index, child)),
                Err(error) => {
                    stop_all(&mut running);
                    return Err(format!(
                        "cannot run the C++ compiler {}: {error}\n  {}",
                        self.compiler.describe(),
                        self.how_to_choose("CXX")
                    ));
                }
            }
        }
        while failed.is_none() && !running.is_empty() {
            failed = wait_for_first(&mut running);
        }
        stop_all(&mut running);
        match failed {
            None => Ok(objects),
            Some(index) => Err(self.explain_failure(engine, &units[index], out_dir)),
        }
    }

    /// Says why a unit failed, once: a compiler without C++20 is named with its version, any
    /// other failure is shown with the compiler's own first lines.
    fn explain_failure(&self, engine: &Path, unit: &Path, out_dir: &Path) -> String {
        if self.compiles(engine, out_dir, PLAIN_PROBE, false)
            && !self.compiles(engine, out_dir, CXX20_PROBE, true)
        {
            let version = match self.version_line().run() {
                Ok((_, text)) => first_lines(&text, 1),
                Err(error) => error,
            };
            let mut advice = self.how_to_choose("CXX");
            for flag in &self.flags {
                if flag.starts_with("-std=") {
                    let origin = self.flags_origin.as_deref().unwrap_or("CXXFLAGS");
                    advice = format!("remove {flag} from {origin}");
                }
            }
            return format!(
                "quorvex needs a C++20 compiler, and {} does not compile C++20 with the flags it \
                 is given.\n  its version: {version}\n  {advice}; quorvex is tested with g++ 12 \
                 and clang++ 14",
                self.compiler.describe()
            );
        }
        let log = unit.with_extension("log");
        let output = fs::read(&log).unwrap_or_default();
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
        if fs::write(&probe, text).is_err() {
            return false;
        }
        matches!(
            self.probe_line(engine, &probe, standard).run(),
            Ok((true, _))
        )
    }

    fn archive(&self, archive: &Path, objects: &[PathBuf]) -> Result<(), String> {
        // `ar` adds to an existing archive, which would keep members of units no longer built.
        if archive.exists() {
            fs::remove_file(archive).map_err(|e| cannot("replace", archive, e))?;
        }
        let archiver = self.archiver.describe();
        match self.archive_line(archive, objects).run() {
            Ok((true, _)) => Ok(()),
            Ok((false, output)) => Err(format!(
                "the archiver {archiver} failed; its first lines:\n{}",
                first_lines(&output, SHOWN_LINES)
            )),
            Err(error) => Err(format!(
                "cannot run the archiver {archiver}: {error}\n  {}",
                self.how_to_choose("AR")
            )),
        }
    }

    fn how_to_choose(&self, tool: &str) -> String {
        let [dashes, _, scoped, plain] = tool_variables(tool, &self.triple, self.scope);
        format!("choose another with {plain}, {scoped} or {dashes}")
    }
}

/// Waits for the oldest running compiler; the index of its unit if it failed.
fn wait_for_first(running: &mut Vec<(usize, Child)>) -> Option<usize> {
    if running.is_empty() {
        return None;
    }
    let (index, mut child) = running.remove(0);
    match child.wait() {
        Ok(status) if status.success() => None,
        _ => Some(index),
    }
}

/// Stops the compilers still running: a failed unit already decides the build.
fn stop_all(running: &mut Vec<(usize, Child)>) {
    for (_, child) in running.iter_mut() {
        let _ = child.kill();
        let _ = child.wait();
    }
    running.clear();
}

/// The first `count` lines of a tool's output that are not blank.
fn first_lines(text: &str, count: usize) -> String {
    let mut shown = String::new();
    let mut left = count;
    for line in text.lines() {
        if left == 0 {
            break;
        }
        if !line.trim().is_empty() {
            if left < count {
                shown.push('\n');
            }
            shown += line;
            left -= 1;
        }
    }
    shown
}

/// `words` with a space between each two.
fn spaced(words: &[String]) -> String {
    let mut text = String::new();
    for word in words {
        if !text.is_empty() {
            text.push(' ');
        }
        text += word;
    }
    text
}

/// Checks that `archive` defines each of `entry_points` in machine code: a symbol the index
/// lacks, or one whose object holds only link-time-optimisation code, would leave the proc macro
/// unable to load, with an error that does not name the cause.
pub fn check_entry_points(archive: &[u8], entry_points: &[&str]) -> Result<(), String> {
    let index = symbol_index(archive).ok_or("has no symbol index")?;
    let mut missing = String::new();
    let mut intermediate = String::new();
    for name in entry_points {
        let list = match find_symbol(&index, name) {
            None => &mut missing,
            Some(offset) => match member(archive, offset) {
                None => return Err("has a damaged symbol index".into()),
                Some((_, object)) if is_intermediate_code(object) => &mut intermediate,
                Some(_) => continue,
            },
        };
        if !list.is_empty() {
            *list += ", ";
        }
        *list += name;
    }
    if !missing.is_empty() {
        return Err(format!("does not define {missing}"));
    }
    if !intermediate.is_empty() {
        return Err(format!(
            "holds {intermediate} only as link-time-optimisation code (-flto), not machine code"
        ));
    }
    Ok(())
}

/// The offset of the member defining `name`. Mach-O and 32-bit Windows symbols carry a leading
/// underscore.
fn find_symbol(index: &[(&[u8], usize)], name: &str) -> Option<usize> {
    let name = name.as_bytes();
    for (symbol, offset) in index {
        if *symbol == name
            || (symbol.len() == name.len() + 1 && symbol[0] == b'_' && symbol[1..] == *name)
        {
            return Some(*offset);
        }
    }
    None
}

/// LLVM bitcode (plain or wrapped), or a GCC object without machine code ("slim" LTO).
fn is_intermediate_code(object: &[u8]) -> bool {
    const GCC_SLIM: &[u8] = b"__gnu_lto_slim";
    object.starts_with(b"BC\xC0\xDE")
        || object.starts_with(b"\xDE\xC0\x17\x0B")
        || object
            .windows(GCC_SLIM.len())
            .any(|window| window == GCC_SLIM)
}

const ARCHIVE_MAGIC: &[u8] = b"!<arch>\n";
const MEMBER_HEADER: usize = 60;

/// The archive's symbol index: each symbol with the offset of the member that defines it. GNU
/// and MSVC archives open with a member named `/` (a big-endian count, the offsets, then the
/// names); BSD and macOS ones with `__.SYMDEF` (little-endian pairs of name and member offset,
/// then the names).
pub fn symbol_index(archive: &[u8]) -> Option<Vec<(&[u8], usize)>> {
    if !archive.starts_with(ARCHIVE_MAGIC) {
        return None;
    }
    let (name, data) = member(archive, ARCHIVE_MAGIC.len())?;
    match name {
        b"/" => gnu_index(data, 4),
        b"/SYM64/" => gnu_index(data, 8),
        b"__.SYMDEF" | b"__.SYMDEF SORTED" => bsd_index(data, 4),
        b"__.SYMDEF_64" | b"__.SYMDEF_64 SORTED" => bsd_index(data, 8),
        _ => None,
    }
}

/// The member whose header is at `offset`: its name and its data.
fn member(archive: &[u8], offset: usize) -> Option<(&[u8], &[u8])> {
    let header = archive.get(offset..offset.checked_add(MEMBER_HEADER)?)?;
    let size = decimal(&header[48..58])?;
    let start = offset + MEMBER_HEADER;
    let data = archive.get(start..start.checked_add(size)?)?;
    let name = &header[..16];
    // BSD writes a long name as `#1/LENGTH`, the name itself opening the data.
    if let Some(length) = name.strip_prefix(b"#1/") {
        let length = decimal(length)?;
        let long_name = data.get(..length)?;
        return Some((c_string(long_name), &data[length..]));
    }
    let mut end = name.len();
    while end > 0 && name[end - 1] == b' ' {
        end -= 1;
    }
    Some((&name[..end], data))
}

/// A space-padded decimal field of a member header.
fn decimal(field: &[u8]) -> Option<usize> {
    std::str::from_utf8(field).ok()?.trim().parse().ok()
}

/// `bytes` up to the first NUL.
fn c_string(bytes: &[u8]) -> &[u8] {
    match bytes.iter().position(|&b| b == 0) {
        Some(end) => &bytes[..end],
        None => bytes,
    }
}

fn gnu_index(data: &[u8], width: usize) -> Option<Vec<(&[u8], usize)>> {
    let count = number(data.get(..width)?, true);
    let mut names = data.get(width.checked_mul(count.checked_add(1)?)?..)?;
    let mut index = Vec::new();
    for entry in 0..count {
        let at = width + entry * width;
        let name = c_string(names);
        names = names.get(name.len() + 1..)?;
        index.push((name, number(&data[at..at + width], true)));
    }
    Some(index)
}

fn bsd_index(data: &[u8], width: usize) -> Option<Vec<(&[u8], usize)>> {
    let entries_end = width.checked_add(number(data.get(..width)?, false))?;
    let names_start = entries_end.checked_add(width)?;
    let names_size = number(data.get(entries_end..names_start)?, false);
    let names = data.get(names_start..names_start.checked_add(names_size)?)?;
    let mut index = Vec::new();
    let mut at = width;
    while at + 2 * width <= entries_end {
        let name = c_string(names.get(number(&data[at..at + width], false)..)?);
        index.push((name, number(&data[at + width..at + 2 * width], false)));
        at += 2 * width;
    }
    Some(index)
}

fn number(bytes: &[u8], big_endian: bool) -> usize {
    let mut value: usize = 0;
    for i in 0..bytes.len() {
        let byte = if big_endian {
            bytes[i]
        } else {
            bytes[bytes.len() - 1 - i]
        };
        value = value.wrapping_shl(8) | usize::from(byte);
    }
    value
}
