//! A configuration loader's errors, end to end: `cargo run --example tour`.
//!
//! The loader reads `key = value` lines from a file. Each layer of it has its own error type, and
//! the layers wrap one another with `#[from]` and `#[source]`, so that the report printed at the
//! top (`quorvex::Report`) shows the whole chain: what failed, and every cause below it. Starting
//! the server records where its `?` converted the loader's error (a `Location` field), and `main`
//! returns `quorvex::AnyReport`, which any error converts into by `?`.
//!
//! The configurations are written to a fresh temporary directory that the example creates, works
//! in and removes, so every run prints the same report: `tour.stdout` beside this file, which the
//! test script compares it with.

use std::fs;
use std::io;
use std::num::ParseIntError;
use std::panic::Location;
use std::path::{Path, PathBuf};

use quorvex::{AnyReport, Error, Report};

/// Reading the file: the path is part of the message; the `io::Error` is the cause.
#[derive(Debug, Error)]
#[error("cannot read {path}")]
pub struct ReadError {
    path: PathBuf,
    source: io::Error,
}

/// One line that does not fit the `key = value` grammar, or whose value has the wrong type.
#[derive(Debug, Error)]
pub enum ParseError {
    #[error("line {line}: expected `key = value`, found {text:?}")]
    Malformed { line: usize, text: String },
    #[error("line {line}: `{key}` is not a number")]
    NotANumber {
        line: usize,
        key: String,
        #[source]
        cause: ParseIntError,
    },
    #[error("line {0}: unknown key `{1}`")]
    UnknownKey(usize, String),
}

