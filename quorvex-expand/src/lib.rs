//! The expansion viewer: what `#[derive(Error)]` generates, through the same engine as the proc
//! macro. Two commands share it:
//!
//! - `quorvex-expand [OPTIONS] FILE`: every item of one Rust file (standard input for `-`) that
//!   the compiler would hand to the derive, the file read alone; for scripts and editors.
//! - `cargo quorvex-expand [OPTIONS] [ITEM]`: a package's target read as cargo builds it, its
//!   features from `cargo metadata`, its root file and every module file it declares, the output
//!   laid out in the crate's modules.
//!
//! Code is read as the compiler reads it: under a configuration (the target's cfg set, the
//! profile's `debug_assertions`, features and `--cfg`), `cfg` and `cfg_attr` applied, items
//! found at any depth. Readable form (the default): each item's expansion under a
//! `// path (FILE:LINE:COLUMN)` line, formatted by `rustfmt` when it is on PATH, with the
//! diagnostic of an item the derive rejects on standard error as the compiler would show it.
//! With `--raw`: the tokens exactly as the derive returns them, one canonical text per line.

mod cargo;
mod cfg;
mod color;
mod engine;
mod json;
mod options;
mod output;

use std::io::{IsTerminal, Read};
use std::path::PathBuf;
use std::process::ExitCode;

use engine::{Configuration, Form};
use options::{Options, TargetChoice};
use output::Layout;

/// `quorvex-expand`'s `main`.
pub fn file_main() -> ExitCode {
    exit(run_file(std::env::args().skip(1)))
}

/// `cargo quorvex-expand`'s `main`: cargo runs it as `cargo-quorvex-expand quorvex-expand ARGS`.
pub fn cargo_main() -> ExitCode {
    let mut args = std::env::args().skip(1).peekable();
    if args.peek().map(String::as_str) == Some("quorvex-expand") {
        args.next();
    }
    exit(run_cargo(args))
}

fn exit(result: Result<u8, String>) -> ExitCode {
    match result {
        Ok(code) => ExitCode::from(code),
        Err(message) => {
            eprintln!("quorvex-expand: {message}");
            ExitCode::from(2)
        }
    }
}

/// Help or version, when asked for; their exit status.
fn help_or_version(options: &Options, help: impl Fn() -> String) -> Option<Result<u8, String>> {
    let text = if options.help {
        help()
    } else if options.version {
        format!("quorvex-expand {}\n", env!("CARGO_PKG_VERSION"))
    } else {
        return None;
    };
    let view = output::View {
        stdout: text,
        stderr: String::new(),
        rejected: false,
    };
    Some(output::write(&view, false, false).map(|()| 0))
}

fn run_file(args: impl Iterator<Item = String>) -> Result<u8, String> {
    let mut options = options::parse_args(args, options::Form::File)?;
    // A bare run in a terminal would wait for standard input: the usage is what is wanted.
    if options.operand.is_none() && std::io::stdin().is_terminal() {
        options.help = true;
    }
    if let Some(done) = help_or_version(&options, options::file_help) {
        return done;
    }
    let (source, name) = read_source(options.operand.as_deref())?;
    let mut extra = options.cfg.clone();
    extra.extend(cfg::feature_entries(&options.features));
    // Without the word `cfg` the file has no predicate a configuration could decide, and no
    // compiler is asked for one: starting it costs as much as the rest of the viewer's work.
    let cfg = if options.all_cfg {
        extra.join("\n")
    } else if source.windows(3).any(|word| word == b"cfg") {
        cfg::configuration(options.target.as_deref(), options.release, &extra)?
    } else {
        String::new()
    };
    let files = [engine::CrateFile {
        name: &name,
        source: &source,
        parent: None,
    }];
    let form = form_of(&options);
    let items = engine::view_crate(
        &files,
        configuration(&options, &cfg),
        options.edition.unwrap_or(2021),
        form,
    )?;
    show(&options, output::view(&items, &[name], form, Layout::Flat))
}

