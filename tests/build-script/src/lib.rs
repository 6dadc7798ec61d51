//! The build script's logic as a library, so that its choices and command lines can be tested
//! without cargo running it: the very files both build scripts include, and the build scripts
//! themselves, for what each of them builds.

#[path = "../../../quorvex-derive/engine_build/mod.rs"]
pub mod engine_build;

/// quorvex-derive's build script; its `main` runs only as the build script.
#[allow(dead_code)]
#[path = "../../../quorvex-derive/build.rs"]
pub mod derive_build;

/// quorvex-expand's build script.
#[allow(dead_code)]
#[path = "../../../quorvex-expand/build.rs"]
pub mod expand_build;