/// A value that parsed but is not acceptable.
#[derive(Debug, Error)]
pub enum ValidationError {
    #[error("port {port} is reserved; choose one above 1023")]
    ReservedPort { port: u16 },
    #[error("{workers} workers requested, at most {max} allowed", max = MAX_WORKERS)]
    TooManyWorkers { workers: u32 },
    #[error("missing required key `{0}`")]
    Missing(&'static str),
}

/// A parse error together with the file it was found in.
#[derive(Debug, Error)]
#[error("{} is malformed", path.display())]
pub struct SyntaxError {
    path: PathBuf,
    #[source]
    error: ParseError,
}

/// Everything `load` can fail with. `Read` and `Syntax` add nothing to the layer below, so they
/// are transparent: they print that error's message and hand out its source.
#[derive(Debug, Error)]
pub enum ConfigError {
    #[error(transparent)]
    Read(#[from] ReadError),
    #[error(transparent)]
    Syntax(#[from] SyntaxError),
    #[error("{path} is not a valid configuration")]
    Invalid {
        path: PathBuf,
        #[source]
        source: ValidationError,
    },
}

/// Starting the server on a configuration. The `?` in `start` converts a `ConfigError` with the
/// generated `From`, which fills `location` with the place of that `?`.
#[derive(Debug, Error)]
#[error("cannot start the server (at {location})")]
pub struct StartError {
    #[from]
    source: ConfigError,
    location: &'static Location<'static>,
}

const MAX_WORKERS: u32 = 64;

/// The loaded configuration.
#[derive(Debug)]
pub struct Config {
    pub port: u16,
    pub workers: u32,
}

pub fn load(path: &Path) -> Result<Config, ConfigError> {
    let text = fs::read_to_string(path).map_err(|source| ReadError {
        path: path.to_owned(),
        source,
    })?;
    let fields = parse(&text).map_err(|error| SyntaxError {
        path: path.to_owned(),
        error,
    })?;
    validate(fields).map_err(|source| ConfigError::Invalid {
        path: path.to_owned(),
        source,
    })
}

pub fn start(path: &Path) -> Result<Config, StartError> {
    let config = load(path)?;
    Ok(config)
}

#[derive(Default)]
struct Fields {
    port: Option<u16>,
    workers: Option<u32>,
}

fn parse(text: &str) -> Result<Fields, ParseError> {
    let mut fields = Fields::default();
    for (index, text) in text.lines().enumerate() {
        let line = index + 1;
        let text = text.trim();
        if text.is_empty() || text.starts_with('#') {
            continue;
        }
        let Some((key, value)) = text.split_once('=') else {
            return Err(ParseError::Malformed {
                line,
                text: text.to_owned(),
            });
        };
        let (key, value) = (key.trim(), value.trim());
        let number = |cause| ParseError::NotANumber {
            line,
            key: key.to_owned(),
            cause,
        };
        match key {
            "port" => fields.port = Some(value.parse().map_err(number)?),
            "workers" => fields.workers = Some(value.parse().map_err(number)?),
            _ => return Err(ParseError::UnknownKey(line, key.to_owned())),
        }
    }
    Ok(fields)
}

fn validate(fields: Fields) -> Result<Config, ValidationError> {
    let port = fields.port.ok_or(ValidationError::Missing("port"))?;
    if port < 1024 {
        return Err(ValidationError::ReservedPort { port });
    }
    let workers = fields.workers.unwrap_or(4);
    if workers > MAX_WORKERS {
        return Err(ValidationError::TooManyWorkers { workers });
    }
    Ok(Config { port, workers })
}

/// A fresh directory under the system's temporary directory, made the current one so that the
/// paths in messages are the short names of the cases; removed when dropped.
struct Scratch(PathBuf);

impl Scratch {
    fn enter() -> io::Result<Scratch> {
        let dir = std::env::temp_dir().join(format!("quorvex-tour-{}", std::process::id()));
        fs::create_dir_all(&dir)?;
        std::env::set_current_dir(&dir)?;
        Ok(Scratch(dir))
    }
}

impl Drop for Scratch {
    fn drop(&mut self) {
        let _ = std::env::set_current_dir(std::env::temp_dir());
        let _ = fs::remove_dir_all(&self.0);
    }
}

/// Each case: a file name, its contents (`None`: the file is not created).
const CASES: &[(&str, Option<&str>)] = &[
    (
        "server.conf",
        Some("# a good one\nport = 8080\nworkers = 8\n"),
    ),
    ("missing.conf", None),
    ("colon.conf", Some("port: 8080\n")),
    ("typo.conf", Some("port = 8080\nworkers = eight\n")),
    ("unknown.conf", Some("port = 8080\nthreads = 8\n")),
    ("low-port.conf", Some("port = 80\n")),
    ("busy.conf", Some("port = 8080\nworkers = 512\n")),
    ("empty.conf", Some("")),
];

/// Any error that `?` meets here (the `io::Error`s of the scratch directory, the `StartError` at
/// the end) becomes the `AnyReport` that a failing `main` prints to standard error, with status 1.
fn main() -> Result<(), AnyReport> {
    let _scratch = Scratch::enter()?;
    for (name, contents) in CASES {
        if let Some(contents) = contents {
            fs::write(name, contents)?;
        }
        println!("$ load {name}");
        match load(Path::new(name)) {
            Ok(config) => println!("port {}, {} workers", config.port, config.workers),
            // The report prints the message, then each source on a line of its own.
            Err(error) => println!("error: {}", Report::from(error)),
        }
        println!();
    }

    // `#[from]` generated these conversions; `?` on a `ReadError` would use the same one.
    let converted: ConfigError = ReadError {
        path: PathBuf::from("by-hand.conf"),
        source: io::Error::new(io::ErrorKind::PermissionDenied, "permission denied"),
    }
    .into();
    println!("$ convert a ReadError with From");
    println!("error: {}", Report::from(converted));
    println!();

    // `AnyReport` prints as `Report` does, for an error of any type.
    println!("$ start busy.conf");
    if let Err(error) = start(Path::new("busy.conf")) {
        println!("error: {}", AnyReport::from(error));
    }
    println!();

    println!("$ start server.conf");
    let config = start(Path::new("server.conf"))?;
    println!("started on port {}", config.port);
    Ok(())
}
