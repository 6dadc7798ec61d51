//! The build script running its tools, with small shell scripts standing in for the compiler and
//! the archiver: how it runs them, stops them and reports each way they fail, in the whole
//! message a user reads. The real compilers are a stage of scripts/test.sh.
#![cfg(unix)]

use quorvex_build_script::engine_build::toolchain::{tool_variables, Family, O1};
use quorvex_build_script::engine_build::Unit;
use std::fs;
use std::os::unix::fs::PermissionsExt;
use std::path::Path;
use std::process::Command;
use std::sync::{Mutex, MutexGuard};

mod common;
use common::{scratch, toolchain, LINUX};

/// Held by each test for its whole run. A program being written cannot be started (the system
/// says its text file is busy) while any process still holds it open, as a child forked by
/// another test's thread does for a moment: the tests write their programs and run them one
/// test at a time.
fn one_at_a_time() -> MutexGuard<'static, ()> {
    static TOOLS: Mutex<()> = Mutex::new(());
    TOOLS
        .lock()
        .unwrap_or_else(|poisoned| poisoned.into_inner())
}

/// Writes the shell script `body` as the program `name` in `dir`.
fn program(dir: &Path, name: &str, body: &str) -> String {
    let path = dir.join(name);
    fs::write(&path, format!("#!/bin/sh\n{body}\n")).unwrap();
    fs::set_permissions(&path, fs::Permissions::from_mode(0o755)).unwrap();
    path.to_str().unwrap().to_string()
}

/// A compiler that "compiles" a unit by copying its text into the object: the archive then shows
/// what each unit held (each of the units here has one source).
const COPYING_CXX: &str = r#"while [ $# -gt 0 ]; do
  case $1 in -c) source=$2; shift ;; -o) object=$2; shift ;; esac
  shift
done
cat "$source" >"$object""#;
/// An archiver that joins the objects: `ar crs ARCHIVE OBJECT...`.
const JOINING_AR: &str = r#"shift; archive=$1; shift; cat "$@" >"$archive""#;

/// A compiler older than C++20: it refuses -std=c++20 as g++ 9 does, and compiles anything else.
const OLD_CXX: &str = r#"for arg; do
  case $arg in
    --version) echo "g++ (GCC) 9.5.0"; echo "Copyright (C) 2019"; exit 0 ;;
    -std=c++20) echo "g++: error: unrecognized command-line option '-std=c++20'" >&2; exit 1 ;;
  esac
done"#;
/// A compiler that knows C++20, in the standard its last -std= asks for (C++17 by default): it
/// refuses C++20's keywords in any other.
const STANDARD_CXX: &str = r#"standard=-std=c++17
for arg; do
  case $arg in
    --version) echo "clang version 14.0.6"; exit 0 ;;
    -std=*) standard=$arg ;;
    *.cpp) source=$arg ;;
  esac
done
if [ "$standard" != -std=c++20 ] && grep -q -E 'consteval|concept' "$source"; then
  echo "$source:1:1: error: unknown type name 'consteval'" >&2
  exit 1
fi"#;

/// The build, as cargo runs the build script: the sources of `dirs` under `engine`, into
/// `out_dir`, with the tools `vars` set and no other tool variable of the environment. Whether it
/// succeeded, what it printed (cargo's directives) and its message.
fn build(
    engine: &Path,
    dirs: &[&str],
    out_dir: &Path,
    vars: &[(&str, &str)],
) -> (bool, String, String) {
    let mut command = Command::new(env!("CARGO_BIN_EXE_build-engine"));
    command.arg(engine).args(dirs);
    for tool in ["CXX", "CXXFLAGS", "AR"] {
        for name in tool_variables(tool, LINUX, "HOST") {
            command.env_remove(name);
        }
    }
    command
        .env("OUT_DIR", out_dir)
        .env("HOST", LINUX)
        .env("TARGET", LINUX)
        .env("NUM_JOBS", "2");
    for (name, value) in vars {
        command.env(name, value);
    }
    let output = command.output().expect("the build-engine program runs");
    let printed = String::from_utf8(output.stdout).unwrap();
    let message = String::from_utf8(output.stderr).unwrap();
    (output.status.success(), printed, message)
}

/// The unit `name` of the one source `name.cpp`.
fn unit(name: &'static str) -> Unit {
    let source = format!("{name}.cpp").leak();
    Unit {
        name,
        level: O1,
        sources: vec![&*source].leak(),
    }
}

