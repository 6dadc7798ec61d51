//! `quorvex-expand [OPTIONS] [FILE]`: prints the code that `#[derive(Error)]` generates for every
//! item of a Rust source file (standard input when FILE is `-` or missing) that the compiler
//! would hand to it, through the same engine as the proc macro.
//!
//! The file is read as the compiler reads it: under a configuration (the host's, as
//! `rustc --print cfg` prints it, or a target's, plus `--cfg` and `--features`), with `cfg` and
//! `cfg_attr` applied, items found at any depth (modules, function bodies, initialiser blocks).
//!
//! Readable form (the default): each item's expansion under a `// path (FILE:LINE:COLUMN)` line,
//! formatted by `rustfmt` when it is on PATH and laid out by the engine's own printer otherwise;
//! an item the derive rejects shows the diagnostic as the compiler would, on standard error. With
//! `--raw`: the tokens exactly as the derive returns them, one canonical text per line,
//! diagnostics included as their `compile_error!` invocation. A derive the viewer cannot follow
//! (inside a macro's input or a `macro_rules!` body) is named on standard error, one line each.

mod engine;

use std::io::{self, Read, Write};
use std::process::{Command, ExitCode, Stdio};

use engine::{Configuration, Form, Item, Kind};

const USAGE: &str = "usage: quorvex-expand [OPTIONS] [FILE | -]";

const HELP: &str = "\
Shows what #[derive(Error)] expands to, for every item of a Rust file the compiler hands to it.

usage: quorvex-expand [OPTIONS] [FILE | -]

FILE is read from standard input when it is `-` or missing.

options:
  --raw               the derive's tokens exactly, one item a line, diagnostics as compile_error!
  --target TRIPLE     read the file as compiled for TRIPLE (`rustc --print cfg --target TRIPLE`)
  --cfg NAME[=VALUE]  set a cfg besides the target's, as rustc's --cfg does (repeatable;
                      `--cfg test` reads the file as `cargo test` compiles it)
  --features A,B      enable features: cfg feature = \"A\" (repeatable)
  --all-cfg           every branch of each item, under a `// cfg(PREDICATE)` line, instead of
                      one configuration (modules and functions read whatever their cfg)
  -h, --help          print this help
  -V, --version       print the version

The configuration is rustc's: `rustc --print cfg` (the RUSTC environment variable names
another compiler), for the target given or the host.

exit status:
  0  every derive shown
  1  the derive rejected an item (readable form): its diagnostic is on standard error
  2  nothing shown: bad options, unreadable file, text that is not Rust, no item derives Error,
     or no configuration from rustc
  3  some derives are inside macros, where the viewer cannot follow them: each is named on
     standard error; the others are shown
";

/// The exit status when some derive could not be followed and nothing was rejected.
const SOME_SKIPPED: u8 = 3;

#[derive(Debug, Default, PartialEq)]
struct Options {
    raw: bool,
    file: Option<String>,
    target: Option<String>,
    /// `name` or `name="value"`, as rustc prints its configuration.
    cfg: Vec<String>,
    all_cfg: bool,
    help: bool,
    version: bool,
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
    if options.help || options.version {
        let text = if options.help {
            HELP.to_string()
        } else {
            format!("quorvex-expand {}\n", env!("CARGO_PKG_VERSION"))
        };
        return finish(io::stdout().lock().write_all(text.as_bytes()), 0);
    }
    let (source, name) = read_source(options.file.as_deref())?;
    let form = if options.raw {
        Form::Raw
    } else {
        Form::Readable
    };
    // Without the word `cfg` the file has no predicate that the configuration could decide, and
    // rustc is not asked: starting it costs as much as the rest of the viewer's work on a file.
    let cfg = if !options.all_cfg && source.windows(3).any(|word| word == b"cfg") {
        configuration(&options)?
    } else {
        String::new()
    };
    let configuration = if options.all_cfg {
        Configuration::AllBranches
    } else {
        Configuration::Set(&cfg)
    };
    let items = engine::expand_source(&source, &name, configuration, form)?;
    let mut stdout = io::stdout().lock();
    let printed = print_items(&mut stdout, &items, &name, form);
    let rejected = matches!(printed, Ok(true));
    let skipped = items.iter().any(|item| item.kind == Kind::Skipped);
    let code = match (rejected, skipped) {
        (true, _) => 1,
        (false, true) => SOME_SKIPPED,
        (false, false) => 0,
    };
    finish(printed.and_then(|_| stdout.flush()), code)
}

