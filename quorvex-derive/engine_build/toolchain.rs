//! Which compiler, archiver and flags build the engine, chosen from the environment the way
//! Rust's build tooling chooses them, and the command lines they get.

use super::{add_part, ends_with, has_byte, has_part, is_blank, keep, kept, message, push};
use super::{split, starts_with, text, Unit};
use std::ffi::{OsStr, OsString};
use std::mem::ManuallyDrop;
use std::path::Path;
use std::process::Command;

// The flags every compile gets, after the C++ standard's and the unit's level. Neither command
// line asks for debug information.
const GNU_FLAGS: [&str; 3] = ["-g0", "-fPIC", "-DNDEBUG"];
const MSVC_FLAGS: [&str; 3] = ["/nologo", "/EHsc", "/DNDEBUG"];

/// How much a unit is optimised, as each family of compilers spells it; each unit has its own.
pub struct Level {
    pub gnu: &'static str,
    pub msvc: &'static str,
}

/// The level of the sources that run most of a derive (plan.rs's `HOT`): the wire, quotes,
/// tokens, texts and the parse stream run 80-90% of its instructions.
///
/// -O1 rather than -O2: most of -O2's extra compile time goes to inlining and code generation
/// that the engine's short runs do not repay.
pub const O1: Level = Level {
    gnu: "-O1",
    msvc: "/O1",
};

/// The level of every other source: the parsers, the model, the checks, the generators, the
/// printer and the literals, which run 10-20% of a derive and cost most of the compile. Measured
/// (g++ 12 with the flags below; callgrind, engine_bench toggled on `quorvex_derive_error`):
/// compiled as one unit at -O1 and four at -Og, the engine compiles in 5.68G instructions
/// against 6.49G with all five units at -O1 (9.65G before any of this), and a derive of the
/// benchmark's small struct, enums of 6 and of 200 variants and struct of 20 fields costs 1.02,
/// 1.02, 1.04 and 1.08 times its instructions before, against 0.94-0.95 at -O1. At -O0 those
/// sources cost as much to compile as at -Og (2.4 times the code) and a derive 1.3-2.1 times
/// its instructions, 1.2-1.6 with the containers', texts' and tokens' accessors forced inline
/// (`always_inline`); clang's -O0 compiles them in 0.48 of its -O1 but runs a derive at 1.3-2.0
/// times (1.3-1.7 forced inline). MSVC has no level between /Od and /O1.
pub const OG: Level = Level {
    gnu: "-Og",
    msvc: "/O1",
};

/// Which compiler a GNU-style command line drives, as its preprocessor tells (`FAMILY_PROBE`):
/// the flags below are each for one of them.
pub enum Family {
    /// g++, of this major version.
    Gcc(u32),
    Clang,
    /// MSVC, or a compiler that is neither.
    Other,
}

/// Preprocessed (`-E -P`), it names the family: clang defines `__GNUC__` too, and so do the
/// compilers of Intel and NVIDIA, which take no g++ pass flags.
pub const FAMILY_PROBE: &str = "#if defined(__clang__)
quorvex_family_clang
#elif defined(__GNUC__) && !defined(__INTEL_COMPILER) && !defined(__NVCOMPILER)
quorvex_family_gcc __GNUC__
#endif
";

/// The family that the preprocessed `FAMILY_PROBE` names.
pub fn family_of(preprocessed: &[u8]) -> Family {
    const GCC: &[u8] = b"quorvex_family_gcc ";
    const CLANG: &[u8] = b"quorvex_family_clang";
    let mut rest = preprocessed;
    while let [_, tail @ ..] = rest {
        if rest.starts_with(CLANG) {
            return Family::Clang;
        }
        if rest.starts_with(GCC) {
            let mut major: u32 = 0;
            each!(byte in &rest[GCC.len()..], {
                if !matches!(byte, b'0'..=b'9') {
                    break;
                }
                major = major.saturating_mul(10).saturating_add((byte - b'0') as u32);
            });
            return Family::Gcc(major);
        }
        rest = tail;
    }
    Family::Other
}