/// What the toolchain of `vars` (beside a Linux host's) says when it compiles the unit `unit0`
/// of `dir/unit0.cpp` alone into `dir`.
fn compile_unit(dir: &Path, vars: &[(&str, &str)]) -> Result<(), String> {
    let mut all = vec![("HOST", LINUX), ("TARGET", LINUX)];
    all.extend_from_slice(vars);
    toolchain("HOST", &all).compile_all(dir, &[unit("unit0")], 1, dir)
}

/// What the archiver `ar` says when it archives one object into `archive`.
fn archive_one(ar: &str, archive: &Path) -> Result<(), String> {
    let vars = [("HOST", LINUX), ("TARGET", LINUX), ("AR", ar)];
    let out_dir = archive.parent().unwrap();
    toolchain("HOST", &vars).archive(archive, out_dir, &[unit("u")], &[])
}

#[test]
fn a_reused_out_dir_compiles_the_sources_of_this_build() {
    let _one_at_a_time = one_at_a_time();
    let dir = scratch("reused-out-dir");
    let engine = dir.join("engine");
    let out_dir = dir.join("out");
    fs::create_dir_all(engine.join("src")).unwrap();
    fs::create_dir_all(&out_dir).unwrap();
    // Sources of one size: each is a unit of its own.
    let text = |name: &str| format!("// one line of {name}.cpp\n").repeat(40);
    for name in ["a", "b"] {
        fs::write(engine.join(format!("src/{name}.cpp")), text(name)).unwrap();
    }
    let cxx = program(&dir, "c++", COPYING_CXX);
    let ar = program(&dir, "ar", JOINING_AR);
    let vars = [("CXX", cxx.as_str()), ("AR", ar.as_str())];
    let archive = out_dir.join("libquorvex_engine.a");
    let compiled = || fs::read_to_string(&archive).unwrap();

    // The joined "objects" are no archive: the build fails, and says why in one message.
    let (succeeded, printed, message) = build(&engine, &["src"], &out_dir, &vars);
    assert!(!succeeded);
    assert_eq!(printed, "", "no directive after a failed build");
    assert_eq!(
        message,
        format!(
            "{} has no symbol index, so the Rust code calling the engine would fail to link or \
             load; it was compiled by `{cxx}` (from CXX)\n",
            archive.display()
        )
    );
    assert_eq!(compiled(), text("a") + &text("b"));

    // The sources change and the same OUT_DIR is built again: its units are this build's.
    fs::remove_file(engine.join("src/b.cpp")).unwrap();
    fs::write(engine.join("src/c.cpp"), text("c")).unwrap();
    build(&engine, &["src"], &out_dir, &vars);
    assert_eq!(compiled(), text("a") + &text("c"));
    fs::remove_dir_all(&dir).unwrap();
}

/// A compiler whose preprocessor answers the family probe with `answer`, or fails without one,
/// and that "compiles" a unit by writing its arguments into the object.
fn answering_cxx(dir: &Path, answer: Option<&str>) -> String {
    let preprocess = match answer {
        Some(text) => format!("printf '{text}' >\"$out\""),
        None => "echo 'cc1plus: fatal error' >&2; exit 1".to_string(),
    };
    let body = format!(
        r#"for arg; do [ "$previous" = -o ] && out=$arg; previous=$arg; done
case " $* " in
  *" -E "*) {preprocess} ;;
  *) echo "$*" >"$out" ;;
esac"#
    );
    program(dir, "c++", &body)
}

/// Whether `a` and `b` are the same family (the build script's type derives nothing it does not
/// use itself, as each derive is compiled in every clean build).
fn same_family(a: &Family, b: &Family) -> bool {
    match (a, b) {
        (Family::Gcc(a), Family::Gcc(b)) => a == b,
        (Family::Clang, Family::Clang) | (Family::Other, Family::Other) => true,
        _ => false,
    }
}

