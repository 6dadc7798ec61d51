//! Which compiler, archiver and flags build the engine, chosen from the environment the way
//! Rust's build tooling chooses them, and the command lines they get.

use super::{has_part, is_blank, spaced, words};
use std::ffi::OsString;
use std::path::{Path, PathBuf};

// -O1 rather than -O2: most of -O2's extra compile time goes to inlining and code generation
// that the engine's short runs do not repay. Neither command line asks for debug information.
// Every unit gets -O1: a lower level for the sources that run least was measured and does not
// pay. The derive's own sources (derive/, capi/) compile in 3.78G instructions of g++ 12 at -O1,
// 2.47G at -Og and 2.27G at -O0 (the platform/ ones 4.36G, 2.71G, 2.27G), yet run only about 7%
// of a derive's instructions (platform/ 87%: wire 24%, quote 17%, token 12%, parse_stream 10%;
// callgrind, the six benchmark inputs). With derive/ and capi/ at -Og a derive costs 2-9% more
// instructions (struct of 20 fields 208k -> 227k), at -O0 35-63% more; with only the coldest
// (expand, expand_enum, expand_struct, valid, generics, span, lib, capi: -4% of the engine's
// compile) 0.3-0.8% more. Any of them would make every derive slower for a small saving.
const GNU_FLAGS: [&str; 4] = ["-O1", "-g0", "-fPIC", "-DNDEBUG"];
const MSVC_FLAGS: [&str; 4] = ["/nologo", "/EHsc", "/O1", "/DNDEBUG"];

/// Reads an environment variable; tests pass a table instead of the process environment.
pub type Lookup<'a> = &'a dyn Fn(&str) -> Option<String>;

/// The variables that may name `tool` for `triple`, most specific first, as Rust's build tooling
/// reads them: `CXX_x86_64-unknown-linux-gnu`, `CXX_x86_64_unknown_linux_gnu`, `HOST_CXX` (or
/// `TARGET_CXX` when cross-compiling a program), `CXX`.
pub fn tool_variables(tool: &str, triple: &str, scope: &str) -> [String; 4] {
    let mut underscores = String::new();
    for byte in triple.bytes() {
        underscores.push(if byte == b'-' { '_' } else { char::from(byte) });
    }
    [
        format!("{tool}_{triple}"),
        format!("{tool}_{underscores}"),
        format!("{scope}_{tool}"),
        tool.to_string(),
    ]
}

/// The file name of `word` without folders and extension, in lower case.
fn stem(word: &str) -> String {
    let stem = Path::new(word).file_stem().unwrap_or_default();
    stem.to_string_lossy().to_ascii_lowercase()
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
        let words = match Path::new(value).is_file() {
            true => vec![value.to_string()],
            false => words(value),
        };
        Tool { words, origin }
    }

    /// Where the compiler's own word is: the first that is not a wrapper (`ccache`, `env`, ...),
    /// an option or a variable assignment.
    fn compiler_word(&self) -> Option<usize> {
        const WRAPPERS: [&str; 6] = ["ccache", "sccache", "distcc", "icecc", "buildcache", "env"];
        for at in 0..self.words.len() {
            let word = &self.words[at];
            let option = word.starts_with('-') || word.as_bytes().contains(&b'=');
            if !option && !is_one_of(&stem(word), &WRAPPERS) {
                return Some(at);
            }
        }
        None
    }

    /// The compiler's own name without folders and extension.
    pub fn compiler_name(&self) -> String {
        match self.compiler_word() {
            Some(at) => stem(&self.words[at]),
            None => String::new(),
        }
    }

    /// Whether the program that runs first is a wrapper around the compiler.
    pub fn is_wrapped(&self) -> bool {
        !matches!(self.compiler_word(), Some(0))
    }

    /// How a message names it: the setting as written, and where it came from.
    pub fn describe(&self) -> String {
        let written = spaced(&self.words);
        match &self.origin {
            Some(variable) => format!("`{written}` (from {variable})"),
            None => format!("`{written}`"),
        }
    }

    fn line(&self) -> CommandLine {
        let mut line = CommandLine(Vec::new());
        for word in &self.words {
            line.arg(word);
        }
        line
    }
}

