//! Compiles the proc macro's own engine sources, plus the viewer's, into the static library this
//! command links: the command runs the very engine the derive runs, not a copy of its logic.

use std::process::ExitCode;

#[path = "../quorvex-derive/engine_build/mod.rs"]
pub mod engine_build;

/// What this build script builds; the build-script tests read it too.
pub const LIBRARY: engine_build::EngineLibrary = engine_build::EngineLibrary {
    library: "quorvex_viewer",
    engine: "../quorvex-derive/engine",
    source_dirs: &["platform", "derive", "capi", "lexer", "viewer"],
    units: engine_build::units::VIEWER,
    entry_points: &["quorvex_expand_source", "quorvex_buffer_free"],
    runs_on: "TARGET",
};

fn main() -> ExitCode {
    match LIBRARY.build() {
        Ok(()) => {
            println!("cargo:rerun-if-changed=build.rs");
            println!("cargo:rerun-if-changed=../quorvex-derive/engine_build");
            ExitCode::SUCCESS
        }
        Err(message) => {
            eprintln!("error: quorvex-expand could not build the C++ engine: {message}");
            ExitCode::FAILURE
        }
    }
}
