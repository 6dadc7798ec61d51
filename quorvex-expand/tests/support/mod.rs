//! What the viewer's test crates share.

use std::path::PathBuf;

/// The compiler the viewer asks for the configuration, found on PATH before a test empties PATH
/// (so that no rustfmt is found): the viewer is then told it through `RUSTC`.
pub fn rustc_on_path() -> PathBuf {
    let path = std::env::var_os("PATH").unwrap_or_default();
    std::env::split_paths(&path)
        .map(|dir| dir.join(format!("rustc{}", std::env::consts::EXE_SUFFIX)))
        .find(|rustc| rustc.is_file())
        .expect("rustc is on PATH")
}