/// A program and its arguments, built before it runs so that tests can read it.
pub struct CommandLine(pub Vec<OsString>);

impl CommandLine {
    fn arg(&mut self, arg: &str) {
        self.0.push(OsString::from(arg));
    }

    fn path(&mut self, path: &Path) {
        self.0.push(path.as_os_str().to_owned());
    }

    /// `prefix` and `path` as one argument, as in `/Foobject.obj`.
    fn joined(&mut self, prefix: &str, path: &Path) {
        let mut arg = OsString::from(prefix);
        arg.push(path);
        self.0.push(arg);
    }
}

/// The two families of command lines.
pub enum Style {
    /// g++, clang++ and the compilers that take their options; `ar`.
    Gnu,
    /// MSVC's `cl` and `clang-cl`; `lib.exe`.
    Msvc,
}

/// Why a proc macro cannot use link-time optimisation or a sanitizer: the first leaves
/// intermediate code instead of machine code in the archive, the second calls a runtime that the
/// compiler's process does not have. Either way the proc macro would fail to load, with an error
/// that hides the cause.
pub const IN_PROC_MACRO: &str = "it is a static library inside a proc macro that the Rust \
    compiler loads, where link-time optimisation and sanitizer runtimes cannot take part";
/// Why the engine needs exceptions: it does not compile without them.
pub const NEEDS_EXCEPTIONS: &str = "the engine catches every exception at the boundary its Rust \
    caller crosses, so that none can reach Rust code";

/// Why a user's compiler flag is left out of the engine's command lines, if it is.
pub fn unusable(flag: &str) -> Option<&'static str> {
    let in_proc_macro = flag == "-flto"
        || flag.starts_with("-flto=")
        || flag.starts_with("-fsanitize=")
        || flag.starts_with("/fsanitize=")
        || flag == "/GL"
        || flag == "-GL";
    if in_proc_macro {
        return Some(IN_PROC_MACRO);
    }
    if flag == "-fno-exceptions" {
        return Some(NEEDS_EXCEPTIONS);
    }
    None
}

fn is_one_of(word: &str, words: &[&str]) -> bool {
    for known in words {
        if *known == word {
            return true;
        }
    }
    false
}

/// Whether `flag` chooses the C++ standard, which the engine's own choice must not override.
fn is_standard(flag: &str) -> bool {
    flag.starts_with("-std=") || flag.starts_with("/std:")
}

/// A user's compiler flag, and the variable it came from.
pub struct Flag {
    pub text: String,
    pub origin: String,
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
    /// The user's compiler flags, after the engine's own, without the unusable ones: those of
    /// `CXXFLAGS`, and a standard or unusable flag given with the compiler in `CXX`, so that a
    /// flag means the same wherever it is set.
    pub flags: Vec<Flag>,
    pub dropped: Vec<Flag>,
    /// MSVC: the static C runtime, as `+crt-static` asks of Rust code.
    pub static_crt: bool,
    /// Every variable consulted, for cargo to rerun the build when one changes.
    pub variables: Vec<String>,
}

impl Toolchain {
    /// The toolchain for code that runs on the platform `runs_on` names (`HOST` or `TARGET`).
    pub fn from_env(runs_on: &str, lookup: Lookup) -> Result<Toolchain, String> {
        let Some(host) = lookup("HOST") else {
            return Err("HOST is not set".to_string());
        };
        let Some(triple) = lookup(runs_on) else {
            return Err(format!("{runs_on} is not set"));
        };
        let scope = if triple == host { "HOST" } else { "TARGET" };
        let msvc_host = triple.ends_with("-msvc");
        let mut chain = Toolchain {
            scope,
            style: Style::Gnu,
            compiler: Tool::parse(if msvc_host { "cl" } else { "c++" }, None),
            archiver: Tool::parse("ar", None),
            flags: Vec::new(),
            dropped: Vec::new(),
            static_crt: false,
            variables: Vec::new(),
            triple,
        };
        if let Some((origin, value)) = chain.setting("CXX", lookup) {
            chain.compiler = Tool::parse(&value, Some(origin));
            chain.take_compiler_flags();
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
            for text in words(&value) {
                chain.add_flag(text, &origin);
            }
        }
        if let Some(features) = lookup("CARGO_CFG_TARGET_FEATURE") {
            chain.static_crt = has_part(&features, b',', "crt-static");
        }
        Ok(chain)
    }