/// Both families: the engine's functions are called only from inside the library that links it
/// (the proc macro, the viewer), so none need be exported, and calls between them need not go
/// through the procedure linkage table. A derive runs 1.3% fewer instructions; the compile is
/// the same.
const VISIBILITY_FLAGS: [&str; 2] = ["-fvisibility=hidden", "-fvisibility-inlines-hidden"];

/// g++'s passes that cost much of the compile and buy this code little or nothing, each with the
/// first major version that takes it off (-fno-ipa-modref: GCC 11; the others GCC 4.6 and
/// earlier). Each pays on its own: what it saves of the engine's compile at -O1, alone (g++ 12,
/// callgrind, the eight units the engine had at 8.72G; the last four on top of the first twelve
/// and the visibility flags, at 7.17G), and what it does to a derive's instructions:
/// -fno-tree-pta 397M, -fno-dse 177M, -fno-forward-propagate 154M, -fno-tree-loop-optimize 149M
/// (a derive 0.4% fewer), -fno-if-conversion 127M (0.5% fewer), -fno-tree-bit-ccp 109M,
/// -fno-tree-dse 102M (0.5% more), -fno-tree-fre 100M (0.3% fewer), -fno-cprop-registers 84M,
/// -fno-ipa-modref 62M, -fno-tree-sink 50M (0.5% fewer), -fno-tree-copy-prop 32M; -fno-tree-ccp
/// 173M, -fno-if-conversion2 31M (0.2% fewer), -fno-tree-reassoc 23M, -fno-tree-loop-im 18M (0.2%
/// fewer). Together 8.72G to 6.92G, a derive 1-2% fewer. Measured and left out: -fno-tree-ch
/// (128M, a derive 0.6% more), -fno-tree-dominator-opts (180M, 3-7% more), -fno-move-loop-
/// invariants (99M, 1-2% more), -fno-guess-branch-probability (62M, 1-3% more), -fno-reorder-
/// blocks (42M, 0.3% more), -fno-thread-jumps (40M, 12-16% more), -fno-ipa-pure-const (29M, 1%
/// more), -fno-compare-elim (23M, 0.5% more), -fno-shrink-wrap (18M, 0.5% more); -fno-tree-sra,
/// -fno-tree-forwprop, -fno-tree-ter, -fno-split-wide-types, -fno-ssa-phiopt, -fno-tree-coalesce-
/// vars, -fno-early-inlining and -fno-inline-functions-called-once, which cost compile time; and
/// 22 more that save less than 12M.
const GCC_PASS_FLAGS: [(&str, u32); 16] = [
    ("-fno-tree-pta", 4),
    ("-fno-tree-fre", 4),
    ("-fno-tree-bit-ccp", 4),
    ("-fno-ipa-modref", 11),
    ("-fno-tree-loop-optimize", 4),
    ("-fno-tree-dse", 4),
    ("-fno-tree-copy-prop", 4),
    ("-fno-tree-sink", 4),
    ("-fno-if-conversion", 4),
    ("-fno-dse", 4),
    ("-fno-cprop-registers", 4),
    ("-fno-forward-propagate", 4),
    ("-fno-tree-ccp", 4),
    ("-fno-if-conversion2", 4),
    ("-fno-tree-loop-im", 4),
    ("-fno-tree-reassoc", 4),
];

/// clang: inline only what is declared inline, as g++ does at -O1. Without it, clang inlines
/// across the sources of a unit, and the more so the more a unit holds: the engine's eight units
/// compile in 7.84G instructions of clang++ 14 against 9.74G (10.67G before any of this), the
/// costliest in 1.29G against 1.63G, and a derive costs 1.07-1.09 times its instructions before,
/// against 0.97-0.99 (with the five units of plan.rs, 7.22G against 9.54G, the costliest 1.64G
/// against 2.71G). clang takes no pass flags of g++'s, and -Og is its -O1.
const CLANG_FLAGS: [&str; 1] = ["-finline-hint-functions"];

/// Reads an environment variable; tests pass a table instead of the process environment.
pub type Lookup<'a> = &'a dyn Fn(&str) -> Option<String>;

