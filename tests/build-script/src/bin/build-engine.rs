//! The engine's build as cargo runs a build script, for the tests that run it with stand-in
//! tools: in the environment cargo gives a build script (`OUT_DIR`, `HOST`, `NUM_JOBS` and the
//! tools' variables), it builds the sources of the folders named, under the engine folder named,
//! as the derive's library, in the units the plan makes of them, and prints the error it ends
//! with.
//!
//!   build-engine ENGINE DIR...

use quorvex_build_script::derive_build::LIBRARY;
use quorvex_build_script::engine_build::toolchain::{O1, OG};
use quorvex_build_script::engine_build::{EngineLibrary, Unit};
use quorvex_build_script::plan;
use std::path::Path;
use std::process::ExitCode;

fn main() -> ExitCode {
    let args: Vec<String> = std::env::args().skip(1).collect();
    let Some((engine, dirs)) = args.split_first() else {
        eprintln!("usage: build-engine ENGINE DIR...");
        return ExitCode::from(2);
    };
    let dirs: Vec<&str> = dirs.iter().map(String::as_str).collect();
    let planned =
        plan::plan(Path::new(engine), LIBRARY.library, &dirs).expect("the engine's folders");
    let units: Vec<Unit> = planned
        .into_iter()
        .map(|unit| Unit {
            name: unit.name.leak(),
            level: if unit.level == "O1" { O1 } else { OG },
            sources: unit
                .sources
                .into_iter()
                .map(|s| &*s.leak())
                .collect::<Vec<_>>()
                .leak(),
        })
        .collect();
    let library = EngineLibrary {
        engine,
        source_dirs: &dirs,
        units: &units,
        ..LIBRARY
    };
    match library.build() {
        Ok(()) => ExitCode::SUCCESS,
        Err(message) => {
            eprintln!("{message}");
            ExitCode::FAILURE
        }
    }
}
