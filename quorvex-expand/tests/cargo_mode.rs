//! `cargo quorvex-expand` on a package: the crate read as cargo builds it, for the package,
//! target, features and profile chosen, laid out in its modules. The package is the oracle's
//! (tests/oracle/crate), read in place.

mod support;

use std::path::{Path, PathBuf};
use std::process::Output;

fn package() -> PathBuf {
    Path::new(env!("CARGO_MANIFEST_DIR")).join("tests/oracle/crate")
}

/// `cargo quorvex-expand ARGS` in `dir`, as cargo runs it; no rustfmt on PATH.
fn cargo_expand(dir: &Path, args: &[&str]) -> Output {
    let empty = Path::new(env!("CARGO_TARGET_TMPDIR")).join("no-programs");
    support::cargo_viewer(dir, &empty)
        .args(args)
        .output()
        .expect("the viewer runs")
}

fn text(bytes: &[u8]) -> String {
    String::from_utf8(bytes.to_vec()).expect("the viewer writes UTF-8")
}

/// The item paths of the view's headers, in order.
fn shown(output: &Output) -> Vec<String> {
    assert!(output.status.success(), "{}", text(&output.stderr));
    text(&output.stdout)
        .lines()
        .filter_map(|line| line.trim_start().strip_prefix("// "))
        .filter_map(|header| header.split_once(" (").map(|(path, _)| path.to_string()))
        .filter(|path| !path.starts_with("cfg("))
        .collect()
}

const LIBRARY: &[&str] = &[
    "errors::io::IoError",
    "errors::LoadError",
    "moved::inner::Inner",
    "moved::Moved",
    "TopError",
    "inline::InlineError",
];

#[test]
fn reads_the_target_chosen_with_its_modules_files() {
    let with_tests: &[&str] = &[
        "errors::io::IoError",
        "errors::LoadError",
        "moved::inner::Inner",
        "moved::Moved",
        "network::NetError",
        "tests::Helper",
        "TopError",
        "inline::InlineError",
        "local_types::TestOnly",
    ];
    let cases: &[(&[&str], &[&str])] = &[
        (&[], LIBRARY),
        (&["--lib"], LIBRARY),
        (&["--tests", "--features", "network"], with_tests),
        (&["--test", "it"], &["ItError"]),
        (&["--bin", "tool"], &["ToolError"]),
        (
            &["-p", "oracle-crate", "errors"],
            &["errors::io::IoError", "errors::LoadError"],
        ),
        (&["crate::errors::LoadError"], &["errors::LoadError"]),
    ];
    for (args, expected) in cases {
        assert_eq!(
            shown(&cargo_expand(&package(), args)),
            *expected,
            "{args:?}"
        );
    }
    // From a folder of the package, and from outside it with --manifest-path.
    assert_eq!(
        shown(&cargo_expand(&package().join("src/errors"), &[])),
        LIBRARY
    );
    let manifest = package().join("Cargo.toml");
    let outside = cargo_expand(
        Path::new(env!("CARGO_TARGET_TMPDIR")),
        &["--manifest-path", manifest.to_str().unwrap()],
    );
    assert_eq!(shown(&outside), LIBRARY);
}

// The readable view reads as the crate: each module's items inside `mod NAME { .. }`, in source
// order, each under its header.
#[test]
fn lays_the_view_out_in_the_crates_modules() {
    let output = cargo_expand(&package(), &["errors"]);
    assert!(output.status.success(), "{}", text(&output.stderr));
    let fixtures = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests/fixtures");
    support::expect_file(&fixtures, "crate_errors.readable", &text(&output.stdout));
}

/// Whether `variant`'s message is among the view's.
fn has_message(args: &[&str], message: &str) -> bool {
    let mut all = vec!["--raw"];
    all.extend_from_slice(args);
    let output = cargo_expand(&package(), &all);
    assert!(output.status.success(), "{}", text(&output.stderr));
    text(&output.stdout).contains(message)
}

