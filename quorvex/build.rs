//! Sets the cfg `error_generic_member_access` where the compiler accepts that unstable feature
//! (see feature_probe.rs).

#[path = "feature_probe.rs"]
mod feature_probe;

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=feature_probe.rs");
    feature_probe::set_cfg_if_supported();
}