fn run_cargo(args: impl Iterator<Item = String>) -> Result<u8, String> {
    let options = options::parse_args(args, options::Form::Cargo)?;
    if let Some(done) = help_or_version(&options, options::cargo_help) {
        return done;
    }
    let cwd = std::env::current_dir().map_err(|e| format!("no current directory: {e}"))?;
    let packages = cargo::packages(options.manifest_path.as_deref())?;
    let package = cargo::select_package(&packages, options.package.as_deref(), &cwd)?;
    let target = cargo::select_target(package, options.choice.as_ref())?;
    let features = cargo::enabled_features(
        package,
        &options.features,
        options.all_features,
        options.no_default_features,
    )?;
    let test = options.tests
        || matches!(
            options.choice,
            Some(TargetChoice::Test(_) | TargetChoice::Bench(_))
        );
    let mut extra = cfg::feature_entries(&features);
    if test {
        extra.push("test".into());
    }
    if target.is_proc_macro() {
        extra.push("proc_macro".into());
    }
    extra.extend(cfg::rustflags_cfg(|name| std::env::var(name).ok()));
    extra.extend(options.cfg.iter().cloned());
    let cfg = if options.all_cfg {
        let mut given = cfg::feature_entries(&options.features);
        given.extend(options.cfg.iter().cloned());
        given.join("\n")
    } else {
        cfg::configuration(options.target.as_deref(), options.release, &extra)?
    };
    let configuration = configuration(&options, &cfg);
    let mut warnings = String::new();
    let files = cargo::crate_files(&target.src_path, &cwd, configuration, &mut |warning| {
        warnings.push_str(&format!("warning: {warning}\n"))
    })?;
    let crate_files: Vec<engine::CrateFile> = files
        .iter()
        .map(|file| engine::CrateFile {
            name: &file.name,
            source: &file.source,
            parent: file.parent,
        })
        .collect();
    let form = form_of(&options);
    let mut items = engine::view_crate(&crate_files, configuration, target.edition, form)?;
    if let Some(item) = &options.operand {
        items = only_item(items, item, &package.name)?;
    }
    let names: Vec<String> = files.iter().map(|file| file.name.clone()).collect();
    let mut view = output::view(&items, &names, form, Layout::Modules);
    view.stderr.insert_str(0, &warnings);
    show(&options, view)
}

/// The items at `path` (`errors::LoadError`, or a module's path for all its items).
fn only_item(
    items: Vec<engine::Item>,
    path: &str,
    package: &str,
) -> Result<Vec<engine::Item>, String> {
    let path = path.strip_prefix("crate::").unwrap_or(path);
    let inside = format!("{path}::");
    let kept: Vec<engine::Item> = items
        .into_iter()
        .filter(|item| item.kind != engine::Kind::Skipped)
        .filter(|item| item.path == path || item.path.starts_with(&inside))
        .collect();
    if kept.is_empty() {
        return Err(format!("no item at `{path}` in `{package}` derives Error"));
    }
    Ok(kept)
}

fn form_of(options: &Options) -> Form {
    if options.raw {
        Form::Raw
    } else {
        Form::Readable
    }
}

fn configuration<'a>(options: &Options, cfg: &'a str) -> Configuration<'a> {
    if options.all_cfg {
        Configuration::AllBranches(cfg)
    } else {
        Configuration::Set(cfg)
    }
}

/// Prints the view; the exit status: 1 when the derive rejected an item, else 0.
fn show(options: &Options, view: output::View) -> Result<u8, String> {
    let var = |name: &str| std::env::var(name).ok();
    let stdout_color = options.color.enabled(std::io::stdout().is_terminal(), var);
    let stderr_color = options.color.enabled(std::io::stderr().is_terminal(), var);
    output::write(&view, stdout_color, stderr_color)?;
    Ok(if view.rejected { 1 } else { 0 })
}

/// The bytes to view and the name diagnostics point at.
fn read_source(file: Option<&str>) -> Result<(Vec<u8>, String), String> {
    match file {
        None | Some("-") => {
            let mut source = Vec::new();
            std::io::stdin()
                .read_to_end(&mut source)
                .map_err(|e| format!("cannot read standard input: {e}"))?;
            Ok((source, "<stdin>".into()))
        }
        Some(path) => {
            let source = std::fs::read(PathBuf::from(path))
                .map_err(|e| format!("cannot read {path}: {e}"))?;
            Ok((source, path.into()))
        }
    }
}