    /// Moves the flags of the compiler's setting that `CXXFLAGS` would treat apart (a standard,
    /// an unusable flag) to where `CXXFLAGS`' go.
    fn take_compiler_flags(&mut self) {
        let Some(at) = self.compiler.compiler_word() else {
            return;
        };
        let origin = self.compiler.origin.clone().unwrap_or_default();
        let after_compiler = self.compiler.words.split_off(at + 1);
        for word in after_compiler {
            if is_standard(&word) || unusable(&word).is_some() {
                self.add_flag(word, &origin);
            } else {
                self.compiler.words.push(word);
            }
        }
    }

    fn add_flag(&mut self, text: String, origin: &str) {
        let unusable = unusable(&text).is_some();
        let origin = origin.to_string();
        let flag = Flag { text, origin };
        match unusable {
            true => self.dropped.push(flag),
            false => self.flags.push(flag),
        }
    }

    /// The first of `tool`'s variables that is set and not blank, with its name; all of them are
    /// noted for cargo's reruns.
    fn setting(&mut self, tool: &str, lookup: Lookup) -> Option<(String, String)> {
        let names = tool_variables(tool, &self.triple, self.scope);
        let mut found = None;
        for name in &names {
            self.variables.push(name.clone());
            if found.is_some() {
                continue;
            }
            if let Some(value) = lookup(name) {
                if !is_blank(&value) {
                    found = Some((name.clone(), value));
                }
            }
        }
        found
    }

    /// The user's flag that chooses the C++ standard, if any.
    pub fn standard_flag(&self) -> Option<&Flag> {
        let mut found = None;
        for flag in &self.flags {
            if is_standard(&flag.text) {
                found = Some(flag);
            }
        }
        found
    }

    /// How a message says where to choose another `tool`.
    pub fn how_to_choose(&self, tool: &str) -> String {
        let [dashes, _, scoped, plain] = tool_variables(tool, &self.triple, self.scope);
        format!("choose another with {plain}, {scoped} or {dashes}")
    }

    /// The compiler with the flags every compile gets, the standard's among them if `standard`.
    fn compiler_line(&self, engine: &Path, standard: bool) -> CommandLine {
        let mut line = self.compiler.line();
        let (standard_flag, flags, include) = match self.style {
            Style::Gnu => ("-std=c++20", GNU_FLAGS, "-I"),
            Style::Msvc => ("/std:c++20", MSVC_FLAGS, "/I"),
        };
        if standard {
            line.arg(standard_flag);
        }
        for flag in &flags {
            line.arg(flag);
        }
        if let Style::Msvc = self.style {
            line.arg(if self.static_crt { "/MT" } else { "/MD" });
        }
        line.joined(include, engine);
        for flag in &self.flags {
            line.arg(&flag.text);
        }
        line
    }

    /// The command that compiles `source` into `object`.
    pub fn compile_line(&self, engine: &Path, source: &Path, object: &Path) -> CommandLine {
        let mut line = self.compiler_line(engine, true);
        match self.style {
            Style::Gnu => {
                line.arg("-c");
                line.path(source);
                line.arg("-o");
                line.path(object);
            }
            Style::Msvc => {
                line.arg("/c");
                line.path(source);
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
        line.path(source);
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
                line.path(archive);
            }
            Style::Msvc => {
                line.arg("/NOLOGO");
                line.joined("/OUT:", archive);
            }
        }
        for object in objects {
            line.path(object);
        }
        line
    }

    /// The extension of the compiler's object files.
    pub fn object_extension(&self) -> &'static str {
        match self.style {
            Style::Gnu => "o",
            Style::Msvc => "obj",
        }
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
        if let Style::Msvc = self.style {
            return None;
        }
        for system in &["apple", "freebsd", "openbsd"] {
            if has_part(&self.triple, b'-', system) {
                return Some("c++");
            }
        }
        Some("stdc++")
    }
}