#[test]
fn each_compiler_family_gets_its_own_flags() {
    let _one_at_a_time = one_at_a_time();
    let gcc = ["-fno-tree-pta", "-fno-tree-reassoc"];
    let gcc_11 = "-fno-ipa-modref";
    let clang = "-finline-hint-functions";
    let both = ["-fvisibility=hidden", "-fvisibility-inlines-hidden"];
    let all = [gcc[0], gcc[1], gcc_11, clang, both[0], both[1]];
    // (what the preprocessor answers, the family, flags the unit gets, flags it does not get)
    let cases: [(Option<&str>, Family, Vec<&str>, Vec<&str>); 6] = [
        (
            Some("# 1 \"family.cpp\"\n\nquorvex_family_gcc 12\n"),
            Family::Gcc(12),
            [&gcc[..], &both, &[gcc_11]].concat(),
            vec![clang],
        ),
        (
            Some("quorvex_family_gcc 10\n"),
            Family::Gcc(10),
            [&gcc[..], &both].concat(),
            vec![gcc_11, clang],
        ),
        (
            Some("quorvex_family_gcc 13\n"),
            Family::Gcc(13),
            [&gcc[..], &[gcc_11]].concat(),
            vec![clang],
        ),
        (
            Some("quorvex_family_clang\n"),
            Family::Clang,
            [&both[..], &[clang]].concat(),
            [&gcc[..], &[gcc_11]].concat(),
        ),
        (Some("\n"), Family::Other, vec![], all.to_vec()),
        (None, Family::Other, vec![], all.to_vec()),
    ];
    for (answer, family, given, withheld) in cases {
        let dir = scratch("family");
        let cxx = answering_cxx(&dir, answer);
        let vars = [("HOST", LINUX), ("TARGET", LINUX), ("CXX", cxx.as_str())];
        let mut chosen = toolchain("HOST", &vars);
        chosen.ask_family(&dir, &dir);
        assert!(same_family(&chosen.family, &family), "{answer:?}");
        chosen.compile_all(&dir, &[unit("unit0")], 1, &dir).unwrap();
        let args = fs::read_to_string(dir.join("unit0.o")).unwrap();
        let args: Vec<&str> = args.split_whitespace().collect();
        for flag in given {
            assert!(
                args.contains(&flag),
                "{answer:?}: {flag} missing from {args:?}"
            );
        }
        for flag in withheld {
            assert!(!args.contains(&flag), "{answer:?}: {flag} in {args:?}");
        }
        fs::remove_dir_all(&dir).unwrap();
    }
}

/// Whether the process `pid` is still running (a child that was stopped and not yet waited for
/// is not).
#[cfg(target_os = "linux")]
fn is_running(pid: &str) -> bool {
    let Ok(stat) = fs::read_to_string(format!("/proc/{pid}/stat")) else {
        return false;
    };
    let state = stat.rsplit(") ").next().unwrap_or("");
    !state.starts_with('Z')
}

/// A compiler that notes in `started` each unit it starts on (its process id, in a file that
/// appears whole), and fails on unit0 at once, or, if `overlapping`, once unit1 has started too, while unit1 and the others then run on until
/// they are stopped. Otherwise the other units compile at once.
fn compiler_failing_on_unit0(dir: &Path, started: &Path, overlapping: bool) -> String {
    let started = started.display();
    let (wait, compile) = match overlapping {
        true => (format!(r#"[ ! -e "{started}/unit1" ]"#), "exec sleep 30"),
        false => ("false".to_string(), r#"touch "$object""#),
    };
    let body = format!(
        r#"while [ $# -gt 0 ]; do
  case $1 in
    -fsyntax-only) exit 0 ;;
    -c) unit=$(basename "$2" .cpp) ;;
    -o) object=$2 ;;
  esac
  shift
done
echo $$ >"{started}/.$unit" && mv "{started}/.$unit" "{started}/$unit"
if [ "$unit" = unit0 ]; then
  tries=0
  while {wait} && [ $tries -lt 1000 ]; do sleep 0.01; tries=$((tries + 1)); done
  echo "unit0.cpp:1:1: error: expected declaration" >&2
  exit 1
fi
{compile}"#
    );
    program(dir, "c++", &body)
}