/// The variables that may name `tool` for `triple`, most specific first, as Rust's build tooling
/// reads them: `CXX_x86_64-unknown-linux-gnu`, `CXX_x86_64_unknown_linux_gnu`, `HOST_CXX` (or
/// `TARGET_CXX` when cross-compiling a program), `CXX`.
pub fn tool_variables(tool: &str, triple: &str, scope: &str) -> [&'static str; 4] {
    let dashes = kept(&[tool, "_", triple]);
    let underscores = text();
    each!(at, part in split(dashes, b'-'), {
        push(underscores, &[if at > 0 { "_" } else { "" }, part]);
    });
    [
        dashes,
        underscores,
        kept(&[scope, "_", tool]),
        kept(&[tool]),
    ]
}

/// Whether the file name of `word`, without folders and extension, is one of `names` (in lower
/// case), whatever the case of its letters.
fn is_named(word: &str, names: &[&str]) -> bool {
    let bytes = word.as_bytes();
    let mut start = 0;
    let mut end = bytes.len();
    each!(at, byte in bytes, {
        if *byte == b'/' || *byte == b'\\' {
            start = at + 1;
            end = bytes.len();
        } else if *byte == b'.' && at > start {
            end = at;
        }
    });
    let stem = &bytes[start..end];
    each!(name in names, {
        let name = name.as_bytes();
        let mut same = name.len() == stem.len();
        let mut at = 0;
        while same && at < name.len() {
            // The names are in lower case: so is an upper-case letter with 0x20 added.
            let byte = stem[at];
            same = byte == name[at] || (matches!(byte, b'A'..=b'Z') && byte + 0x20 == name[at]);
            at += 1;
        }
        if same {
            return true;
        }
    });
    false
}

/// A program with the arguments its setting gave it, and where the setting came from.
pub struct Tool {
    /// The program, then its arguments: `ccache`, `g++`.
    pub words: &'static [&'static str],
    /// The variable that named it, or `None` for the default.
    pub origin: Option<&'static str>,
}

impl Tool {
    /// `value` as a program and arguments: a path to an existing file is the program as it is
    /// (it may hold spaces); otherwise the words are a program and its arguments, as in
    /// `ccache g++` or `env LC_ALL=C g++`.
    pub fn parse(value: &str, origin: Option<&'static str>) -> Tool {
        let value = kept(&[value]);
        // No setting holds a NUL byte: split at one, the value is one word.
        let separator = if Path::new(value).is_file() { 0 } else { b' ' };
        Tool {
            words: split(value, separator),
            origin,
        }
    }

    /// Where the compiler's own word is: the first that is not a wrapper (`ccache`, `env`, ...),
    /// an option or a variable assignment.
    fn compiler_word(&self) -> Option<usize> {
        const WRAPPERS: [&str; 6] = ["ccache", "sccache", "distcc", "icecc", "buildcache", "env"];
        each!(at, word in self.words, {
            let option = starts_with(word, "-") || has_byte(word, b'=');
            if !option && !is_named(word, &WRAPPERS) {
                return Some(at);
            }
        });
        None
    }

    /// Whether the compiler's own name, without folders and extension, is one of `names`.
    pub fn compiler_is(&self, names: &[&str]) -> bool {
        match self.compiler_word() {
            Some(at) => is_named(self.words[at], names),
            None => false,
        }
    }

    /// Whether the program that runs first is a wrapper around the compiler.
    pub fn is_wrapped(&self) -> bool {
        !matches!(self.compiler_word(), Some(0))
    }

    /// How a message names it: the setting as written, and where it came from.
    pub fn describe(&self) -> &'static str {
        let text = text();
        each!(at, word in self.words, {
            push(text, &[if at > 0 { " " } else { "`" }, word]);
        });
        let origin = match self.origin {
            Some(variable) => kept(&[" (from ", variable, ")"]),
            None => "",
        };
        push(text, &["`", origin]);
        text
    }

    fn command(&self) -> CommandLine {
        let kept: &'static mut ManuallyDrop<Command> =
            Box::leak(Box::new(ManuallyDrop::new(Command::new(self.words[0]))));
        let command: CommandLine = kept;
        each!(at, word in self.words, {
            if at > 0 {
                command.arg(*word);
            }
        });
        command
    }
}

