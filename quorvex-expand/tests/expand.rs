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

fn expect_file(name: &str, actual: &str) {
    support::expect_file(&fixtures(), name, actual);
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

// Without a compiler to ask, the host's configuration is the one the viewer was built for.
#[test]
fn knows_the_hosts_configuration_without_rustc() {
    let output = viewer(&["--raw", "configured.rs"])
        .env_remove("RUSTC")
        .output()
        .unwrap();
    assert!(output.status.success(), "{}", text(&output.stderr));
    let raw = text(&output.stdout);
    let host = if cfg!(unix) { "Socket" } else { "Pipe" };
    assert!(raw.contains(&format!("Transport :: {host} ")), "{raw}");
}

/// The viewer run in a terminal of its own (util-linux's `script`), `input` typed into it; what
/// it printed there.
fn in_terminal(args: &[&str], envs: &[(&str, &str)]) -> String {
    let mut command = Command::new("script");
    let line = std::iter::once(env!("CARGO_BIN_EXE_quorvex-expand"))
        .chain(args.iter().copied())
        .collect::<Vec<_>>()
        .join(" ");
    command
        .args(["-q", "-e", "-c", &line, "/dev/null"])
        .current_dir(fixtures())
        .env("PATH", std::env::var_os("PATH").unwrap_or_default())
        .env("RUSTC", support::rustc_on_path())
        .env_remove("NO_COLOR")
        .env_remove("CARGO_TERM_COLOR")
        .env("TERM", "xterm")
        .stdin(Stdio::null());
    for (name, value) in envs {
        command.env(name, value);
    }
    let output = command.output().expect("script runs");
    text(&output.stdout)
}

// A bare run in a terminal would wait for standard input to end: it prints the usage instead.
#[test]
fn a_bare_run_in_a_terminal_prints_the_usage() {
    let shown = in_terminal(&[], &[]);
    assert!(
        shown.contains("usage: quorvex-expand [OPTIONS] FILE | -"),
        "{shown}"
    );
}

// Colour as cargo gives it: on a terminal, with `--color always` or CARGO_TERM_COLOR=always;
// never through a pipe by default, with NO_COLOR, or with `--color never`.
#[test]
fn colours_only_where_asked_and_on_a_terminal() {
    let escapes = |shown: &str| shown.contains('\x1b');
    assert!(escapes(&in_terminal(&["small.rs"], &[])));
    assert!(!escapes(&in_terminal(&["small.rs"], &[("NO_COLOR", "1")])));
    assert!(!escapes(&in_terminal(
        &["--color", "never", "small.rs"],
        &[]
    )));
    let piped = |args: &[&str], envs: &[(&str, &str)]| {
        let mut command = viewer(args);
        command
            .env_remove("NO_COLOR")
            .env_remove("CARGO_TERM_COLOR");
        for (name, value) in envs {
            command.env(name, value);
        }
        text(&command.output().unwrap().stdout)
    };
    assert!(!escapes(&piped(&["small.rs"], &[])));
    assert!(escapes(&piped(
        &["small.rs"],
        &[("CARGO_TERM_COLOR", "always")]
    )));
    assert!(!escapes(&piped(
        &["--color=never", "small.rs"],
        &[("CARGO_TERM_COLOR", "always")]
    )));
    // What each colour marks, read as text (ESC written `\e`).
    let colored = piped(&["--color", "always", "small.rs"], &[("NO_COLOR", "1")]);
    expect_file("small.color", &colored.replace('\x1b', "\\e"));
}

#[test]
fn names_each_derive_inside_a_macro_with_its_location() {
    // The view is printed, so a script under `set -e` goes on: the skipped derives are
    // warnings.
    let output = run(&["macros.rs"]);
    assert_eq!(output.status.code(), Some(0), "{}", text(&output.stderr));
    assert_eq!(
        text(&output.stderr),
        "macros.rs:5:25: warning: derive(Error) not shown: it is inside the `macro_rules! \
         error_type` body, whose items exist only where the macro is invoked\n\
         macros.rs:14:30: warning: derive(Error) not shown: it is inside the invocation of \
         `wrapper!`, whose items only the compiler knows once it expands the macro\n\
         macros.rs:27:33: warning: derive(Error) not shown: it is inside the `macro_rules! \
         from_crate` body, whose items exist only where the macro is invoked\n\
         macros.rs:35:17: warning: derive(Error) not shown: its name comes from a module in a \
         file that is not read (`cargo quorvex-expand` reads the crate's modules)\n"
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
        "--release",
        "--all-cfg",
        "--color WHEN",
        "--edition YEAR",
        "--help",
        "--version",
    ] {
        assert!(
            help.lines()
                .any(|line| line.trim_start().starts_with('-') && line.contains(option)),
            "no line for {option} in\n{help}"
        );
    }
    for status in [
        "0  the view was printed",
        "1  the derive rejected",
        "2  nothing shown",
    ] {
        assert!(
            help.contains(status),
            "no exit status `{status}` in\n{help}"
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
    // `unix`, `windows` or neither, `target_os = "none"` or not, and the feature: twelve
    // branches a target can have, all expanding differently (no target is both unix and windows).
    assert_eq!(lines.len(), 24, "{stdout}");
    let windows_only = lines
        .iter()
        .position(|line| {
            *line == "// cfg(all(windows, not(target_os = \"none\"), not(feature = \"verbose\")))"
        })
        .expect("the Windows branch");
    let code = lines[windows_only + 1];
    assert!(code.contains("Transport :: Pipe ") && !code.contains("Transport :: Socket "));
    for code in lines.iter().filter(|line| !line.starts_with("// cfg(")) {
        assert!(
            !(code.contains("Transport :: Pipe ") && code.contains("Transport :: Socket ")),
            "a branch with both unix and windows: {code}"
        );
    }
}