#[cfg(target_os = "linux")]
#[test]
fn a_failed_unit_stops_the_other_compilers() {
    let _one_at_a_time = one_at_a_time();
    // (compilers at a time, whether unit1 runs while unit0 fails)
    for (jobs, overlapping) in [(2, true), (1, false)] {
        let dir = scratch(&format!("failed-unit-{jobs}"));
        let started = dir.join("started");
        fs::create_dir_all(&started).unwrap();
        let cxx = compiler_failing_on_unit0(&dir, &started, overlapping);
        let chosen = toolchain(
            "HOST",
            &[("HOST", LINUX), ("TARGET", LINUX), ("CXX", cxx.as_str())],
        );
        let units = [unit("unit0"), unit("unit1"), unit("unit2")];
        let error = chosen.compile_all(&dir, &units, jobs, &dir).unwrap_err();
        assert_eq!(
            error,
            format!(
                "the C++ compiler `{cxx}` (from CXX) failed on unit0.cpp; its first lines (all of \
                 them are in {}):\nunit0.cpp:1:1: error: expected declaration",
                dir.join("unit0.log").display()
            ),
            "{jobs} at a time"
        );
        if overlapping {
            let pid = fs::read_to_string(started.join("unit1")).unwrap();
            assert!(!is_running(pid.trim()), "unit1's compiler is still running");
        }
        // The units after the ones running when unit0 failed are not started.
        let first_unstarted = if overlapping { 2 } else { 1 };
        for unit in first_unstarted..3 {
            let was_started = started.join(format!("unit{unit}")).exists();
            assert!(!was_started, "unit{unit} started after unit0 failed");
        }
        fs::remove_dir_all(&dir).unwrap();
    }
}

#[test]
fn a_tool_that_cannot_be_found_is_told_from_one_that_cannot_run() {
    let _one_at_a_time = one_at_a_time();
    let dir = scratch("cannot-start");
    let not_executable = dir.join("not-executable");
    fs::write(&not_executable, "#!/bin/sh\n").unwrap();
    let not_executable = not_executable.to_str().unwrap();
    let choose_cxx = "choose another with CXX, HOST_CXX or CXX_x86_64-unknown-linux-gnu";
    let choose_ar = "choose another with AR, HOST_AR or AR_x86_64-unknown-linux-gnu";
    // (CXX, the message)
    let compilers = [
        (
            "/nonexistent/c++",
            format!("cannot find the C++ compiler `/nonexistent/c++` (from CXX)\n  {choose_cxx}"),
        ),
        (
            not_executable,
            format!(
                "cannot run the C++ compiler `{not_executable}` (from CXX): Permission denied \
                 (os error 13)\n  {choose_cxx}"
            ),
        ),
        (
            "/nonexistent/ccache g++",
            "cannot find the program `/nonexistent/ccache`, which wraps the C++ compiler in \
             `/nonexistent/ccache g++` (from CXX): install it, or leave it out of the setting"
                .to_string(),
        ),
    ];
    for (cxx, expected) in compilers {
        let error = compile_unit(&dir, &[("CXX", cxx)]);
        assert_eq!(error, Err(expected), "{cxx}");
    }
    // (AR, the message)
    let archivers = [
        (
            "/nonexistent/ar",
            format!("cannot find the archiver `/nonexistent/ar` (from AR)\n  {choose_ar}"),
        ),
        (
            not_executable,
            format!(
                "cannot run the archiver `{not_executable}` (from AR): Permission denied (os \
                 error 13)\n  {choose_ar}"
            ),
        ),
    ];
    for (ar, expected) in archivers {
        let error = archive_one(ar, &dir.join("lib.a"));
        assert_eq!(error, Err(expected), "{ar}");
    }

    // With no C++ compiler installed, the message says how to install one; a default compiler
    // that is found in PATH but cannot run is told apart.
    let engine = dir.join("engine");
    fs::create_dir_all(engine.join("src")).unwrap();
    fs::write(engine.join("src/a.cpp"), "").unwrap();
    let empty = dir.join("empty");
    fs::create_dir_all(&empty).unwrap();
    let unrunnable = dir.join("unrunnable");
    fs::create_dir_all(&unrunnable).unwrap();
    fs::write(unrunnable.join("c++"), "#!/bin/sh\n").unwrap();
    // (PATH, the message)
    let defaults = [
        (
            empty,
            format!(
                "cannot find the C++ compiler `c++`\n  install one: on Debian or Ubuntu `apt \
                 install g++`, on Fedora `dnf install gcc-c++`, on Arch `pacman -S gcc`, on \
                 Alpine `apk add g++`, on macOS `xcode-select --install`, on Windows Visual \
                 Studio's C++ build tools (then build from its developer prompt), or \
                 {choose_cxx}\n"
            ),
        ),
        (
            unrunnable,
            format!(
                "cannot run the C++ compiler `c++`: Permission denied (os error 13)\n  \
                 {choose_cxx}\n"
            ),
        ),
    ];
    for (folder, expected) in defaults {
        let path = [("PATH", folder.to_str().unwrap())];
        let (succeeded, _, message) = build(&engine, &["src"], &dir, &path);
        assert!(!succeeded);
        assert_eq!(message, expected, "{}", folder.display());
    }
    fs::remove_dir_all(&dir).unwrap();
}

