//! `quorvex-expand [--raw] [FILE]`: prints the code that `#[derive(Error)]` generates for every
//! item of a Rust source file (standard input when FILE is `-` or missing), through the same
//! engine as the proc macro.
//!
//! Readable form (the default): each item's expansion under a `// path` line, formatted by
//! `rustfmt` when it is on PATH and laid out by the engine's own printer otherwise; an item the
//! derive rejects shows the diagnostic as the compiler would, on standard error, and the exit
//! status is 1. With `--raw`: the tokens exactly as the derive returns them, one canonical text
//! per line, diagnostics included as their `compile_error!` invocation, exit status 0.

mod engine;

use std::io::{self, Read, Write};
use std::process::{Command, ExitCode, Stdio};

use engine::{Form, Item};

const USAGE: &str = "usage: quorvex-expand [--raw] [FILE | -]";

struct Options {
    form: Form,
    file: Option<String>,
}

fn main() -> ExitCode {
    match run() {
        Ok(code) => code,
        Err(message) => {
            eprintln!("quorvex-expand: {message}");
            ExitCode::from(2)
        }
    }
}

fn run() -> Result<ExitCode, String> {
    let options = parse_args(std::env::args().skip(1))?;
    let (source, name) = read_source(options.file.as_deref())?;
    let items = engine::expand_source(&source, &name, options.form)?;
    let mut stdout = io::stdout().lock();
    let printed = match options.form {
        Form::Raw => print_raw(&mut stdout, &items),
        Form::Readable => print_readable(&mut stdout, &items),
    }
    .and_then(|rejected| stdout.flush().map(|()| rejected));
    match printed {
        Ok(rejected) => Ok(if rejected {
            ExitCode::FAILURE
        } else {
            ExitCode::SUCCESS
        }),
        // The reader stopped reading (`| head`): nothing is wrong with the expansion.
        Err(e) if e.kind() == io::ErrorKind::BrokenPipe => Ok(ExitCode::SUCCESS),
        Err(e) => Err(format!("cannot write the expansion: {e}")),
    }
}

fn parse_args(args: impl Iterator<Item = String>) -> Result<Options, String> {
    let mut options = Options {
        form: Form::Readable,
        file: None,
    };
    for arg in args {
        match arg.as_str() {
            "--raw" => options.form = Form::Raw,
            "-h" | "--help" => return Err(USAGE.into()),
            flag if flag.starts_with('-') && flag != "-" => {
                return Err(format!("unknown option {flag}; {USAGE}"))
            }
            _ if options.file.is_some() => return Err(format!("one file at a time; {USAGE}")),
            _ => options.file = Some(arg),
        }
    }
    Ok(options)
}

/// The bytes to view and the name diagnostics point at.
fn read_source(file: Option<&str>) -> Result<(Vec<u8>, String), String> {
    match file {
        None | Some("-") => {
            let mut source = Vec::new();
            io::stdin()
                .read_to_end(&mut source)
                .map_err(|e| format!("cannot read standard input: {e}"))?;
            Ok((source, "<stdin>".into()))
        }
        Some(path) => {
            let source = std::fs::read(path).map_err(|e| format!("cannot read {path}: {e}"))?;
            Ok((source, path.into()))
        }
    }
}

fn print_raw(out: &mut impl Write, items: &[Item]) -> io::Result<bool> {
    for item in items {
        writeln!(out, "{}", item.text)?;
    }
    Ok(false)
}

/// Returns whether some item was rejected.
fn print_readable(out: &mut impl Write, items: &[Item]) -> io::Result<bool> {
    let mut rejected = false;
    for (index, item) in items.iter().enumerate() {
        if item.rejected {
            rejected = true;
            out.flush()?;
            eprintln!("{}", item.text);
            continue;
        }
        if index > 0 {
            writeln!(out)?;
        }
        writeln!(out, "// {}", item.path)?;
        out.write_all(
            rustfmt(&item.text)
                .as_deref()
                .unwrap_or(&item.text)
                .as_bytes(),
        )?;
    }
    Ok(rejected)
}

/// `code` formatted by rustfmt, or nothing when rustfmt is not on PATH or refuses it.
fn rustfmt(code: &str) -> Option<String> {
    let mut child = Command::new("rustfmt")
        .args(["--edition", "2021"])
        .stdin(Stdio::piped())
        .stdout(Stdio::piped())
        .stderr(Stdio::null())
        .spawn()
        .ok()?;
    let mut stdin = child.stdin.take()?;
    // Written from a thread: rustfmt may start answering before it has read everything.
    let input = code.to_owned();
    let writer = std::thread::spawn(move || stdin.write_all(input.as_bytes()));
    let output = child.wait_with_output().ok()?;
    writer.join().ok()?.ok()?;
    if !output.status.success() {
        return None;
    }
    String::from_utf8(output.stdout).ok()
}
