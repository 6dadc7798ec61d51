//! What the engine's build script chooses and runs, for environments this machine does not have:
//! other hosts, cross-compiling, wrappers, MSVC. Nothing here runs a compiler; the real builds
//! are a stage of scripts/test.sh.

use quorvex_build_script::engine_build::archive::check_entry_points;
use quorvex_build_script::engine_build::toolchain::*;
use quorvex_build_script::engine_build::{units, Unit};
use quorvex_build_script::plan::costs::COMPILE_COSTS;
use quorvex_build_script::plan::{self, *};
use quorvex_build_script::{derive_build, expand_build};
use std::fs;
use std::path::{Path, PathBuf};

mod common;
use common::{scratch, toolchain, LINUX};

const ARM: &str = "aarch64-unknown-linux-gnu";
const WINDOWS: &str = "x86_64-pc-windows-msvc";
const MINGW: &str = "x86_64-pc-windows-gnu";

fn texts(flags: &[Flag]) -> Vec<&str> {
    flags.iter().map(|flag| flag.text).collect()
}

fn words(line: &CommandLine) -> Vec<String> {
    let program = std::iter::once(line.get_program());
    let words = program.chain(line.get_args());
    words
        .map(|word| word.to_string_lossy().into_owned())
        .collect()
}

/// The warning for the flags left out, if any.
fn dropped_warning(chosen: &Toolchain) -> Option<String> {
    let mut warning = String::new();
    chosen.dropped_warning(&mut warning);
    Some(warning).filter(|warning| !warning.is_empty())
}

