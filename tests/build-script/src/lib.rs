//! The build script's logic as a library, so that its choices and command lines can be tested
//! without cargo running it: the very file both build scripts include.

#[path = "../../../quorvex-derive/engine_build/mod.rs"]
pub mod engine_build;