// The package's features as cargo enables them: the default one unless told otherwise, what a
// feature enables in turn, every one; and the profile's debug_assertions.
#[test]
fn reads_the_packages_features_and_profile() {
    let cases: &[(&[&str], &str, bool)] = &[
        (&[], "\"file {_0}\"", true),
        (&["--no-default-features"], "\"file {_0}\"", false),
        (&[], "\"gave up after {attempts} attempts\"", false),
        // `network` enables `retry`.
        (
            &["--features", "network"],
            "\"gave up after {attempts} attempts\"",
            true,
        ),
        (
            &["--all-features", "--no-default-features"],
            "\"file {_0}\"",
            true,
        ),
        (&[], "\"debug only\"", true),
        (&["--release"], "\"debug only\"", false),
        (
            &["--cfg", "feature=\"retry\""],
            "\"gave up after {attempts} attempts\"",
            true,
        ),
    ];
    for (args, message, expected) in cases {
        assert_eq!(has_message(args, message), *expected, "{args:?} {message}");
    }
}

#[test]
fn names_what_it_cannot_choose() {
    let cases: &[(&[&str], &str)] = &[
        (
            &["-p", "nope"],
            "no package `nope` in the workspace (it has oracle-crate)",
        ),
        (
            &["--bin", "nope"],
            "has no bin target `nope` (--bin takes one of: tool)",
        ),
        (
            &["--features", "nope"],
            "has no feature `nope` (it has: default, files, network, retry)",
        ),
        (
            &["errors::Nope"],
            "no item at `errors::Nope` in `oracle-crate` derives Error",
        ),
        (&["--lib", "--bin", "tool"], "one target at a time"),
    ];
    for (args, needle) in cases {
        let output = cargo_expand(&package(), args);
        let stderr = text(&output.stderr);
        assert_eq!(output.status.code(), Some(2), "{args:?}: {stderr}");
        assert!(output.stdout.is_empty(), "{args:?}");
        assert!(stderr.contains(needle), "{args:?}: {stderr}");
    }
}

// A module whose file is missing is a warning, and the rest of the crate is shown; a derive
// named through it is named, not dropped.
#[test]
fn warns_of_a_module_file_it_cannot_find() {
    let dir = Path::new(env!("CARGO_TARGET_TMPDIR")).join("missing-module");
    std::fs::create_dir_all(dir.join("src")).unwrap();
    std::fs::write(
        dir.join("Cargo.toml"),
        "[package]\nname = \"missing\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n[workspace]\n",
    )
    .unwrap();
    std::fs::write(
        dir.join("src/lib.rs"),
        "mod gone;\nuse gone::Error;\n\n#[derive(Debug, quorvex::Error)]\npub struct Shown;\n\n\
         #[derive(Debug, Error)]\npub struct Named;\n",
    )
    .unwrap();
    let output = cargo_expand(&dir, &["--raw"]);
    assert_eq!(shown(&output), ["Shown"]);
    assert_eq!(
        text(&output.stderr),
        "warning: src/lib.rs: module `gone` not read: no file src/gone.rs or src/gone/mod.rs\n\
         src/lib.rs:7:17: warning: derive(Error) not shown: its name comes from a module in a \
         file that is not read (`cargo quorvex-expand` reads the crate's modules)\n"
    );
}

#[test]
fn help_lists_the_cargo_options() {
    let output = cargo_expand(&package(), &["--help"]);
    let help = text(&output.stdout);
    for option in [
        "-p, --package NAME",
        "--lib",
        "--bin NAME",
        "--test NAME",
        "--example NAME",
        "--tests",
        "--features",
        "--all-features",
        "--no-default-features",
        "--release",
        "--target TRIPLE",
        "--color WHEN",
        "0  the view was printed",
    ] {
        assert!(help.contains(option), "no {option} in\n{help}");
    }
}
