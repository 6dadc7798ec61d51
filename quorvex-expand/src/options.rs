//! The command lines of `quorvex-expand FILE` and `cargo quorvex-expand`, and their help.

use crate::color::ColorChoice;

pub const FILE_USAGE: &str = "usage: quorvex-expand [OPTIONS] FILE | -";
pub const CARGO_USAGE: &str = "usage: cargo quorvex-expand [OPTIONS] [ITEM]";

const COMMON_OPTIONS: &str = "  --raw               the derive's tokens exactly, one item a line, diagnostics as compile_error!
  --target TRIPLE     read the code as compiled for TRIPLE (`rustc --print cfg --target TRIPLE`)
  --cfg NAME[=VALUE]  set a cfg besides the target's, as rustc's --cfg does (repeatable)
  --features A,B      enable features (repeatable)
  --release           as compiled in the release profile: no debug_assertions
  --all-cfg           every branch of each item, under a `// cfg(PREDICATE)` line, instead of
                      one configuration (modules and functions read whatever their cfg; the names
                      --cfg and --features set are set in every branch)
  --color WHEN        colour the output: auto (on a terminal; the default), always, never
";

const HELP_OPTIONS: &str = "  -h, --help          print this help
  -V, --version       print the version
";

const EXIT_STATUS: &str = "exit status:
  0  the view was printed; derives it cannot show (inside a macro, or named through a file
     that is not read) are named on standard error as warnings
  1  the derive rejected an item (readable form): its diagnostic is on standard error
  2  nothing shown: bad options, a file that cannot be read or is not Rust, no item that
     derives Error, or no configuration or package information from rustc or cargo
";

const CONFIGURATION: &str =
    "The configuration is the host's, as this command was built for it; with --target, or when the
RUSTC environment variable names a compiler, `rustc --print cfg` is asked. CARGO_TERM_COLOR
and NO_COLOR are read as cargo reads them.
";

const FILE_ABOUT: &str = "Shows what #[derive(Error)] expands to, for every item of a Rust file the compiler hands to it.
";

const FILE_OPERAND: &str =
    "FILE is read from standard input when it is `-` (or missing, when standard input is not a
terminal). The file is read alone, not the files of its `mod name;` declarations:
`cargo quorvex-expand` reads a whole crate.
";

const FILE_OPTIONS: &str =
    "  --edition YEAR      the edition the file is in (2015 reads `use` paths from the crate root)
";

const CARGO_ABOUT: &str = "Shows what #[derive(Error)] expands to in a package's target, read as cargo builds it: its root
file and every module file it declares, under the package's features.
";

const CARGO_OPERAND: &str =
    "ITEM, a path such as `errors::LoadError`, shows that item (or that module's items) only.
";

const CARGO_OPTIONS: &str =
    "  -p, --package NAME  the package (by default the one in the current directory)
  --lib               the library (the default; without one, the only binary)
  --bin NAME          the binary NAME
  --test NAME         the test target NAME (with cfg test)
  --example NAME      the example NAME
  --bench NAME        the benchmark NAME (with cfg test)
  --tests             the target as `cargo test` compiles it (cfg test)
  --all-features      every feature of the package
  --no-default-features
                      without the `default` feature
  --manifest-path PATH
                      the package's Cargo.toml
";

const CARGO_CFG: &str =
    "Cfgs that a build script sets are not known: give them with --cfg. `--cfg` in RUSTFLAGS (or
CARGO_ENCODED_RUSTFLAGS) is read.
";

pub fn file_help() -> String {
    [
        FILE_ABOUT,
        "\n",
        FILE_USAGE,
        "\n\n",
        FILE_OPERAND,
        "\noptions:\n",
        COMMON_OPTIONS,
        FILE_OPTIONS,
        HELP_OPTIONS,
        "\n",
        CONFIGURATION,
        "\n",
        EXIT_STATUS,
    ]
    .concat()
}

pub fn cargo_help() -> String {
    [
        CARGO_ABOUT,
        "\n",
        CARGO_USAGE,
        "\n\n",
        CARGO_OPERAND,
        "\noptions:\n",
        COMMON_OPTIONS,
        CARGO_OPTIONS,
        HELP_OPTIONS,
        "\n",
        CARGO_CFG,
        "\n",
        CONFIGURATION,
        "\n",
        EXIT_STATUS,
    ]
    .concat()
}

/// Which target of the package to read.
#[derive(Clone, Debug, PartialEq)]
pub enum TargetChoice {
    Lib,
    Bin(String),
    Test(String),
    Example(String),
    Bench(String),
}

#[derive(Debug, Default, PartialEq)]
pub struct Options {
    pub raw: bool,
    pub all_cfg: bool,
    pub release: bool,
    pub help: bool,
    pub version: bool,
    pub target: Option<String>,
    /// `name` or `name="value"`, as rustc prints its configuration.
    pub cfg: Vec<String>,
    pub features: Vec<String>,
    pub color: ColorChoice,
    pub edition: Option<u32>,
    /// The single-file form's FILE, or the cargo form's ITEM.
    pub operand: Option<String>,
    // The cargo form only.
    pub package: Option<String>,
    pub choice: Option<TargetChoice>,
    pub tests: bool,
    pub all_features: bool,
    pub no_default_features: bool,
    pub manifest_path: Option<String>,
}

/// Which command the arguments are for.
#[derive(Clone, Copy, PartialEq)]
pub enum Form {
    File,
    Cargo,
}