/// The exit code once the output is written.
fn finish(written: io::Result<()>, code: u8) -> Result<ExitCode, String> {
    match written {
        Ok(()) => Ok(ExitCode::from(code)),
        // The reader stopped reading (`| head`): nothing is wrong with the expansion.
        Err(e) if e.kind() == io::ErrorKind::BrokenPipe => Ok(ExitCode::from(code)),
        Err(e) => Err(format!("cannot write the expansion: {e}")),
    }
}

fn parse_args(args: impl Iterator<Item = String>) -> Result<Options, String> {
    let mut options = Options::default();
    let mut args = args.peekable();
    while let Some(arg) = args.next() {
        let (flag, inline) = match arg.split_once('=') {
            Some((flag, value)) if flag.starts_with("--") => (flag.to_string(), Some(value)),
            _ => (arg.clone(), None),
        };
        let mut value = |what: &str| match inline {
            Some(value) => Ok(value.to_string()),
            None => args
                .next()
                .ok_or_else(|| format!("{flag} needs {what}; {USAGE}")),
        };
        match flag.as_str() {
            "--raw" => options.raw = true,
            "--all-cfg" => options.all_cfg = true,
            "-h" | "--help" => options.help = true,
            "-V" | "--version" => options.version = true,
            "--target" => options.target = Some(value("a target triple")?),
            "--cfg" => options.cfg.push(cfg_entry(&value("NAME or NAME=VALUE")?)?),
            "--features" => {
                let list = value("a list of features")?;
                let features = list.split([',', ' ']).filter(|f| !f.is_empty());
                options
                    .cfg
                    .extend(features.map(|feature| format!("feature=\"{feature}\"")));
            }
            flag if flag.starts_with('-') && flag != "-" => {
                return Err(format!("unknown option {flag}; {USAGE}"))
            }
            _ if options.file.is_some() => return Err(format!("one file at a time; {USAGE}")),
            _ => options.file = Some(arg),
        }
    }
    Ok(options)
}

/// `NAME`, `NAME=VALUE` or `NAME="VALUE"` as rustc's `--cfg` takes it, in the form rustc prints.
fn cfg_entry(spec: &str) -> Result<String, String> {
    let (name, value) = match spec.split_once('=') {
        Some((name, value)) => (name, Some(value.trim_matches('"'))),
        None => (spec, None),
    };
    let is_name = name
        .chars()
        .next()
        .is_some_and(|c| c.is_alphabetic() || c == '_')
        && name.chars().all(|c| c.is_alphanumeric() || c == '_');
    if !is_name {
        return Err(format!("--cfg {spec}: expected NAME or NAME=VALUE"));
    }
    Ok(match value {
        Some(value) => format!("{name}=\"{value}\""),
        None => name.to_string(),
    })
}

