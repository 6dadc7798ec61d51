//! Enables the backtrace-provision shapes and tests only where the compiler accepts the
//! unstable error-member-access feature (a nightly compiler, or stable with
//! `RUSTC_BOOTSTRAP=1`), so that a plain `cargo test` on stable needs neither. The probe is the
//! library's own, so the tests are on exactly where the library provides.

#[path = "../../quorvex/feature_probe.rs"]
mod feature_probe;

use std::path::PathBuf;

/// The deepest nesting the derive reads (the engine's `kMaxNesting`): a type of that many levels
/// and a format argument in that many parentheses must expand and compile.
const DEEPEST: usize = 512;

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=../../quorvex/feature_probe.rs");
    feature_probe::set_cfg_if_supported();
    write_deep_nesting();
}

/// `tests/deep_nesting.rs` includes these types: written out, each would be a line of a thousand
/// parentheses.
fn write_deep_nesting() {
    // The field type's `u8` is a level of its own.
    let field_type = format!("{}u8{}", "(".repeat(DEEPEST - 1), ")".repeat(DEEPEST - 1));
    let argument = format!("{}.0{}", "(".repeat(DEEPEST), ")".repeat(DEEPEST));
    let source = format!(
        "#[derive(Debug, quorvex::Error)]\n\
         #[error(\"deep {{0}}\")]\n\
         pub struct DeepType(pub {field_type});\n\
         #[derive(Debug, quorvex::Error)]\n\
         #[error(\"{{}}\", {argument})]\n\
         pub struct DeepArgument(pub u8);\n"
    );
    let out = PathBuf::from(std::env::var_os("OUT_DIR").expect("cargo sets OUT_DIR"));
    std::fs::write(out.join("deep_nesting.rs"), source).expect("OUT_DIR is writable");
}
