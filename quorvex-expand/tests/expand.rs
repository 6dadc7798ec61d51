//! The viewer's output on fixture files, compared with the expected text beside them. Set
//! `QUORVEX_BLESS=1` to rewrite the expected files after an intended change.
//!
//! The readable form is checked without rustfmt (PATH holds no programs), so that the
//! expectations do not depend on the installed rustfmt's version.

mod support;

use std::io::Write;
use std::path::{Path, PathBuf};
use std::process::{Command, Output, Stdio};

fn fixtures() -> PathBuf {
    Path::new(env!("CARGO_MANIFEST_DIR")).join("tests/fixtures")
}

fn viewer(args: &[&str]) -> Command {
    let mut command = Command::new(env!("CARGO_BIN_EXE_quorvex-expand"));
    command
        .args(args)
        .current_dir(fixtures())
        .env("PATH", fixtures())
        .env("RUSTC", support::rustc_on_path());
    command
}

fn run(args: &[&str]) -> Output {
    viewer(args).output().expect("the viewer runs")
}

fn text(bytes: &[u8]) -> String {
    String::from_utf8(bytes.to_vec()).expect("the viewer writes UTF-8")
}

/// Compares `actual` with the expected file, or writes it when blessing.
fn expect_file(name: &str, actual: &str) {
    let path = fixtures().join(name);
    if std::env::var_os("QUORVEX_BLESS").is_some() {
        std::fs::write(&path, actual).expect("the expected file can be written");
        return;
    }
    let expected =
        std::fs::read_to_string(&path).unwrap_or_else(|e| panic!("{}: {e}", path.display()));
    assert!(
        expected == actual,
        "{name} differs; expected:\n{expected}\nactual:\n{actual}"
    );
}

#[test]
fn golden_outputs() {
    struct Case {
        args: &'static [&'static str],
        stdout: Option<&'static str>,
        stderr: Option<&'static str>,
        success: bool,
    }
    let cases = [
        Case {
            args: &["--raw", "nested.rs"],
            stdout: Some("nested.raw"),
            stderr: None,
            success: true,
        },
        Case {
            args: &["nested.rs"],
            stdout: Some("nested.readable"),
            stderr: None,
            success: true,
        },
        // Raw output shows a rejection as the derive's own tokens, and is not a failure.
        Case {
            args: &["--raw", "rejected.rs"],
            stdout: Some("rejected.raw"),
            stderr: None,
            success: true,
        },
        Case {
            args: &["rejected.rs"],
            stdout: Some("rejected.readable"),
            stderr: Some("rejected.stderr"),
            success: false,
        },
        Case {
            args: &["unparsable.rs"],
            stdout: None,
            stderr: Some("unparsable.stderr"),
            success: false,
        },
    ];
    for case in cases {
        let output = run(case.args);
        let context = case.args.join(" ");
        assert_eq!(
            output.status.success(),
            case.success,
            "exit status of `{context}`"
        );
        match case.stdout {
            Some(name) => expect_file(name, &text(&output.stdout)),
            None => assert!(
                output.stdout.is_empty(),
                "`{context}` printed {}",
                text(&output.stdout)
            ),
        }
        match case.stderr {
            Some(name) => expect_file(name, &text(&output.stderr)),
            None => assert!(
                output.stderr.is_empty(),
                "`{context}` reported {}",
                text(&output.stderr)
            ),
        }
    }
}

#[test]
fn bad_input_is_one_line_on_stderr_and_nothing_on_stdout() {
    let cases: [(&[&str], &str); 5] = [
        (&["not_rust.rs"], "not_rust.rs:2:9: not Rust source: "),
        (&["no_derive.rs"], "no_derive.rs: no item derives Error"),
        (&["missing.rs"], "cannot read missing.rs"),
        (&["--bogus", "nested.rs"], "unknown option --bogus"),
        (&["nested.rs", "rejected.rs"], "one file at a time"),
    ];
    for (args, needle) in cases {
        let output = run(args);
        let stderr = text(&output.stderr);
        let context = args.join(" ");
        assert!(!output.status.success(), "`{context}` succeeded");
        assert!(
            output.stdout.is_empty(),
            "`{context}` printed {}",
            text(&output.stdout)
        );
        assert_eq!(stderr.lines().count(), 1, "`{context}` reported {stderr}");
        assert!(
            stderr.contains(needle),
            "`{context}` reported {stderr}, expected {needle}"
        );
    }
}

