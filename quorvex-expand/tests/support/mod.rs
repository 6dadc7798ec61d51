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

/// Compares `actual` with the expected file `dir/name`, or writes it when `QUORVEX_BLESS` is set.
#[allow(dead_code)] // Not every test crate compares files.
pub fn expect_file(dir: &std::path::Path, name: &str, actual: &str) {
    let path = dir.join(name);
    if std::env::var_os("QUORVEX_BLESS").is_some() {
        std::fs::write(&path, actual).expect("the expected file can be written");
        return;
    }
    let expected =
        std::fs::read_to_string(&path).unwrap_or_else(|e| panic!("{}: {e}", path.display()));
    assert!(
        expected == actual,
        "{name} differs; expected:\n{expected}\nactual:\n{actual}"
    );
}

/// `cargo quorvex-expand` in `dir` as cargo runs it, with `CARGO` and `RUSTC` set, no flags from
/// the environment, and PATH the empty folder `empty` (so that no rustfmt is found).
#[allow(dead_code)] // Not every test crate runs it.
pub fn cargo_viewer(dir: &std::path::Path, empty: &std::path::Path) -> std::process::Command {
    std::fs::create_dir_all(empty).unwrap();
    let mut command = std::process::Command::new(env!("CARGO_BIN_EXE_cargo-quorvex-expand"));
    command
        .arg("quorvex-expand")
        .current_dir(dir)
        .env("PATH", empty)
        .env(
            "CARGO",
            std::env::var_os("CARGO").unwrap_or_else(|| "cargo".into()),
        )
        .env("RUSTC", rustc_on_path())
        .env_remove("RUSTFLAGS")
        .env_remove("CARGO_ENCODED_RUSTFLAGS");
    command
}