/// A unit of these sources, at the level every unit has today.
fn unit(name: &'static str, sources: &'static [&'static str]) -> Unit {
    Unit {
        name,
        level: O1,
        sources,
    }
}

/// Variables set, the variable expected to win, and its value as program and arguments.
type SelectionCase<'a> = (&'a [(&'a str, &'a str)], Option<&'a str>, &'a [&'a str]);

#[test]
fn the_most_specific_variable_names_each_tool() {
    let cases: &[SelectionCase] = &[
        (&[], None, &["c++"]),
        (&[("CXX", "g++")], Some("CXX"), &["g++"]),
        (
            &[("CXX", "g++"), ("HOST_CXX", "clang++")],
            Some("HOST_CXX"),
            &["clang++"],
        ),
        (
            &[
                ("HOST_CXX", "clang++"),
                ("CXX_x86_64_unknown_linux_gnu", "g++-12"),
            ],
            Some("CXX_x86_64_unknown_linux_gnu"),
            &["g++-12"],
        ),
        (
            &[
                ("CXX_x86_64_unknown_linux_gnu", "g++-12"),
                ("CXX_x86_64-unknown-linux-gnu", "g++-13"),
                ("CXX", "/no/such/c++"),
            ],
            Some("CXX_x86_64-unknown-linux-gnu"),
            &["g++-13"],
        ),
        // A variable set to nothing is not a choice.
        (
            &[("CXX_x86_64-unknown-linux-gnu", " "), ("CXX", "g++")],
            Some("CXX"),
            &["g++"],
        ),
        // Wrappers and arguments: the first word runs, the others are its arguments.
        (&[("CXX", "ccache g++")], Some("CXX"), &["ccache", "g++"]),
        (
            &[("CXX", "env LC_ALL=C  g++ -m64")],
            Some("CXX"),
            &["env", "LC_ALL=C", "g++", "-m64"],
        ),
    ];
    for (vars, origin, expected) in cases {
        let mut vars = vars.to_vec();
        vars.extend([("HOST", LINUX), ("TARGET", LINUX)]);
        let chosen = toolchain("HOST", &vars).compiler;
        assert_eq!(chosen.origin, *origin, "{vars:?}");
        assert_eq!(chosen.words, *expected, "{vars:?}");
    }
}

#[test]
fn flags_and_archiver_are_chosen_in_the_same_order() {
    let vars = [
        ("HOST", LINUX),
        ("TARGET", LINUX),
        ("CXXFLAGS", "-O3"),
        ("HOST_CXXFLAGS", "-march=native -Wall"),
        ("AR", "ar"),
        ("AR_x86_64_unknown_linux_gnu", "gcc-ar -v"),
    ];
    let chosen = toolchain("HOST", &vars);
    assert_eq!(texts(chosen.flags), ["-march=native", "-Wall"]);
    assert_eq!(chosen.flags[0].origin, "HOST_CXXFLAGS");
    assert_eq!(chosen.archiver.words, ["gcc-ar", "-v"]);
    assert_eq!(chosen.archiver.origin, Some("AR_x86_64_unknown_linux_gnu"));
}

#[test]
fn a_proc_macro_is_built_by_the_host_compiler_when_cross_compiling() {
    // (target, its compiler) for a 64-bit Arm Linux and a mingw-w64 Windows target.
    let targets = [
        (ARM, "aarch64-linux-gnu-g++"),
        (MINGW, "x86_64-w64-mingw32-g++-posix"),
    ];
    for (target, cross) in targets {
        let specific = format!("CXX_{target}");
        let vars = [
            ("HOST", LINUX),
            ("TARGET", target),
            (specific.as_str(), cross),
            ("TARGET_CXX", cross),
            ("CXX", cross),
            ("HOST_CXX", "g++"),
        ];
        let proc_macro = toolchain("HOST", &vars);
        assert_eq!(proc_macro.triple, LINUX);
        assert_eq!(proc_macro.compiler.words, ["g++"], "{target}");
        assert_eq!(proc_macro.runtime_library(), Some("stdc++"));
        // With only the target's settings, the proc macro still gets the host's default.
        let default = toolchain("HOST", &[vars[0], vars[1], vars[2], vars[3]]);
        assert_eq!(default.compiler.words, ["c++"], "{target}");
        // The viewer is a program for the target, so the target's settings apply to it.
        let program = toolchain("TARGET", &vars);
        assert_eq!(program.triple, target);
        assert!(matches!(program.style, Style::Gnu), "{target}");
        assert_eq!(program.compiler.origin, Some(specific.as_str()));
        assert!(program.variables.contains(&"TARGET_CXX"));
        assert!(!program.variables.contains(&"HOST_CXX"));
        // Cargo reruns the build when any variable that could have chosen differently changes.
        for name in [
            "CXX_x86_64-unknown-linux-gnu",
            "HOST_CXXFLAGS",
            "AR",
            "HOST_AR",
        ] {
            assert!(proc_macro.variables.contains(&name), "{name}");
        }
    }
}

#[test]
fn a_compiler_path_with_spaces_is_one_program() {
    let dir = std::env::temp_dir().join("quorvex build-script test");
    std::fs::create_dir_all(&dir).unwrap();
    let compiler = dir.join("my g++");
    std::fs::write(&compiler, "").unwrap();
    let tool = Tool::parse(compiler.to_str().unwrap(), None);
    assert_eq!(tool.words, [compiler.to_str().unwrap()]);
    std::fs::remove_dir_all(&dir).unwrap();
}

#[test]
fn gnu_command_lines() {
    let vars = [
        ("HOST", LINUX),
        ("TARGET", LINUX),
        ("CXX", "ccache g++"),
        ("CXXFLAGS", "-march=native"),
    ];
    let chosen = toolchain("HOST", &vars);
    assert!(matches!(chosen.style, Style::Gnu));
    let engine = Path::new("../a\"b\\c/engine");
    let three = unit("unit0", &["platform/a.cpp", "derive/b.cpp", "capi/c.cpp"]);
    let compile = chosen.compile_line(engine, &three, Path::new("/out/unit0.o"));
    // The other sources are included before the last one, by names that hold no path.
    #[rustfmt::skip]
    assert_eq!(words(&compile), [
        "ccache", "g++", "-std=c++20", "-O1", "-g0", "-fPIC", "-DNDEBUG",
        "-I../a\"b\\c/engine", "-march=native", "-include", "platform/a.cpp", "-include",
        "derive/b.cpp", "-c", "../a\"b\\c/engine/capi/c.cpp", "-o", "/out/unit0.o",
    ]);
    let probe = chosen.probe_line(engine, Path::new("/out/probe.cpp"), false);
    #[rustfmt::skip]
    assert_eq!(words(&probe), [
        "ccache", "g++", "-g0", "-fPIC", "-DNDEBUG", "-I../a\"b\\c/engine",
        "-march=native", "-fsyntax-only", "/out/probe.cpp",
    ]);
    assert_eq!(
        words(&chosen.version_line()),
        ["ccache", "g++", "--version"]
    );
    let units = [unit("unit0", &["a.cpp"]), unit("unit1", &["b.cpp"])];
    let archive = chosen.archive_line(
        Path::new("/out/libquorvex_engine.a"),
        Path::new("/out"),
        &units,
    );
    assert_eq!(
        words(&archive),
        [
            "ar",
            "crs",
            "/out/libquorvex_engine.a",
            "/out/unit0.o",
            "/out/unit1.o"
        ]
    );
    assert_eq!(chosen.library_file("quorvex_engine"), "libquorvex_engine.a");
    assert_eq!(chosen.runtime_library(), Some("stdc++"));
}

#[test]
fn a_familys_flags_come_after_the_engines_and_before_the_users() {
    let vars = [
        ("HOST", LINUX),
        ("TARGET", LINUX),
        ("CXX", "g++"),
        ("CXXFLAGS", "-fvisibility=default"),
    ];
    let mut chosen = toolchain("HOST", &vars);
    let probe = chosen.family_line(Path::new("e"), Path::new("/o/f.cpp"), Path::new("/o/f.txt"));
    #[rustfmt::skip]
    assert_eq!(words(&probe), [
        "g++", "-g0", "-fPIC", "-DNDEBUG", "-Ie", "-fvisibility=default", "-E", "-P", "/o/f.cpp",
        "-o", "/o/f.txt",
    ]);
    // (family, what its units get between the engine's flags and the include folder)
    let cases: [(Family, &[&str]); 2] = [
        (
            Family::Gcc(12),
            &[
                "-fno-tree-pta",
                "-fno-tree-fre",
                "-fno-tree-bit-ccp",
                "-fno-ipa-modref",
                "-fno-tree-loop-optimize",
                "-fno-tree-dse",
                "-fno-tree-copy-prop",
                "-fno-tree-sink",
                "-fno-if-conversion",
                "-fno-dse",
                "-fno-cprop-registers",
                "-fno-forward-propagate",
                "-fno-tree-ccp",
                "-fno-if-conversion2",
                "-fno-tree-loop-im",
                "-fno-tree-reassoc",
                "-fvisibility=hidden",
                "-fvisibility-inlines-hidden",
            ],
        ),
        (
            Family::Clang,
            &[
                "-fvisibility=hidden",
                "-fvisibility-inlines-hidden",
                "-finline-hint-functions",
            ],
        ),
    ];
    for (family, flags) in cases {
        chosen.family = family;
        let line = chosen.compile_line(Path::new("e"), &unit("u", &["u.cpp"]), Path::new("u.o"));
        let line = words(&line);
        let ours = line.iter().position(|word| word == "-DNDEBUG").unwrap() + 1;
        assert_eq!(line[ours..ours + flags.len()], *flags);
        assert_eq!(
            line[ours + flags.len()..][..2],
            ["-Ie", "-fvisibility=default"]
        );
        // The probes that explain a failure get only what the user and the engine give.
        let probe = chosen.probe_line(Path::new("e"), Path::new("p.cpp"), false);
        assert!(
            !words(&probe).contains(&flags[0].to_string()),
            "{}",
            flags[0]
        );
    }
}

#[test]
fn msvc_command_lines() {
    // (variables, the compiler expected to run)
    let cases: &[(&[(&str, &str)], &str)] = &[
        (&[("HOST", WINDOWS), ("TARGET", WINDOWS)], "cl"),
        (
            &[("HOST", LINUX), ("TARGET", LINUX), ("CXX", "clang-cl")],
            "clang-cl",
        ),
        (
            &[
                ("HOST", WINDOWS),
                ("TARGET", WINDOWS),
                ("CXX", "sccache cl.exe"),
            ],
            "sccache",
        ),
    ];
    for (vars, program) in cases {
        let chosen = toolchain("HOST", vars);
        assert!(matches!(chosen.style, Style::Msvc), "{vars:?}");
        let two = unit("u0", &["derive/a.cpp", "capi/b.cpp"]);
        let line = chosen.compile_line(Path::new("..\\q\\engine"), &two, Path::new("u0.obj"));
        assert_eq!(words(&line)[0], *program);
        #[rustfmt::skip]
        assert!(words(&line).ends_with(&[
            "/std:c++20", "/O1", "/nologo", "/EHsc", "/DNDEBUG", "/MD", "/I..\\q\\engine",
            "/FIderive/a.cpp", "/c", "..\\q\\engine/capi/b.cpp", "/Fou0.obj",
        ].map(String::from)), "{:?}", words(&line));
        let probe = chosen.probe_line(Path::new("e"), Path::new("probe20.cpp"), true);
        assert!(words(&probe).ends_with(&["/Zs".into(), "probe20.cpp".into()]));
        let units = [unit("unit0", &["a.cpp"])];
        let archive = chosen.archive_line(Path::new("quorvex_engine.lib"), Path::new("o"), &units);
        assert_eq!(
            words(&archive),
            [
                "lib.exe",
                "/NOLOGO",
                "/OUT:quorvex_engine.lib",
                "o/unit0.obj"
            ]
        );
        assert_eq!(chosen.library_file("quorvex_engine"), "quorvex_engine.lib");
        assert_eq!(chosen.runtime_library(), None);
    }
    // `cl` prints its version when given nothing; clang-cl takes --version.
    let cl = toolchain("HOST", &[("HOST", WINDOWS), ("TARGET", WINDOWS)]);
    assert_eq!(words(&cl.version_line()), ["cl"]);
    let clang_cl = toolchain(
        "HOST",
        &[("HOST", LINUX), ("TARGET", LINUX), ("CXX", "clang-cl")],
    );
    assert_eq!(words(&clang_cl.version_line()), ["clang-cl", "--version"]);
    // Rust code linked with the static C runtime needs the engine built for it too.
    let features = "crt-static,fxsr,sse";
    let vars = [
        ("HOST", WINDOWS),
        ("TARGET", WINDOWS),
        ("CARGO_CFG_TARGET_FEATURE", features),
    ];
    let line =
        toolchain("HOST", &vars).compile_line(Path::new("e"), &unit("u", &["u"]), Path::new("o"));
    assert!(words(&line).contains(&"/MT".to_string()));
    assert!(!words(&line).contains(&"/MD".to_string()));
}

#[test]
fn a_wrappers_assignments_and_options_are_not_the_compiler() {
    // (CXX, whether MSVC's command lines are written, the version command)
    let cases: &[(&str, bool, &[&str])] = &[
        (
            "env LC_ALL=C clang-cl",
            true,
            &["env", "LC_ALL=C", "clang-cl", "--version"],
        ),
        ("env -i cl.exe", true, &["env", "-i", "cl.exe"]),
        (
            "env -i LC_ALL=C ccache clang-cl",
            true,
            &["env", "-i", "LC_ALL=C", "ccache", "clang-cl", "--version"],
        ),
        (
            "env LC_ALL=C cl-wrapper",
            false,
            &["env", "LC_ALL=C", "cl-wrapper", "--version"],
        ),
    ];
    for (cxx, msvc, version) in cases {
        let vars = [("HOST", LINUX), ("TARGET", LINUX), ("CXX", *cxx)];
        let chosen = toolchain("HOST", &vars);
        assert_eq!(matches!(chosen.style, Style::Msvc), *msvc, "{cxx}");
        assert_eq!(words(&chosen.version_line()), *version, "{cxx}");
        let archiver = if *msvc { "lib.exe" } else { "ar" };
        assert_eq!(chosen.archiver.words, [archiver], "{cxx}");
    }
}

#[test]
fn the_cxx_runtime_follows_the_platform() {
    let cases = [
        ("x86_64-unknown-linux-gnu", Some("stdc++")),
        ("aarch64-apple-darwin", Some("c++")),
        ("x86_64-unknown-freebsd", Some("c++")),
        ("x86_64-pc-windows-gnu", Some("stdc++")),
        ("x86_64-pc-windows-msvc", None),
    ];
    for (triple, runtime) in cases {
        let chosen = toolchain("HOST", &[("HOST", triple), ("TARGET", triple)]);
        assert_eq!(chosen.runtime_library(), runtime, "{triple}");
    }
}

#[test]
fn flags_a_proc_macro_cannot_use_are_dropped() {
    // (flag, whether it is left out): link-time optimisation leaves no machine code, sanitizers
    // and coverage or profiling instrumentation call runtimes the compiler's process lacks; the
    // flags beside them in name are kept.
    let cases = [
        ("-O2", false),
        ("-flto", true),
        ("-flto=auto", true),
        ("-ffat-lto-objects", false),
        ("-fsanitize=address,undefined", true),
        ("-fno-lto", false),
        ("-fsanitize-recover=all", false),
        ("/GL", true),
        ("/fsanitize=address", true),
        ("-Wall", false),
        ("--coverage", true),
        ("-fprofile-arcs", true),
        ("-ftest-coverage", true),
        ("-fprofile-generate", true),
        ("-fprofile-generate=/tmp/profiles", true),
        ("-fprofile-generated", false),
        ("-fno-profile-generate", false),
        ("-fprofile-use=/tmp/profiles", false),
        ("-fprofile-update=atomic", false),
        ("-fprofile-instr-generate", true),
        ("-fprofile-instr-generate=engine.profraw", true),
        ("-fcs-profile-generate", true),
        ("-fcoverage-mapping", true),
        ("-fsanitize-coverage=trace-pc-guard", true),
        ("-fsanitize-coverage-allowlist=functions.txt", false),
        ("/fsanitize-coverage=edge", true),
    ];
    let flags: Vec<&str> = cases.iter().map(|(flag, _)| *flag).collect();
    let flags = flags.join(" ");
    let chosen = toolchain(
        "HOST",
        &[("HOST", LINUX), ("TARGET", LINUX), ("CXXFLAGS", &flags)],
    );
    let dropped: Vec<&str> = cases.iter().filter(|c| c.1).map(|c| c.0).collect();
    let kept: Vec<&str> = cases.iter().filter(|c| !c.1).map(|c| c.0).collect();
    assert_eq!(texts(chosen.dropped), dropped);
    assert_eq!(texts(chosen.flags), kept);
}

#[test]
fn flags_given_with_the_compiler_count_as_in_cxxflags() {
    let vars = [
        ("HOST", LINUX),
        ("TARGET", LINUX),
        (
            "CXX",
            "ccache g++ -O2 -std=c++17 -flto -fno-exceptions -fno-rtti",
        ),
        ("CXXFLAGS", "-fsanitize=address -Wall"),
    ];
    let chosen = toolchain("HOST", &vars);
    // The standard and the unusable flags leave the compiler's words; the rest stay in place.
    assert_eq!(chosen.compiler.words, ["ccache", "g++", "-O2", "-fno-rtti"]);
    assert_eq!(texts(chosen.flags), ["-std=c++17", "-Wall"]);
    assert_eq!(chosen.flags[0].origin, "CXX");
    assert_eq!(
        chosen.standard_flag().map(|flag| flag.text),
        Some("-std=c++17")
    );
    assert_eq!(
        texts(chosen.dropped),
        ["-flto", "-fno-exceptions", "-fsanitize=address"]
    );
    let line = chosen.compile_line(Path::new("e"), &unit("u", &["u.cpp"]), Path::new("u.o"));
    let line = words(&line);
    let ours = line.iter().position(|word| word == "-std=c++20").unwrap();
    let theirs = line.iter().position(|word| word == "-std=c++17").unwrap();
    assert!(ours < theirs, "{line:?}");
    // The warning users read, whole: each group's flags, where they came from, and why.
    assert_eq!(
        dropped_warning(&chosen).unwrap(),
        "quorvex's engine is built without -flto -fsanitize=address from CXX and CXXFLAGS: it is \
         a static library inside a proc macro that the Rust compiler loads, where link-time \
         optimisation and the runtimes of sanitizers, coverage and profiling cannot take part; \
         and without -fno-exceptions from CXX: the engine catches every exception at the \
         boundary its Rust caller crosses, so that none can reach Rust code"
    );
    let none = toolchain("HOST", &[("HOST", LINUX), ("TARGET", LINUX)]);
    assert_eq!(dropped_warning(&none), None);
}

fn sources(costs: &[u32]) -> Vec<Source> {
    let named = costs.iter().enumerate();
    named
        .map(|(i, cost)| Source {
            name: format!("derive/s{i}.cpp"),
            cost: *cost,
        })
        .collect()
}

#[test]
fn units_are_runs_of_neighbours_balanced_by_measured_cost() {
    // (costs in name order, units, the sources of each unit)
    let cases: &[(&[u32], usize, &[&[usize]])] = &[
        // Neighbours stay together even where other pairs would balance as well.
        (&[500, 400, 300, 200], 2, &[&[0, 1], &[2, 3]]),
        // The cuts that keep the costliest unit least.
        (&[900, 800, 700, 200, 100], 3, &[&[0], &[1], &[2, 3, 4]]),
        (&[100, 100, 100, 100, 600], 2, &[&[0, 1, 2, 3], &[4]]),
        // A source costlier than all the others together is a unit of its own.
        (&[50, 1000, 50], 3, &[&[0], &[1], &[2]]),
        // Fewer sources than units: no empty unit.
        (&[5, 5], 4, &[&[0], &[1]]),
    ];
    for (costs, units, expected) in cases {
        let expected: Vec<Vec<String>> = expected
            .iter()
            .map(|unit| unit.iter().map(|i| format!("derive/s{i}.cpp")).collect())
            .collect();
        assert_eq!(
            balance(&sources(costs), *units),
            expected,
            "{costs:?} in {units}"
        );
    }
}

#[test]
fn the_sources_that_run_most_are_planned_first_at_the_higher_level() {
    let engine = scratch("plan-levels");
    let names = [
        "platform/wire/wire.cpp",
        "platform/tokens/token.cpp",
        "platform/tokens/other.cpp",
        "derive/a.cpp",
        "derive/b.cpp",
        "derive/c.cpp",
        "derive/d.cpp",
        "derive/e.cpp",
    ];
    let dirs = ["platform/wire", "platform/tokens", "derive"];
    for dir in dirs {
        fs::create_dir_all(engine.join(dir)).unwrap();
    }
    for name in names {
        fs::write(engine.join(name), "").unwrap();
    }
    let levels = |library| {
        let planned = plan::plan(&engine, library, &dirs).unwrap();
        let named = planned.iter().enumerate();
        for (at, unit) in named {
            assert_eq!(unit.name, format!("unit{at}"));
        }
        let levels = planned.iter().map(|unit| (unit.level, unit.sources.len()));
        levels.collect::<Vec<_>>()
    };
    // The proc macro's hot sources in one unit, the others (all costed alike by their size)
    // shared out over at most the cold level's four: as few as keep the costliest unit least.
    assert_eq!(
        levels(derive_build::LIBRARY.library),
        [("O1", 2), ("OG", 2), ("OG", 2), ("OG", 2)]
    );
    // A library the counts do not know: one unit a level.
    assert_eq!(levels("other"), [("O1", 2), ("OG", 6)]);
    fs::remove_dir_all(&engine).unwrap();
}

/// The `.cpp` files each build script compiles, as `dir/name.cpp`, and the folder they are in.
fn compiled_sources() -> (Vec<String>, PathBuf) {
    let engine = Path::new(env!("CARGO_MANIFEST_DIR")).join("../../quorvex-derive/engine");
    let mut names = Vec::new();
    let libraries = [
        derive_build::LIBRARY.source_dirs,
        expand_build::LIBRARY.source_dirs,
    ];
    for source_dirs in libraries {
        let sources = plan::sources(&engine, source_dirs).expect("the engine's folders");
        for source in sources {
            if !names.contains(&source.name) {
                names.push(source.name);
            }
        }
    }
    (names, engine)
}

#[test]
fn every_compiled_source_has_a_measured_cost() {
    let (sources, engine) = compiled_sources();
    assert!(sources.contains(&"capi/capi.cpp".to_string()));
    let rows: Vec<&str> = COMPILE_COSTS.iter().map(|(source, _)| *source).collect();
    let missing: Vec<&String> = sources
        .iter()
        .filter(|s| !rows.contains(&s.as_str()))
        .collect();
    let stale: Vec<&&str> = rows
        .iter()
        .filter(|row| !engine.join(row).is_file())
        .collect();
    assert!(
        missing.is_empty() && stale.is_empty(),
        "the compile-cost table has no row for {missing:?} and rows for {stale:?}, which no \
         longer exist: run `python3 scripts/compile-costs.py --write`"
    );
}

/// The units of a table as the plan has them; a macro, as each build script has its own `Unit`.
macro_rules! planned {
    ($units:expr) => {
        $units
            .iter()
            .map(|unit| Planned {
                name: unit.name.to_string(),
                level: level_name(unit.level.gnu),
                sources: unit
                    .sources
                    .iter()
                    .map(|source| source.to_string())
                    .collect(),
            })
            .collect::<Vec<_>>()
    };
}

/// The name in toolchain.rs of the level whose GNU flag is `flag`.
fn level_name(flag: &str) -> &'static str {
    let known = LEVELS.iter().find(|(_, known)| *known == flag);
    known.map_or("(a level the plan does not know)", |(name, _)| *name)
}

#[test]
fn the_unit_tables_are_the_plan() {
    let (_, engine) = compiled_sources();
    let derive_plan = plan::plan(
        &engine,
        derive_build::LIBRARY.library,
        derive_build::LIBRARY.source_dirs,
    )
    .unwrap();
    let viewer_plan = plan::plan(
        &engine,
        expand_build::LIBRARY.library,
        expand_build::LIBRARY.source_dirs,
    )
    .unwrap();
    // Each build script compiles its own table.
    assert_eq!(
        planned!(derive_build::LIBRARY.units),
        planned!(units::PROC_MACRO)
    );
    assert_eq!(
        planned!(expand_build::LIBRARY.units),
        planned!(units::VIEWER)
    );
    // The file as the plan writes it, so that what the writer writes is checked too.
    let text = plan::units_file(&[
        (
            "PROC_MACRO",
            "quorvex-derive's: the proc macro's engine.",
            &derive_plan,
        ),
        (
            "VIEWER",
            "quorvex-expand's: the engine and the viewer.",
            &viewer_plan,
        ),
    ]);
    let path =
        Path::new(env!("CARGO_MANIFEST_DIR")).join("../../quorvex-derive/engine_build/units.rs");
    let tables_differ =
        planned!(units::PROC_MACRO) != derive_plan || planned!(units::VIEWER) != viewer_plan;
    let file_differs = std::fs::read_to_string(&path).unwrap() != text;
    if (tables_differ || file_differs) && std::env::var_os("QUORVEX_WRITE_UNITS").is_some() {
        std::fs::write(&path, text).unwrap();
        // The next build compiles the tables written.
        return;
    }
    assert!(
        !tables_differ && !file_differs,
        "the unit tables of quorvex-derive/engine_build/units.rs are not what the sources and \
         their costs plan ({derive_plan:#?} and {viewer_plan:#?}): run \
         `QUORVEX_WRITE_UNITS=1 cargo test -p quorvex-build-script`"
    );
}

#[test]
fn sources_are_in_the_order_of_their_names_not_the_folders() {
    let engine = scratch("sources-order");
    // Written in an order of their own, and read back in whatever order the file system keeps.
    let names = ["m", "c", "x", "a", "q", "f", "z", "b", "k", "e", "s", "d"];
    let dirs = ["derive", "platform"];
    let mut expected = Vec::new();
    for dir in dirs {
        fs::create_dir_all(engine.join(dir)).unwrap();
        for name in names {
            fs::write(engine.join(dir).join(format!("{name}.cpp")), "").unwrap();
            expected.push(format!("{dir}/{name}.cpp"));
        }
    }
    fs::write(engine.join("derive/notes.h"), "").unwrap();
    expected.sort();
    let listed = plan::sources(&engine, &dirs).expect("the folders are there");
    let listed: Vec<String> = listed.into_iter().map(|source| source.name).collect();
    assert_eq!(listed, expected);
    fs::remove_dir_all(&engine).unwrap();
}

#[test]
fn a_measured_cost_wins_over_size() {
    let (source, measured) = COMPILE_COSTS[0];
    assert_eq!(compile_cost(source, 0), measured);
    assert_eq!(compile_cost(source, 1 << 30), measured);
}

#[test]
fn a_source_missing_from_the_cost_table_is_costed_by_size() {
    let small = compile_cost("derive/new_module.cpp", 1024);
    let large = compile_cost("derive/new_module.cpp", 10 * 1024);
    assert!(small >= 1 && large >= 9 * small, "{small} {large}");
    assert!(compile_cost("derive/empty.cpp", 0) >= 1);
}

fn fixture(name: &str) -> Vec<u8> {
    let path = Path::new(env!("CARGO_MANIFEST_DIR"))
        .join("fixtures")
        .join(name);
    std::fs::read(&path).unwrap_or_else(|e| panic!("{}: {e}", path.display()))
}

const ENTRY_POINTS: [&str; 2] = ["quorvex_derive_error", "quorvex_buffer_free"];
const ARCHIVES: [&str; 6] = [
    "gnu.a",
    "darwin.a",
    "msvc.lib",
    "mingw.a",
    "gnu64.a",
    "darwin64.a",
];

#[test]
fn archives_of_each_platform_define_the_entry_points() {
    // GNU ar's ELF archive, a macOS archive of Mach-O objects, an MSVC library of COFF objects,
    // a mingw-w64 archive of COFF objects, and the 64-bit indexes of GNU and macOS archives past
    // 4 GiB.
    for name in ARCHIVES {
        assert_eq!(
            check_entry_points(&fixture(name), &ENTRY_POINTS),
            Ok(()),
            "{name}"
        );
    }
}

#[test]
fn archives_the_proc_macro_could_not_load_are_refused_by_name() {
    let cases = [
        (
            "missing.a",
            "does not define quorvex_derive_error, quorvex_buffer_free",
        ),
        (
            "gcc-lto.a",
            "holds quorvex_derive_error, quorvex_buffer_free only as link-time",
        ),
        (
            "clang-lto.a",
            "holds quorvex_derive_error, quorvex_buffer_free only as link-time",
        ),
    ];
    for (name, expected) in cases {
        let error = check_entry_points(&fixture(name), &ENTRY_POINTS).unwrap_err();
        assert!(error.starts_with(expected), "{name}: {error}");
    }
    // Only the members that define the entry points decide: here the other one is GCC's
    // intermediate code, the entry points' machine code.
    let mixed = fixture("mixed.a");
    assert_eq!(check_entry_points(&mixed, &ENTRY_POINTS), Ok(()));
    assert!(check_entry_points(&mixed, &["quorvex_other"]).is_err());
}

/// A member header: name, date, owner, group, mode, size, end mark.
fn member_header(archive: &mut Vec<u8>, name: &str, size: usize) {
    archive.extend(format!("{name:<16}{:<12}{:<6}{:<6}{:<8}{size:<10}`\n", 0, 0, 0, 644).bytes());
}

/// The names of the 32-bit symbol indexes: GNU's, and BSD's as llvm-ar and macOS's ar write it.
const INDEXES: [&str; 3] = ["/", "__.SYMDEF", "__.SYMDEF SORTED"];

/// An archive whose symbol index, named `index_name` (one of `INDEXES`), lists `symbols`, each
/// defined in machine code by its one member.
fn archive_listing(symbols: &[&str], index_name: &str) -> Vec<u8> {
    let bsd = index_name != "/";
    let mut names = Vec::new();
    for symbol in symbols {
        names.extend(symbol.bytes());
        names.push(0);
    }
    let count = symbols.len();
    let index_size = match bsd {
        true => 8 + 8 * count + names.len(),
        false => 4 + 4 * count + names.len(),
    };
    let member_at = (8 + 60 + index_size + 1) as u32 & !1;
    let mut index = Vec::new();
    if bsd {
        index.extend((8 * count as u32).to_le_bytes());
        let mut name_at = 0;
        for symbol in symbols {
            index.extend((name_at as u32).to_le_bytes());
            index.extend(member_at.to_le_bytes());
            name_at += symbol.len() + 1;
        }
        index.extend((names.len() as u32).to_le_bytes());
    } else {
        index.extend((count as u32).to_be_bytes());
        for _ in symbols {
            index.extend(member_at.to_be_bytes());
        }
    }
    index.extend(names);
    let mut archive = b"!<arch>\n".to_vec();
    member_header(&mut archive, index_name, index.len());
    archive.extend(index);
    if archive.len() % 2 == 1 {
        archive.push(b'\n');
    }
    assert_eq!(archive.len(), member_at as usize);
    let object = b"\x7fELF\x02\x01\x01\0machine code";
    member_header(&mut archive, "entry.o/", object.len());
    archive.extend(object);
    archive
}

#[test]
fn only_the_entry_points_own_names_define_them() {
    const BOTH: &str = "does not define quorvex_derive_error, quorvex_buffer_free";
    // (the index's symbols, what the check says)
    let cases: &[(&[&str], Result<(), &str>)] = &[
        (&["quorvex_derive_error", "quorvex_buffer_free"], Ok(())),
        // Mach-O and 32-bit Windows names carry a leading underscore.
        (&["_quorvex_derive_error", "_quorvex_buffer_free"], Ok(())),
        // An empty name is nobody's, and is read past like any other.
        (
            &["", "quorvex_derive_error", "", "quorvex_buffer_free", ""],
            Ok(()),
        ),
        (&[""], Err(BOTH)),
        (&["", ""], Err(BOTH)),
        // One byte more is another symbol, unless it is that underscore.
        (
            &["xquorvex_derive_error", "quorvex_buffer_free"],
            Err("does not define quorvex_derive_error"),
        ),
        (
            &["quorvex_derive_errorx", "quorvex_buffer_freex"],
            Err(BOTH),
        ),
        (
            &["__quorvex_derive_error", "_quorvex_buffer_fre"],
            Err(BOTH),
        ),
        (&["quorvex_derive_erro", "uorvex_buffer_free"], Err(BOTH)),
    ];
    for (symbols, expected) in cases {
        for index in INDEXES {
            let archive = archive_listing(symbols, index);
            let expected = expected.map_err(String::from);
            assert_eq!(
                check_entry_points(&archive, &ENTRY_POINTS),
                expected,
                "{symbols:?}, index {index}"
            );
        }
    }
}

#[test]
fn a_damaged_archive_is_an_error_not_a_panic() {
    for name in ARCHIVES {
        let archive = fixture(name);
        // Every member ends within its alignment padding of the end; the entry points' is last.
        for length in 0..archive.len() - 8 {
            assert!(
                check_entry_points(&archive[..length], &ENTRY_POINTS).is_err(),
                "{name}"
            );
        }
        let mut scrambled = archive.clone();
        for byte in scrambled.iter_mut().skip(8).step_by(7) {
            *byte = 0xff;
        }
        assert!(
            check_entry_points(&scrambled, &ENTRY_POINTS).is_err(),
            "{name}"
        );
    }
    assert_eq!(
        check_entry_points(b"not an archive", &ENTRY_POINTS),
        Err("has no symbol index".into())
    );
    // Other leading bytes, as a thin archive's, are no archive whose members can be checked.
    let mut thin = fixture("gnu.a");
    thin[..8].copy_from_slice(b"!<thin>\n");
    assert_eq!(
        check_entry_points(&thin, &ENTRY_POINTS),
        Err("has no symbol index".into())
    );
    // An index that sends an entry point past the archive's end, or lists more names than it
    // holds, is damaged, in either layout.
    let damaged = "has a damaged symbol index".to_string();
    for index in INDEXES {
        let mut past_the_end = archive_listing(&ENTRY_POINTS, index);
        let member_at = if index == "/" { 8 + 60 + 4 } else { 8 + 60 + 8 };
        past_the_end[member_at..member_at + 4].copy_from_slice(&[0x7f; 4]);
        let result = check_entry_points(&past_the_end, &ENTRY_POINTS);
        assert_eq!(result, Err(damaged.clone()), "index {index}");
        // An index too short to hold even its count.
        let mut short = b"!<arch>\n".to_vec();
        member_header(&mut short, index, 2);
        short.extend(b"\0\0");
        let result = check_entry_points(&short, &ENTRY_POINTS);
        assert_eq!(result, Err(damaged.clone()), "index {index}");
    }
    let mut too_many = archive_listing(&ENTRY_POINTS, "/");
    too_many[8 + 60 + 3] = 9;
    let result = check_entry_points(&too_many, &["quorvex_absent"]);
    assert_eq!(result, Err(damaged.clone()));
    // A member without a size, as the entry points' member here, is no member.
    let mut sizeless = archive_listing(&ENTRY_POINTS, "/");
    let size_at = sizeless.len() - b"\x7fELF\x02\x01\x01\0machine code".len() - 60 + 48;
    sizeless[size_at..size_at + 10].copy_from_slice(b"          ");
    assert_eq!(check_entry_points(&sizeless, &ENTRY_POINTS), Err(damaged));
}