#[test]
fn each_way_a_tool_fails_is_one_whole_message() {
    let _one_at_a_time = one_at_a_time();
    let dir = scratch("failures");
    fs::write(dir.join("unit0.cpp"), "consteval int one() { return 1; }\n").unwrap();
    let log = dir.join("unit0.log");
    let old = program(&dir, "old-c++", OLD_CXX);
    let standard = program(&dir, "c++", STANDARD_CXX);
    let mut many_lines = String::new();
    for line in 1..=25 {
        many_lines += &format!("echo 'unit0.cpp:{line}: error: line {line}'; echo ' '; ");
    }
    let failing = program(
        &dir,
        "failing-c++",
        &format!("{{ {many_lines}}} >&2; exit 1"),
    );
    let silent = program(&dir, "silent-c++", "exit 0");
    // As MSVC's cl reports: lines that end in CR LF, on standard output, the last without an end.
    let windows_lines = program(
        &dir,
        "crlf-c++",
        r"printf 'unit0.cpp(1): error C2059: syntax error\r\n\r\nunit0.cpp(2): error C2143'; exit 2",
    );
    let mut first_twenty = String::new();
    for line in 1..=20 {
        first_twenty += &format!("\nunit0.cpp:{line}: error: line {line}");
    }
    let tested = "quorvex is tested with g++ 12 and clang++ 14";
    let choose_cxx = "choose another with CXX, HOST_CXX or CXX_x86_64-unknown-linux-gnu";
    // (CXX, CXXFLAGS, the message)
    let compilers = [
        (
            old.as_str(),
            "",
            format!(
                "quorvex needs a C++20 compiler, and `{old}` (from CXX) does not compile C++20 \
                 with the flags it is given.\n  its version: g++ (GCC) 9.5.0\n  {choose_cxx}; \
                 {tested}"
            ),
        ),
        (
            standard.as_str(),
            "-O2 -std=c++17",
            format!(
                "quorvex needs a C++20 compiler, and `{standard}` (from CXX) does not compile \
                 C++20 with the flags it is given.\n  its version: clang version 14.0.6\n  \
                 remove -std=c++17 from CXXFLAGS; {tested}"
            ),
        ),
        (
            failing.as_str(),
            "",
            format!(
                "the C++ compiler `{failing}` (from CXX) failed on unit0.cpp; its first lines \
                 (all of them are in {}):{first_twenty}",
                log.display()
            ),
        ),
        (
            windows_lines.as_str(),
            "",
            format!(
                "the C++ compiler `{windows_lines}` (from CXX) failed on unit0.cpp; its first \
                 lines (all of them are in {}):\nunit0.cpp(1): error C2059: syntax error\n\
                 unit0.cpp(2): error C2143",
                log.display()
            ),
        ),
        (
            silent.as_str(),
            "",
            format!(
                "the C++ compiler `{silent}` (from CXX) reported success but wrote no {}",
                dir.join("unit0.o").display()
            ),
        ),
    ];
    for (cxx, cxxflags, expected) in compilers {
        let error = compile_unit(&dir, &[("CXX", cxx), ("CXXFLAGS", cxxflags)]);
        assert_eq!(error, Err(expected), "{cxx} {cxxflags}");
    }

    let failing_ar = program(
        &dir,
        "failing-ar",
        "echo; echo 'ar: u.o: file format not recognized'; exit 1",
    );
    let silent_ar = program(&dir, "silent-ar", "exit 0");
    let archive = dir.join("libquorvex_engine.a");
    // (AR, the message)
    let archivers = [
        (
            failing_ar.as_str(),
            format!(
                "the archiver `{failing_ar}` (from AR) failed; its first lines:\nar: u.o: file \
                 format not recognized"
            ),
        ),
        (
            silent_ar.as_str(),
            format!(
                "the archiver `{silent_ar}` (from AR) reported success but wrote no {}",
                archive.display()
            ),
        ),
    ];
    for (ar, expected) in archivers {
        assert_eq!(archive_one(ar, &archive), Err(expected), "{ar}");
    }
    fs::remove_dir_all(&dir).unwrap();
}
