//! Compiles the C++ engine into a static library that the proc macro links. The compile logic is
//! in engine_build.rs, shared with the `quorvex-expand` command, which builds the same engine.

use std::path::Path;
use std::process::ExitCode;

#[path = "engine_build.rs"]
mod engine_build;

fn main() -> ExitCode {
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=engine_build.rs");
    let library = engine_build::EngineLibrary {
        library: "quorvex_engine",
        engine: Path::new("engine"),
        source_dirs: &["platform", "derive", "capi"],
    };
    match library.build() {
        Ok(()) => ExitCode::SUCCESS,
        Err(message) => {
            eprintln!("error: quorvex-derive could not build its C++ engine: {message}");
            ExitCode::FAILURE
        }
    }
}
