//! Enables the backtrace-provision shapes and tests only where the compiler accepts the
//! unstable error-member-access feature (a nightly compiler, or stable with
//! `RUSTC_BOOTSTRAP=1`), so that a plain `cargo test` on stable needs neither. The probe is the
//! library's own, so the tests are on exactly where the library provides.

#[path = "../../quorvex/feature_probe.rs"]
mod feature_probe;

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=../../quorvex/feature_probe.rs");
    feature_probe::set_cfg_if_supported();
}
