//! What both build-script test files need: a toolchain read from a table instead of the process
//! environment, and a folder to write in.

use quorvex_build_script::engine_build::toolchain::Toolchain;
use std::path::PathBuf;

pub const LINUX: &str = "x86_64-unknown-linux-gnu";

/// A toolchain from a table of variables, for code that runs on `runs_on` (`HOST` or `TARGET`).
pub fn toolchain(runs_on: &str, vars: &[(&str, &str)]) -> Toolchain {
    let lookup = |name: &str| {
        vars.iter()
            .find(|(key, _)| *key == name)
            .map(|(_, value)| value.to_string())
    };
    Toolchain::from_env(runs_on, &lookup).expect("HOST and TARGET are set")
}

/// An empty folder of the test `name`'s own, in the target folder's place for tests' files, with
/// the build rather than in a temporary folder that other programs share.
pub fn scratch(name: &str) -> PathBuf {
    let dir = PathBuf::from(env!("CARGO_TARGET_TMPDIR"))
        .join(format!("build-script-{name}-{}", std::process::id()));
    let _ = std::fs::remove_dir_all(&dir);
    std::fs::create_dir_all(&dir).expect("a folder under the target folder");
    dir
}
