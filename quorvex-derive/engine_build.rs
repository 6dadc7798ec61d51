//! Compiles C++ engine sources into a static library and tells cargo to link it. Shared by the
//! build scripts of `quorvex-derive` (the proc macro's engine) and `quorvex-expand` (the same
//! engine plus the viewer), which include this file with `#[path]`, so that both compile the
//! engine the same way.
//!
//! Only the system C++ compiler and archiver are used (`CXX` or `c++`, `AR` or `ar`), so that a
//! clean build needs no crate from any registry. The build is for the user's every profile, so
//! it favours a short clean build over peak speed: the engine's own run takes microseconds per
//! derive, its compilation seconds of every user's clean build.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::thread;

// -O1 rather than -O2: most of -O2's extra compile time goes to inlining and code generation
// that the engine's short runs do not repay.
const FLAGS: [&str; 5] = ["-std=c++20", "-O1", "-g0", "-fPIC", "-DNDEBUG"];

/// The sources are compiled as this many translation units, each a generated file that includes
/// a share of them. Parsing the standard headers costs more than compiling most sources, so one
/// unit per source would pay it over and over; a few units still compile in parallel. It follows
/// that names in anonymous namespaces must be unique across the engine's sources.
const UNITS: usize = 4;

/// What to build: the `.cpp` files of `source_dirs` (relative to `engine`, the directory that
/// engine includes are written against) into `lib<library>.a`.
pub struct EngineLibrary<'a> {
    pub library: &'a str,
    pub engine: &'a Path,
    pub source_dirs: &'a [&'a str],
}

impl EngineLibrary<'_> {
    /// Compiles, archives and emits the cargo directives; the error says what failed.
    pub fn build(&self) -> Result<(), String> {
        for dir in self.source_dirs {
            println!("cargo:rerun-if-changed={}", self.engine.join(dir).display());
        }
        for var in ["CXX", "CXXFLAGS", "AR"] {
            println!("cargo:rerun-if-env-changed={var}");
        }
        let out_dir = PathBuf::from(env::var_os("OUT_DIR").ok_or("OUT_DIR is not set")?);
        let sources = self.sources()?;
        let units = unity_units(&sources, &out_dir)?;
        let objects = self.compile_all(&units, &out_dir)?;
        archive(self.library, &objects, &out_dir)?;
        println!("cargo:rustc-link-search=native={}", out_dir.display());
        println!("cargo:rustc-link-lib=static={}", self.library);
        println!("cargo:rustc-link-lib=dylib={}", cxx_runtime());
        Ok(())
    }

    fn sources(&self) -> Result<Vec<PathBuf>, String> {
        let mut sources = Vec::new();
        for dir in self.source_dirs {
            let dir = self.engine.join(dir);
            let entries =
                fs::read_dir(&dir).map_err(|e| format!("cannot read {}: {e}", dir.display()))?;
            for entry in entries {
                let path = entry
                    .map_err(|e| format!("cannot read {}: {e}", dir.display()))?
                    .path();
                if path.extension().is_some_and(|ext| ext == "cpp") {
                    sources.push(path);
                }
            }
        }
        // A stable order keeps the archive, and so the link, reproducible.
        sources.sort();
        Ok(sources)
    }

    fn compile_all(&self, sources: &[PathBuf], out_dir: &Path) -> Result<Vec<PathBuf>, String> {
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
                            if let Err(failure) = self.compile(source, &objects[index]) {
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

    fn compile(&self, source: &Path, object: &Path) -> Result<(), String> {
        let compiler = tool("CXX", "c++");
        let output = std::process::Command::new(&compiler)
            .args(FLAGS)
            .arg(format!("-I{}", self.engine.display()))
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
}

/// Writes the translation units that include `sources`, sharing them out by size (a stand-in for
/// their compile time), largest first onto the lightest unit.
fn unity_units(sources: &[PathBuf], out_dir: &Path) -> Result<Vec<PathBuf>, String> {
    let mut sized = Vec::with_capacity(sources.len());
    for source in sources {
        let fail = |e: std::io::Error| format!("cannot read {}: {e}", source.display());
        let size = fs::metadata(source).map_err(fail)?.len();
        sized.push((size, fs::canonicalize(source).map_err(fail)?));
    }
    sized.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(&b.1)));
    let mut units: Vec<(u64, String)> = vec![(0, String::new()); UNITS.min(sources.len())];
    for (size, source) in sized {
        if let Some(unit) = units.iter_mut().min_by_key(|unit| unit.0) {
            unit.0 += size;
            unit.1 += &format!("#include \"{}\"\n", source.display());
        }
    }
    let mut paths = Vec::with_capacity(units.len());
    for (index, (_, text)) in units.iter().enumerate() {
        let path = out_dir.join(format!("unity{index}.cpp"));
        fs::write(&path, text).map_err(|e| format!("cannot write {}: {e}", path.display()))?;
        paths.push(path);
    }
    Ok(paths)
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

fn archive(library: &str, objects: &[PathBuf], out_dir: &Path) -> Result<(), String> {
    let archive = out_dir.join(format!("lib{library}.a"));
    // `ar` adds to an existing archive, which would keep members of deleted sources.
    if archive.exists() {
        fs::remove_file(&archive)
            .map_err(|e| format!("cannot replace {}: {e}", archive.display()))?;
    }
    let archiver = tool("AR", "ar");
    let output = std::process::Command::new(&archiver)
        .arg("crs")
        .arg(&archive)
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
