//! Enables the backtrace-provision shapes and tests only where the compiler accepts the
//! unstable error-member-access feature (a nightly compiler, or stable with
//! `RUSTC_BOOTSTRAP=1`), so that a plain `cargo test` on stable needs neither.

use std::env;
use std::fs;
use std::path::PathBuf;
use std::process::{Command, Stdio};

const PROBE: &str = r"
#![feature(error_generic_member_access)]
pub fn probe<'a>(request: &mut std::error::Request<'a>, trace: &'a std::backtrace::Backtrace) {
    request.provide_ref::<std::backtrace::Backtrace>(trace);
}
";

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-env-changed=RUSTC_BOOTSTRAP");
    println!("cargo:rustc-check-cfg=cfg(error_generic_member_access)");
    if probe_compiles() {
        println!("cargo:rustc-cfg=error_generic_member_access");
    }
}

fn probe_compiles() -> bool {
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("cargo sets OUT_DIR"));
    let probe_file = out_dir.join("probe.rs");
    if fs::write(&probe_file, PROBE).is_err() {
        return false;
    }
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    Command::new(rustc)
        .args([
            "--edition",
            "2021",
            "--crate-type",
            "lib",
            "--emit",
            "metadata",
        ])
        .arg("--crate-name")
        .arg("quorvex_consumer_probe")
        .arg("--out-dir")
        .arg(&out_dir)
        .arg(&probe_file)
        .stdout(Stdio::null())
        .stderr(Stdio::null())
        .status()
        .is_ok_and(|status| status.success())
}