/// A program and its arguments, built before it runs so that tests can read it. It is never
/// dropped, nor is what runs it (the child process, its log file): the build script ends as
/// soon as they are done with, and their destructors (an environment map, file descriptors with
/// their debug checks) would be compiled here for nothing, 1 300 lines of LLVM code and 76M of
/// rustc's instructions.
pub type CommandLine = &'static mut Command;

/// `prefix`, `path` and `suffix` as one argument, as in `/Foobject.obj`.
fn joined(prefix: &str, path: &Path, suffix: &str) -> &'static OsStr {
    let arg = Box::leak(Box::new(OsString::new()));
    arg.push(OsStr::new(prefix));
    arg.push(path.as_os_str());
    arg.push(OsStr::new(suffix));
    arg
}

/// The two families of command lines.
pub enum Style {
    /// g++, clang++ and the compilers that take their options; `ar`.
    Gnu,
    /// MSVC's `cl` and `clang-cl`; `lib.exe`.
    Msvc,
}

/// Why a proc macro cannot use link-time optimisation, a sanitizer or coverage and profiling
/// instrumentation: the first leaves intermediate code instead of machine code in the archive,
/// the others call a runtime that the compiler's process does not have. Either way the proc
/// macro would fail to load, with an error that hides the cause.
pub const IN_PROC_MACRO: &str = "it is a static library inside a proc macro that the Rust \
    compiler loads, where link-time optimisation and the runtimes of sanitizers, coverage and \
    profiling cannot take part";
/// Why the engine needs exceptions: it does not compile without them.
pub const NEEDS_EXCEPTIONS: &str = "the engine catches every exception at the boundary its Rust \
    caller crosses, so that none can reach Rust code";

/// The flags a proc macro cannot use: one that ends in `=` with any value after it, the others
/// alone or with `=` and a value. With g++ 12 and clang++ 14, each of `--coverage`,
/// `-fprofile-arcs`, `-fprofile-generate` (g++), `-fsanitize-coverage=trace-pc` and clang's
/// `-fsanitize-coverage=trace-pc-guard` leaves the engine's objects calling `__gcov_*`,
/// `llvm_gcda_*` or `__sanitizer_cov_*`, which nothing in the proc macro defines. clang's
/// `-fprofile-generate`, `-fprofile-instr-generate` and `-fcs-profile-generate` leave no such
/// call, but without their runtime the counters are never written; `-ftest-coverage` and
/// `-fcoverage-mapping` only describe the others' counters, and clang refuses the latter alone.
const IN_PROC_MACRO_FLAGS: [&str; 14] = [
    "-flto",
    "/GL",
    "-GL",
    "-fsanitize=",
    "/fsanitize=",
    "-fsanitize-coverage=",
    "/fsanitize-coverage=",
    "--coverage",
    "-fprofile-arcs",
    "-ftest-coverage",
    "-fprofile-generate",
    "-fprofile-instr-generate",
    "-fcs-profile-generate",
    "-fcoverage-mapping",
];

/// Why a user's compiler flag is left out of the engine's command lines, if it is.
pub fn unusable(flag: &str) -> Option<&'static str> {
    each!(known in &IN_PROC_MACRO_FLAGS, {
        if !starts_with(flag, known) {
            continue;
        }
        let after = &flag.as_bytes()[known.len()..];
        if ends_with(known, "=") || after.is_empty() || after[0] == b'=' {
            return Some(IN_PROC_MACRO);
        }
    });
    if flag == "-fno-exceptions" {
        return Some(NEEDS_EXCEPTIONS);
    }
    None
}

/// Whether `flag` chooses the C++ standard, which the engine's own choice must not override.
fn is_standard(flag: &str) -> bool {
    starts_with(flag, "-std=") || starts_with(flag, "/std:")
}

/// A user's compiler flag, and the variable it came from.
pub struct Flag {
    pub text: &'static str,
    pub origin: &'static str,
}