#[test]
fn reads_standard_input_as_a_file() {
    let source = std::fs::read(fixtures().join("nested.rs")).unwrap();
    for args in [&["--raw"][..], &["--raw", "-"][..]] {
        let mut child = viewer(args)
            .stdin(Stdio::piped())
            .stdout(Stdio::piped())
            .spawn()
            .unwrap();
        child.stdin.take().unwrap().write_all(&source).unwrap();
        let output = child.wait_with_output().unwrap();
        assert!(output.status.success());
        expect_file("nested.raw", &text(&output.stdout));
    }
}

/// The variants and the messages of configured.rs's enum in the raw expansion under `args`.
fn kept_variants(args: &[&str]) -> Vec<String> {
    let mut all = vec!["--raw"];
    all.extend_from_slice(args);
    all.push("configured.rs");
    let output = run(&all);
    assert!(output.status.success(), "{}", text(&output.stderr));
    let raw = text(&output.stdout);
    let mut kept: Vec<String> = ["Pipe", "Socket", "Bare"]
        .into_iter()
        .filter(|variant| raw.contains(&format!("Transport :: {variant} ")))
        .map(String::from)
        .collect();
    kept.extend(
        ["timed out after", "\"timed out\""]
            .into_iter()
            .filter(|message| raw.contains(message))
            .map(String::from),
    );
    kept
}

// The configuration is rustc's for the target asked for (a Windows and a bare-metal one, whose
// standard libraries need not be installed), with the features and cfgs given on top.
#[test]
fn applies_the_targets_configuration() {
    let cases: [(&[&str], &[&str]); 4] = [
        (
            &["--target", "x86_64-pc-windows-msvc"],
            &["Pipe", "\"timed out\""],
        ),
        (
            &["--target", "thumbv7em-none-eabihf"],
            &["Bare", "\"timed out\""],
        ),
        (
            &[
                "--target",
                "x86_64-unknown-linux-gnu",
                "--features",
                "verbose",
            ],
            &["Socket", "timed out after"],
        ),
        (
            &[
                "--target=thumbv7em-none-eabihf",
                "--cfg",
                "windows",
                "--cfg",
                "feature=\"verbose\"",
            ],
            &["Pipe", "Bare", "timed out after"],
        ),
    ];
    for (args, expected) in cases {
        assert_eq!(kept_variants(args), expected, "{args:?}");
    }
    let output = run(&["--target", "no-such-target", "configured.rs"]);
    assert_eq!(output.status.code(), Some(2));
    assert!(text(&output.stderr).contains("--print cfg --target no-such-target"));
}

#[test]
fn names_each_derive_inside_a_macro_with_its_location() {
    let output = run(&["macros.rs"]);
    assert_eq!(output.status.code(), Some(3), "{}", text(&output.stderr));
    assert_eq!(
        text(&output.stderr),
        "macros.rs:5:25: derive(Error) not shown: it is inside the `macro_rules! error_type` \
         body, whose items exist only where the macro is invoked\n\
         macros.rs:14:30: derive(Error) not shown: it is inside the invocation of `wrapper!`, \
         whose items only the compiler knows once it expands the macro\n"
    );
    assert!(text(&output.stdout).starts_with("// main::Local (macros.rs:22:12)\n"));
}

#[test]
fn help_and_version_go_to_standard_output() {
    let help = run(&["--help"]);
    assert!(help.status.success());
    let help = text(&help.stdout);
    for option in [
        "--raw",
        "--target TRIPLE",
        "--cfg NAME[=VALUE]",
        "--features",
        "--help",
        "--version",
    ] {
        assert!(
            help.lines()
                .any(|line| line.trim_start().starts_with('-') && line.contains(option)),
            "no line for {option} in\n{help}"
        );
    }
    let version = run(&["-V"]);
    assert!(version.status.success());
    assert_eq!(
        text(&version.stdout),
        format!("quorvex-expand {}\n", env!("CARGO_PKG_VERSION"))
    );
}

#[test]
fn shows_every_branch_under_its_predicate() {
    let output = run(&["--raw", "--all-cfg", "configured.rs"]);
    assert!(output.status.success(), "{}", text(&output.stderr));
    let stdout = text(&output.stdout);
    let lines: Vec<&str> = stdout.lines().collect();
    // Four cfg names, each set or not: sixteen branches, all expanding differently.
    assert_eq!(lines.len(), 32, "{stdout}");
    let windows_only = lines
        .iter()
        .position(|line| {
            *line
                == "// cfg(all(windows, not(unix), not(target_os = \"none\"), \
                    not(feature = \"verbose\")))"
        })
        .expect("the Windows branch");
    let code = lines[windows_only + 1];
    assert!(code.contains("Transport :: Pipe ") && !code.contains("Transport :: Socket "));
}
