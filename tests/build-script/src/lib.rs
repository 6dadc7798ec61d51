//! The build script's logic as a library, so that its choices and command lines can be tested
//! without cargo running it: the very build scripts, for what each of them builds, and the module
//! both include; and the plan their units were made by.

/// quorvex-derive's build script; its `main` runs only as the build script.
#[allow(dead_code)]
#[path = "../../../quorvex-derive/build.rs"]
pub mod derive_build;

/// quorvex-expand's build script, which includes the same module again.
#[allow(dead_code, clippy::duplicate_mod)]
#[path = "../../../quorvex-expand/build.rs"]
pub mod expand_build;

pub use derive_build::engine_build;

/// How the unit tables were made: not compiled by the build scripts, only here.
#[path = "../../../quorvex-derive/engine_build/plan.rs"]
pub mod plan;