/// The compiler, archiver and flags for one library, read from the environment once. What they
/// are made of is kept to the end of the build script (`keep`).
pub struct Toolchain {
    /// The platform the library's code runs on.
    pub triple: &'static str,
    /// `HOST` or `TARGET`: the scope of the variables that name the tools.
    pub scope: &'static str,
    pub style: Style,
    pub compiler: Tool,
    pub archiver: Tool,
    /// The user's compiler flags, after the engine's own, without the unusable ones: those of
    /// `CXXFLAGS`, and a standard or unusable flag given with the compiler in `CXX`, so that a
    /// flag means the same wherever it is set.
    pub flags: &'static [Flag],
    pub dropped: &'static [Flag],
    /// MSVC: the static C runtime, as `+crt-static` asks of Rust code.
    pub static_crt: bool,
    /// Which compiler a GNU-style command line drives: `Other` until the build asks it
    /// (`Toolchain::ask_family`).
    pub family: Family,
    /// Every variable consulted, for cargo to rerun the build when one changes.
    pub variables: &'static [&'static str],
}

/// What the settings read so far make: the variables consulted and the user's flags. Kept to
/// the end of the build script, with the toolchain made of it.
struct Settings {
    variables: ManuallyDrop<Vec<&'static str>>,
    flags: ManuallyDrop<Vec<Flag>>,
    dropped: ManuallyDrop<Vec<Flag>>,
}

impl Settings {
    /// The first of `tool`'s variables that is set and not blank, with its value, or `default`
    /// and no variable; all of them are noted for cargo's reruns.
    fn setting(
        &mut self,
        tool: &str,
        default: &'static str,
        platform: (&str, &str),
        lookup: Lookup,
    ) -> (&'static str, Option<&'static str>) {
        let mut found = (default, None);
        each!(name in &tool_variables(tool, platform.0, platform.1), {
            self.variables.push(*name);
            if matches!(found.1, Some(_)) {
                continue;
            }
            let value = match lookup(name) {
                Some(value) => keep(value),
                None => continue,
            };
            if !is_blank(value) {
                found = (value, Some(*name));
            }
        });
        found
    }

    /// The compiler with the flags of its setting that `CXXFLAGS` would treat apart (a
    /// standard, an unusable flag) moved to where `CXXFLAGS`' go.
    fn take_compiler_flags(&mut self, compiler: Tool) -> Tool {
        let Some(at) = compiler.compiler_word() else {
            return compiler;
        };
        let origin = match compiler.origin {
            Some(origin) => origin,
            None => "",
        };
        let mut kept_words = ManuallyDrop::new(Vec::new());
        let words: &mut Vec<&str> = &mut kept_words;
        each!(index, word in compiler.words, {
            if index > at && (is_standard(word) || matches!(unusable(word), Some(_))) {
                self.add_flag(word, origin);
            } else {
                words.push(*word);
            }
        });
        Tool {
            words: ManuallyDrop::into_inner(kept_words).leak(),
            origin: compiler.origin,
        }
    }

    fn add_flag(&mut self, text: &'static str, origin: &'static str) {
        let flag = Flag { text, origin };
        match unusable(text) {
            Some(_) => self.dropped.push(flag),
            None => self.flags.push(flag),
        }
    }
}

