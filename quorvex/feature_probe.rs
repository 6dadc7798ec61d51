//! Detects whether the compiler lets code use the unstable generic member access of
//! `std::error::Error` (`provide` and `std::error::Request`), which backtrace provision needs.
//!
//! A probe is compiled with the same compiler; on a nightly compiler, or a stable one run with
//! `RUSTC_BOOTSTRAP=1`, it builds and the cfg `error_generic_member_access` is set. The build
//! scripts of `quorvex` and of its consumer tests both include this file, so that the library and
//! the tests of what it generates cannot disagree on the feature.

use std::env;
use std::fs;
use std::path::PathBuf;
use std::process::{Command, Stdio};

const PROBE: &str = r#"
#![feature(error_generic_member_access)]
#[derive(Debug)]
pub struct Probe;
impl core::fmt::Display for Probe {
    fn fmt(&self, f: &mut core::fmt::Formatter<'_>) -> core::fmt::Result {
        f.write_str("probe")
    }
}
impl std::error::Error for Probe {
    fn provide<'a>(&'a self, request: &mut std::error::Request<'a>) {
        request.provide_ref::<Probe>(self);
    }
}
"#;

/// Declares the cfg to the compiler's checks and sets it for this package when the probe builds.
pub fn set_cfg_if_supported() {
    println!("cargo:rerun-if-env-changed=RUSTC_BOOTSTRAP");
    println!("cargo::rustc-check-cfg=cfg(error_generic_member_access)");
    if probe_compiles() {
        println!("cargo::rustc-cfg=error_generic_member_access");
    }
}

fn probe_compiles() -> bool {
    let (Some(rustc), Some(out_dir)) = (env::var_os("RUSTC"), env::var_os("OUT_DIR")) else {
        return false;
    };
    let out_dir = PathBuf::from(out_dir);
    let source = out_dir.join("probe_error_generic_member_access.rs");
    if fs::write(&source, PROBE).is_err() {
        return false;
    }
    let mut command = Command::new(rustc);
    command
        .args([
            "--edition",
            "2021",
            "--crate-type",
            "lib",
            "--crate-name",
            "quorvex_probe",
        ])
        .args(["--emit", "metadata", "--out-dir"])
        .arg(&out_dir)
        .arg(&source)
        .stdout(Stdio::null())
        .stderr(Stdio::null());
    if let Ok(target) = env::var("TARGET") {
        command.args(["--target", &target]);
    }
    command.status().is_ok_and(|status| status.success())
}