pub fn parse_args(args: impl Iterator<Item = String>, form: Form) -> Result<Options, String> {
    let usage = match form {
        Form::File => FILE_USAGE,
        Form::Cargo => CARGO_USAGE,
    };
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
                .ok_or_else(|| format!("{flag} needs {what}; {usage}")),
        };
        let cargo = form == Form::Cargo;
        match flag.as_str() {
            "--raw" => options.raw = true,
            "--all-cfg" => options.all_cfg = true,
            "--release" => options.release = true,
            "-h" | "--help" => options.help = true,
            "-V" | "--version" => options.version = true,
            "--target" => options.target = Some(value("a target triple")?),
            "--cfg" => options.cfg.push(cfg_entry(&value("NAME or NAME=VALUE")?)?),
            "--features" | "-F" => {
                let list = value("a list of features")?;
                let features = list.split([',', ' ']).filter(|f| !f.is_empty());
                options.features.extend(features.map(String::from));
            }
            "--color" => options.color = ColorChoice::parse(&value("auto, always or never")?)?,
            "--edition" if !cargo => {
                let year = value("a year")?;
                options.edition = Some(match year.as_str() {
                    "2015" | "2018" | "2021" | "2024" => year.parse().unwrap_or(2021),
                    _ => {
                        return Err(format!(
                            "--edition {year}: expected 2015, 2018, 2021 or 2024"
                        ))
                    }
                });
            }
            "-p" | "--package" if cargo => options.package = Some(value("a package name")?),
            "--lib" if cargo => choose(&mut options, TargetChoice::Lib)?,
            "--bin" if cargo => choose(&mut options, TargetChoice::Bin(value("a binary's name")?))?,
            "--test" if cargo => choose(&mut options, TargetChoice::Test(value("a test's name")?))?,
            "--example" if cargo => choose(
                &mut options,
                TargetChoice::Example(value("an example's name")?),
            )?,
            "--bench" if cargo => choose(
                &mut options,
                TargetChoice::Bench(value("a benchmark's name")?),
            )?,
            "--tests" if cargo => options.tests = true,
            "--all-features" if cargo => options.all_features = true,
            "--no-default-features" if cargo => options.no_default_features = true,
            "--manifest-path" if cargo => options.manifest_path = Some(value("a path")?),
            flag if flag.starts_with('-') && flag != "-" => {
                return Err(format!("unknown option {flag}; {usage}"))
            }
            _ if options.operand.is_some() => {
                let what = if cargo { "one item" } else { "one file" };
                return Err(format!("{what} at a time; {usage}"));
            }
            _ => options.operand = Some(arg),
        }
    }
    Ok(options)
}

fn choose(options: &mut Options, choice: TargetChoice) -> Result<(), String> {
    if options.choice.is_some() {
        return Err(format!(
            "one target at a time (--lib, --bin, --test, --example, --bench); {CARGO_USAGE}"
        ));
    }
    options.choice = Some(choice);
    Ok(())
}

/// `NAME`, `NAME=VALUE` or `NAME="VALUE"` as rustc's `--cfg` takes it, in the form rustc prints.
pub fn cfg_entry(spec: &str) -> Result<String, String> {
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

#[cfg(test)]
mod tests {
    use super::*;

    fn args(list: &[&str], form: Form) -> Result<Options, String> {
        parse_args(list.iter().map(|s| s.to_string()), form)
    }

    #[test]
    fn reads_the_configuration_options() {
        let options = args(
            &[
                "--cfg",
                "loom",
                "--cfg=tokio_unstable=\"yes\"",
                "--features",
                "a,b",
                "-F",
                "c",
                "--target=x86_64-pc-windows-msvc",
                "--color",
                "always",
                "f.rs",
            ],
            Form::File,
        )
        .unwrap();
        assert_eq!(options.cfg, ["loom", "tokio_unstable=\"yes\""]);
        assert_eq!(options.features, ["a", "b", "c"]);
        assert_eq!(options.target.as_deref(), Some("x86_64-pc-windows-msvc"));
        assert_eq!(options.color, ColorChoice::Always);
        assert_eq!(options.operand.as_deref(), Some("f.rs"));
        for bad in [
            &["--cfg"][..],
            &["--cfg", "a-b"],
            &["--cfg", "=x"],
            &["--target"],
            &["--color", "sometimes"],
            &["--edition", "2017"],
            &["a.rs", "b.rs"],
            // The cargo form's options are not the file form's.
            &["--lib"],
        ] {
            assert!(args(bad, Form::File).is_err(), "{bad:?}");
        }
    }

    #[test]
    fn reads_the_package_and_target_options() {
        let options = args(
            &[
                "-p",
                "app",
                "--bin=tool",
                "--tests",
                "--no-default-features",
                "errors::E",
            ],
            Form::Cargo,
        )
        .unwrap();
        assert_eq!(options.package.as_deref(), Some("app"));
        assert_eq!(options.choice, Some(TargetChoice::Bin("tool".into())));
        assert!(options.tests && options.no_default_features && !options.all_features);
        assert_eq!(options.operand.as_deref(), Some("errors::E"));
        for bad in [
            &["--lib", "--bin", "x"][..],
            &["--test"],
            &["a", "b"],
            &["--edition", "2021"],
        ] {
            assert!(args(bad, Form::Cargo).is_err(), "{bad:?}");
        }
    }
}