impl Toolchain {
    /// The toolchain for code that runs on the platform `runs_on` names (`HOST` or `TARGET`).
    pub fn from_env(runs_on: &str, lookup: Lookup) -> Result<Toolchain, String> {
        let host = match lookup("HOST") {
            Some(host) => keep(host),
            None => return Err(message(&["HOST is not set"])),
        };
        let triple = match lookup(runs_on) {
            Some(triple) => keep(triple),
            None => return Err(message(&[runs_on, " is not set"])),
        };
        let scope = if triple == host { "HOST" } else { "TARGET" };
        let msvc_host = ends_with(triple, "-msvc");
        let platform = (triple, scope);
        let mut settings = Settings {
            variables: ManuallyDrop::new(Vec::new()),
            flags: ManuallyDrop::new(Vec::new()),
            dropped: ManuallyDrop::new(Vec::new()),
        };
        let default = if msvc_host { "cl" } else { "c++" };
        let (value, origin) = settings.setting("CXX", default, platform, lookup);
        let compiler = settings.take_compiler_flags(Tool::parse(value, origin));
        let msvc = msvc_host || compiler.compiler_is(&["cl", "clang-cl"]);
        let default = if msvc { "lib.exe" } else { "ar" };
        let (value, origin) = settings.setting("AR", default, platform, lookup);
        let archiver = Tool::parse(value, origin);
        let (value, origin) = settings.setting("CXXFLAGS", "", platform, lookup);
        let origin = match origin {
            Some(origin) => origin,
            None => "",
        };
        each!(flag in split(value, b' '), {
            settings.add_flag(flag, origin);
        });
        let static_crt = match lookup("CARGO_CFG_TARGET_FEATURE") {
            Some(features) => has_part(keep(features), b',', "crt-static"),
            None => false,
        };
        Ok(Toolchain {
            triple,
            scope,
            style: if msvc { Style::Msvc } else { Style::Gnu },
            compiler,
            archiver,
            flags: ManuallyDrop::into_inner(settings.flags).leak(),
            dropped: ManuallyDrop::into_inner(settings.dropped).leak(),
            static_crt,
            family: Family::Other,
            variables: ManuallyDrop::into_inner(settings.variables).leak(),
        })
    }

    /// The user's flag that chooses the C++ standard, if any.
    pub fn standard_flag(&self) -> Option<&Flag> {
        let mut found = None;
        each!(flag in self.flags, {
            if is_standard(flag.text) {
                found = Some(flag);
            }
        });
        found
    }

