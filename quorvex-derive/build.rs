//! Compiles the C++ engine into a static library that the proc macro links.
//!
//! Only the system C++ compiler and archiver are used (`CXX` or `c++`, `AR` or `ar`), so that a
//! clean build needs no crate from any registry. Translation units compile in parallel; the
//! build is for the user's every profile, so it favours a short clean build over peak speed.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, ExitCode};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::thread;

const LIBRARY: &str = "quorvex_engine";
const SOURCE_DIRS: [&str; 3] = ["engine/platform", "engine/derive", "engine/capi"];
const FLAGS: [&str; 6] = ["-std=c++20", "-O2", "-g0", "-fPIC", "-DNDEBUG", "-Iengine"];

fn main() -> ExitCode {
    match build() {
        Ok(()) => ExitCode::SUCCESS,
        Err(message) => {
            eprintln!("error: quorvex-derive could not build its C++ engine: {message}");
            ExitCode::FAILURE
        }
    }
}

fn build() -> Result<(), String> {
    println!("cargo:rerun-if-changed=build.rs");
    for dir in SOURCE_DIRS {
        println!("cargo:rerun-if-changed={dir}");
    }
    for var in ["CXX", "CXXFLAGS", "AR"] {
        println!("cargo:rerun-if-env-changed={var}");
    }
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").ok_or("OUT_DIR is not set")?);
    let sources = engine_sources()?;
    let objects = compile_all(&sources, &out_dir)?;
    archive(&objects, &out_dir)?;
    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={LIBRARY}");
    println!("cargo:rustc-link-lib=dylib={}", cxx_runtime());
    Ok(())
}

fn engine_sources() -> Result<Vec<PathBuf>, String> {
    let mut sources = Vec::new();
    for dir in SOURCE_DIRS {
        let entries = fs::read_dir(dir).map_err(|e| format!("cannot read {dir}: {e}"))?;
        for entry in entries {
            let path = entry.map_err(|e| format!("cannot read {dir}: {e}"))?.path();
            if path.extension().is_some_and(|ext| ext == "cpp") {
                sources.push(path);
            }
        }
    }
    // A stable order keeps the archive, and so the link, reproducible.
    sources.sort();
    Ok(sources)
}

fn compile_all(sources: &[PathBuf], out_dir: &Path) -> Result<Vec<PathBuf>, String> {
    let objects: Vec<PathBuf> = sources
        .iter()
        .map(|source| out_dir.join(object_name(source)))
        .collect();
    let workers = thread::available_parallelism()
        .map_or(1, |n| n.get())
        .min(sources.len());
    // Workers take the next source from a shared counter: translation units differ widely in
    // cost, so a fixed split would leave cores idle.
    let next = AtomicUsize::new(0);
    let failures: Vec<String> = thread::scope(|scope| {
        let handles: Vec<_> = (0..workers)
            .map(|_| {
                scope.spawn(|| {
                    let mut failures = Vec::new();
                    loop {
                        let index = next.fetch_add(1, Ordering::Relaxed);
                        let Some(source) = sources.get(index) else {
                            break failures;
                        };
                        if let Err(failure) = compile(source, &objects[index]) {
                            failures.push(failure);
                        }
                    }
                })
            })
            .collect();
        handles
            .into_iter()
            .flat_map(|handle| {
                handle
                    .join()
                    .unwrap_or_else(|_| vec!["a compile worker panicked".into()])
            })
            .collect()
    });
    match failures.is_empty() {
        true => Ok(objects),
        false => Err(failures.join("\n")),
    }
}

fn compile(source: &Path, object: &Path) -> Result<(), String> {
    let compiler = tool("CXX", "c++");
    let output = Command::new(&compiler)
        .args(FLAGS)
        .args(extra_flags())
        .arg("-c")
        .arg(source)
        .arg("-o")
        .arg(object)
        .output()
        .map_err(|e| {
            format!("cannot run the C++ compiler {compiler:?} (set CXX to choose one): {e}")
        })?;
    if !output.status.success() {
        eprintln!("{}", String::from_utf8_lossy(&output.stderr));
        return Err(format!(
            "{compiler:?} failed on {} ({}); its messages are above",
            source.display(),
            output.status
        ));
    }
    Ok(())
}

// `engine/platform/wire.cpp` becomes `platform-wire.o`: sources in different folders may share a
// file name.
fn object_name(source: &Path) -> String {
    let folder = source
        .parent()
        .and_then(Path::file_name)
        .unwrap_or_default();
    let stem = source.file_stem().unwrap_or_default();
    format!("{}-{}.o", folder.to_string_lossy(), stem.to_string_lossy())
}

fn archive(objects: &[PathBuf], out_dir: &Path) -> Result<(), String> {
    let library = out_dir.join(format!("lib{LIBRARY}.a"));
    // `ar` adds to an existing archive, which would keep members of deleted sources.
    if library.exists() {
        fs::remove_file(&library)
            .map_err(|e| format!("cannot replace {}: {e}", library.display()))?;
    }
    let archiver = tool("AR", "ar");
    let output = Command::new(&archiver)
        .arg("crs")
        .arg(&library)
        .args(objects)
        .output()
        .map_err(|e| format!("cannot run the archiver {archiver:?} (set AR to choose one): {e}"))?;
    if !output.status.success() {
        eprintln!("{}", String::from_utf8_lossy(&output.stderr));
        return Err(format!(
            "{archiver:?} failed ({}); its messages are above",
            output.status
        ));
    }
    Ok(())
}

fn tool(var: &str, default: &str) -> OsString {
    env::var_os(var)
        .filter(|value| !value.is_empty())
        .unwrap_or_else(|| default.into())
}

fn extra_flags() -> Vec<String> {
    env::var("CXXFLAGS")
        .map(|flags| flags.split_whitespace().map(String::from).collect())
        .unwrap_or_default()
}

fn cxx_runtime() -> &'static str {
    match env::var("CARGO_CFG_TARGET_OS").as_deref() {
        Ok("macos" | "ios" | "freebsd" | "openbsd") => "c++",
        _ => "stdc++",
    }
}
