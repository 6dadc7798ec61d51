//! Compiles the proc macro's own engine sources, plus the viewer's, into the static library this
//! command links: the command runs the very engine the derive runs, not a copy of its logic.
//! Also writes the cfg set of the target the command is built for, the host it will run on, so
//! that it knows it without a compiler.

use std::process::ExitCode;

#[path = "../quorvex-derive/engine_build/mod.rs"]
pub mod engine_build;

/// What this build script builds; the build-script tests read it too.
pub const LIBRARY: engine_build::EngineLibrary = engine_build::EngineLibrary {
    library: "quorvex_viewer",
    engine: "../quorvex-derive/engine",
    source_dirs: &[
        "platform/base",
        "platform/text",
        "platform/tokens",
        "platform/wire",
        "platform/parse",
        "platform/quote",
        "derive",
        "capi",
        "lexer",
        "viewer",
    ],
    units: engine_build::units::VIEWER,
    entry_points: &[
        "quorvex_view_modules",
        "quorvex_view_crate",
        "quorvex_buffer_free",
    ],
    runs_on: "TARGET",
};

fn main() -> ExitCode {
    if let Err(message) = write_target_cfg() {
        eprintln!("error: quorvex-expand could not write its target's cfg set: {message}");
        return ExitCode::FAILURE;
    }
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

/// `OUT_DIR/host_cfg.txt`: cargo's `CARGO_CFG_NAME` variables as `rustc --print cfg` prints
/// them, one `name` or `name="value"` a line, sorted; the profile's and the package's own
/// (`debug_assertions`, `feature`) left out, as they are the viewed crate's to decide.
fn write_target_cfg() -> Result<(), String> {
    let mut lines = Vec::new();
    for (key, value) in std::env::vars() {
        let Some(name) = key.strip_prefix("CARGO_CFG_") else {
            continue;
        };
        let name = name.to_lowercase();
        if name == "debug_assertions" || name == "feature" {
            continue;
        }
        // Keys whose value may be empty (`target_env=""` on most targets) from names that take
        // none (`unix`): cargo writes both as an empty variable.
        let keyed = matches!(name.as_str(), "target_env" | "target_abi" | "target_vendor");
        if value.is_empty() && !keyed {
            lines.push(name);
            continue;
        }
        for value in value.split(',') {
            lines.push(format!("{name}=\"{value}\""));
        }
    }
    lines.sort();
    let out_dir = std::env::var_os("OUT_DIR").ok_or("OUT_DIR is not set")?;
    let text: String = lines.iter().map(|line| format!("{line}\n")).collect();
    let path = std::path::Path::new(&out_dir).join("host_cfg.txt");
    std::fs::write(&path, text).map_err(|e| format!("{}: {e}", path.display()))
}