    /// How a message says where to choose another `tool`.
    pub fn how_to_choose(&self, tool: &str) -> &'static str {
        let [dashes, _, scoped, plain] = tool_variables(tool, self.triple, self.scope);
        kept(&["choose another with ", plain, ", ", scoped, " or ", dashes])
    }

    /// One warning for every flag left out, each group with its reason and where it came from.
    pub fn dropped_warning(&self, warning: &mut String) {
        let mut opening = "quorvex's engine is built without ";
        each!(reason in &[IN_PROC_MACRO, NEEDS_EXCEPTIONS], {
            let group = text();
            let origins = text();
            each!(flag in self.dropped, {
                if !matches!(unusable(flag.text), Some(why) if why == *reason) {
                    continue;
                }
                add_part(group, " ", flag.text);
                if !has_part(origins, b' ', flag.origin) {
                    add_part(origins, " and ", flag.origin);
                }
            });
            if !group.is_empty() {
                push(warning, &[opening, group, " from ", origins, ": ", reason]);
                opening = "; and without ";
            }
        });
    }

    /// The compiler with the flags every compile gets: the standard's if `standard`, then
    /// `level`'s if any, the engine's own, the include folder and the user's.
    fn compiler_line(&self, engine: &Path, standard: bool, level: Option<&Level>) -> CommandLine {
        let line = self.compiler.command();
        let gnu = matches!(self.style, Style::Gnu);
        if standard {
            line.arg(if gnu { "-std=c++20" } else { "/std:c++20" });
        }
        if let Some(level) = level {
            line.arg(if gnu { level.gnu } else { level.msvc });
        }
        each!(flag in if gnu { &GNU_FLAGS } else { &MSVC_FLAGS }, {
            line.arg(*flag);
        });
        if matches!(level, Some(_)) {
            self.family_flags(line);
        }
        if !gnu {
            line.arg(if self.static_crt { "/MT" } else { "/MD" });
        }
        line.arg(joined(if gnu { "-I" } else { "/I" }, engine, ""));
        each!(flag in self.flags, {
            line.arg(flag.text);
        });
        line
    }

    /// The flags of the compiler's family, before the user's, so that a user's flag still wins.
    fn family_flags(&self, line: &mut Command) {
        let clang = match self.family {
            Family::Gcc(major) => {
                each!(flag in &GCC_PASS_FLAGS, {
                    if major >= flag.1 {
                        line.arg(flag.0);
                    }
                });
                false
            }
            Family::Clang => true,
            Family::Other => return,
        };
        each!(flag in &VISIBILITY_FLAGS, {
            line.arg(*flag);
        });
        if clang {
            each!(flag in &CLANG_FLAGS, {
                line.arg(*flag);
            });
        }
    }

    /// The command that preprocesses `probe` (`FAMILY_PROBE`) into `output`.
    pub fn family_line(&self, engine: &Path, probe: &Path, output: &Path) -> CommandLine {
        let line = self.compiler_line(engine, false, None);
        line.arg("-E").arg("-P").arg(joined("", probe, ""));
        line.arg("-o").arg(joined("", output, ""));
        line
    }

    /// The command that compiles `unit` into `object`. The unit is its last source, with the
    /// others included before it by the compiler (`-include`, MSVC's `/FI`), each named as the
    /// engine's own includes are: so no file is written for it, and the compiler sees the same
    /// text and arguments, but for the object's path, wherever the target directory is, which a
    /// compiler cache needs to find its copy. Its line markers and messages name the sources
    /// relative to the package.
    pub fn compile_line(&self, engine: &Path, unit: &Unit, object: &Path) -> CommandLine {
        let line = self.compiler_line(engine, true, Some(&unit.level));
        let gnu = matches!(self.style, Style::Gnu);
        let last = unit.sources.len() - 1;
        each!(source in &unit.sources[..last], {
            if gnu {
                line.arg("-include").arg(*source);
            } else {
                line.arg(kept(&["/FI", source]));
            }
        });
        line.arg(if gnu { "-c" } else { "/c" });
        line.arg(joined("", engine, kept(&["/", unit.sources[last]])));
        if gnu {
            line.arg("-o").arg(joined("", object, ""));
        } else {
            line.arg(joined("/Fo", object, ""));
        }
        line
    }

    /// The command that only checks `source`, with or without the C++ standard's flag.
    pub fn probe_line(&self, engine: &Path, source: &Path, standard: bool) -> CommandLine {
        let line = self.compiler_line(engine, standard, None);
        let gnu = matches!(self.style, Style::Gnu);
        line.arg(if gnu { "-fsyntax-only" } else { "/Zs" });
        line.arg(joined("", source, ""));
        line
    }

    /// The command that prints the compiler's version (`cl` does it when given nothing).
    pub fn version_line(&self) -> CommandLine {
        let line = self.compiler.command();
        if !self.compiler.compiler_is(&["cl"]) {
            line.arg("--version");
        }
        line
    }

    /// The command that archives the objects of `units` in `out_dir` into `archive`, which
    /// must not exist yet.
    pub fn archive_line(&self, archive: &Path, out_dir: &Path, units: &[Unit]) -> CommandLine {
        let line = self.archiver.command();
        if let Style::Gnu = self.style {
            line.arg("crs").arg(joined("", archive, ""));
        } else {
            line.arg("/NOLOGO").arg(joined("/OUT:", archive, ""));
        }
        each!(unit in units, {
            line.arg(joined("", self.object(out_dir, unit), ""));
        });
        line
    }

    /// Where the object of `unit` goes.
    pub fn object(&self, out_dir: &Path, unit: &Unit) -> &'static Path {
        let extension = match self.style {
            Style::Gnu => ".o",
            Style::Msvc => ".obj",
        };
        super::in_folder(out_dir, &[unit.name, extension])
    }

    /// The file name under which the linker finds the static library `library`.
    pub fn library_file(&self, library: &str) -> &'static str {
        match self.style {
            Style::Gnu => kept(&["lib", library, ".a"]),
            Style::Msvc => kept(&[library, ".lib"]),
        }
    }

    /// The C++ runtime to link. MSVC's objects name theirs in the object files themselves.
    pub fn runtime_library(&self) -> Option<&'static str> {
        if let Style::Msvc = self.style {
            return None;
        }
        each!(system in &["apple", "freebsd", "openbsd"], {
            if has_part(self.triple, b'-', system) {
                return Some("c++");
            }
        });
        Some("stdc++")
    }
}