/// The target's configuration as rustc prints it, with the options' entries after it.
fn configuration(options: &Options) -> Result<String, String> {
    let rustc = std::env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let mut command = Command::new(&rustc);
    command.args(["--print", "cfg"]);
    if let Some(target) = &options.target {
        command.args(["--target", target]);
    }
    let shown = format!(
        "`{} --print cfg{}`",
        rustc.to_string_lossy(),
        options
            .target
            .as_ref()
            .map_or(String::new(), |t| format!(" --target {t}"))
    );
    let output = command
        .stderr(Stdio::piped())
        .output()
        .map_err(|e| format!("cannot run {shown} for the configuration: {e}"))?;
    if !output.status.success() {
        let stderr = String::from_utf8_lossy(&output.stderr);
        let reason = stderr.lines().next().unwrap_or("it failed");
        return Err(format!("{shown} gives no configuration: {reason}"));
    }
    let mut cfg = String::from_utf8_lossy(&output.stdout).into_owned();
    for entry in &options.cfg {
        cfg.push_str(entry);
        cfg.push('\n');
    }
    Ok(cfg)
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

/// Returns whether some item was rejected.
fn print_items(out: &mut impl Write, items: &[Item], file: &str, form: Form) -> io::Result<bool> {
    let header = |item: &Item| format!("// {} ({file}:{}:{})", item.path, item.line, item.column);
    let formatted = match form {
        Form::Readable => formatted_items(items, header),
        Form::Raw => None,
    };
    let mut rejected = false;
    let mut shown = 0;
    for (index, item) in items.iter().enumerate() {
        match item.kind {
            Kind::Skipped => {
                out.flush()?;
                eprintln!("{file}:{}:{}: {}", item.line, item.column, item.text);
            }
            Kind::Rejected => {
                rejected = true;
                out.flush()?;
                eprintln!("{}", item.text);
            }
            Kind::Expanded if form == Form::Raw => {
                write_condition(out, item)?;
                writeln!(out, "{}", item.text)?;
            }
            Kind::Expanded => {
                if shown > 0 {
                    writeln!(out)?;
                }
                shown += 1;
                writeln!(out, "{}", header(item))?;
                write_condition(out, item)?;
                let code = formatted.as_ref().map_or(&item.text, |code| &code[index]);
                out.write_all(code.as_bytes())?;
            }
        }
    }
    Ok(rejected)
}

/// `// cfg(PREDICATE)` above a branch that some configurations do not take.
fn write_condition(out: &mut impl Write, item: &Item) -> io::Result<()> {
    if item.condition.is_empty() {
        return Ok(());
    }
    writeln!(out, "// cfg({})", item.condition)
}

/// The expanded items' code formatted by one run of rustfmt over all of them, indexed like
/// `items` (one process a file, not one an item: starting rustfmt is most of the viewer's time).
/// Nothing when rustfmt is not on PATH, refuses the code, or moves the header lines that
/// separate the items.
fn formatted_items(items: &[Item], header: impl Fn(&Item) -> String) -> Option<Vec<String>> {
    let expanded: Vec<usize> = (0..items.len())
        .filter(|&i| items[i].kind == Kind::Expanded)
        .collect();
    let headers: Vec<String> = expanded
        .iter()
        .map(|&i| format!("{}\n", header(&items[i])))
        .collect();
    let mut input = String::new();
    for (&i, header) in expanded.iter().zip(&headers) {
        input.push_str(header);
        input.push_str(&items[i].text);
        input.push('\n');
    }
    let output = rustfmt(&input)?;
    let mut code = vec![String::new(); items.len()];
    let mut rest = output.strip_prefix(headers.first()?.as_str())?;
    for (n, &i) in expanded.iter().enumerate() {
        let end = match headers.get(n + 1) {
            Some(next) => rest.find(&format!("\n{next}"))? + 1,
            None => rest.len(),
        };
        code[i] = format!("{}\n", rest[..end].trim_end());
        rest = headers
            .get(n + 1)
            .map_or("", |next| &rest[end + next.len()..]);
    }
    Some(code)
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

#[cfg(test)]
mod tests {
    use super::*;

    fn args(list: &[&str]) -> Result<Options, String> {
        parse_args(list.iter().map(|s| s.to_string()))
    }

    #[test]
    fn reads_the_configuration_options() {
        let options = args(&[
            "--cfg",
            "loom",
            "--cfg=tokio_unstable=\"yes\"",
            "--features",
            "a,b",
            "--target=x86_64-pc-windows-msvc",
            "f.rs",
        ])
        .unwrap();
        assert_eq!(
            options.cfg,
            [
                "loom",
                "tokio_unstable=\"yes\"",
                "feature=\"a\"",
                "feature=\"b\""
            ]
        );
        assert_eq!(options.target.as_deref(), Some("x86_64-pc-windows-msvc"));
        assert_eq!(options.file.as_deref(), Some("f.rs"));
        for bad in [
            &["--cfg"][..],
            &["--cfg", "a-b"],
            &["--cfg", "=x"],
            &["--target"],
        ] {
            assert!(args(bad).is_err(), "{bad:?}");
        }
    }
}
