//! Compiles the C++ engine into a static library that the proc macro links. The compile logic is
//! in engine_build/, shared with the `quorvex-expand` command, which builds the same engine.

use std::process::ExitCode;

#[path = "engine_build/mod.rs"]
pub mod engine_build;

/// What this build script builds; the build-script tests read it too.
pub const LIBRARY: engine_build::EngineLibrary = engine_build::EngineLibrary {
    library: "quorvex_engine",
    engine: "engine",
    source_dirs: &[
        "platform/base",
        "platform/text",
        "platform/tokens",
        "platform/wire",
        "platform/parse",
        "platform/quote",
        "derive",
        "capi",
    ],
    units: engine_build::units::PROC_MACRO,
    entry_points: &["quorvex_derive_error", "quorvex_buffer_free"],
    runs_on: "HOST",
};

fn main() -> ExitCode {
    match LIBRARY.build() {
        Ok(()) => {
            println!("cargo:rerun-if-changed=build.rs");
            println!("cargo:rerun-if-changed=engine_build");
            ExitCode::SUCCESS
        }
        Err(message) => {
            let message = engine_build::keep(message);
            eprintln!("error: quorvex-derive could not build its C++ engine: {message}");
            ExitCode::FAILURE
        }
    }
}
