//! A package as cargo builds it: its targets and features from `cargo metadata`, and a target's
//! files, its root and every module file the root declares, found as the compiler finds them.

use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};

use crate::engine::{self, Configuration, ModuleDeclaration};
use crate::json::{self, Value};
use crate::options::TargetChoice;

pub struct Package {
    pub name: String,
    pub manifest_path: PathBuf,
    /// Each feature and what it enables, as the manifest lists them.
    pub features: Vec<(String, Vec<String>)>,
    pub targets: Vec<Target>,
}

pub struct Target {
    pub name: String,
    pub kinds: Vec<String>,
    pub src_path: PathBuf,
    pub edition: u32,
}

impl Target {
    fn is_library(&self) -> bool {
        self.kinds.iter().any(|kind| {
            matches!(
                kind.as_str(),
                "lib" | "rlib" | "dylib" | "cdylib" | "staticlib" | "proc-macro"
            )
        })
    }

    fn is(&self, kind: &str) -> bool {
        self.kinds.iter().any(|k| k == kind)
    }

    pub fn is_proc_macro(&self) -> bool {
        self.is("proc-macro")
    }
}

/// The workspace's packages, from `cargo metadata` (the `CARGO` variable names cargo, as cargo
/// sets it for the commands it runs).
pub fn packages(manifest_path: Option<&str>) -> Result<Vec<Package>, String> {
    let cargo = std::env::var_os("CARGO").unwrap_or_else(|| "cargo".into());
    let mut command = Command::new(&cargo);
    command.args(["metadata", "--format-version", "1", "--no-deps"]);
    if let Some(path) = manifest_path {
        command.args(["--manifest-path", path]);
    }
    let output = command
        .stderr(Stdio::piped())
        .output()
        .map_err(|e| format!("cannot run `{} metadata`: {e}", cargo.to_string_lossy()))?;
    if !output.status.success() {
        let stderr = String::from_utf8_lossy(&output.stderr);
        let reason = stderr
            .lines()
            .find(|line| line.starts_with("error"))
            .or_else(|| stderr.lines().next())
            .unwrap_or("it failed");
        return Err(format!("`cargo metadata` gives no package: {reason}"));
    }
    let text = String::from_utf8_lossy(&output.stdout);
    let metadata = json::parse(&text).map_err(|e| format!("`cargo metadata` printed {e}"))?;
    read_packages(&metadata).ok_or_else(|| "`cargo metadata` printed no package list".into())
}

fn read_packages(metadata: &Value) -> Option<Vec<Package>> {
    let mut packages = Vec::new();
    for package in metadata.get("packages")?.items() {
        let edition = edition_of(package);
        let mut targets = Vec::new();
        for target in package.get("targets")?.items() {
            targets.push(Target {
                name: target.get("name")?.as_str()?.to_string(),
                kinds: strings(target.get("kind")?),
                src_path: PathBuf::from(target.get("src_path")?.as_str()?),
                edition: target.get("edition").map_or(edition, edition_of_value),
            });
        }
        let features = package
            .get("features")
            .map(|features| {
                features
                    .members()
                    .iter()
                    .map(|(name, enables)| (name.clone(), strings(enables)))
                    .collect()
            })
            .unwrap_or_default();
        packages.push(Package {
            name: package.get("name")?.as_str()?.to_string(),
            manifest_path: PathBuf::from(package.get("manifest_path")?.as_str()?),
            features,
            targets,
        });
    }
    Some(packages)
}

fn strings(value: &Value) -> Vec<String> {
    value
        .items()
        .iter()
        .filter_map(|item| item.as_str().map(String::from))
        .collect()
}

fn edition_of(package: &Value) -> u32 {
    package.get("edition").map_or(2015, edition_of_value)
}

fn edition_of_value(value: &Value) -> u32 {
    value.as_str().and_then(|e| e.parse().ok()).unwrap_or(2015)
}

/// The package named, or the one whose directory holds `cwd` (the innermost), or the only one.
pub fn select_package<'a>(
    packages: &'a [Package],
    name: Option<&str>,
    cwd: &Path,
) -> Result<&'a Package, String> {
    let names = || {
        packages
            .iter()
            .map(|p| p.name.as_str())
            .collect::<Vec<_>>()
            .join(", ")
    };
    if let Some(name) = name {
        return packages
            .iter()
            .find(|p| p.name == name)
            .ok_or_else(|| format!("no package `{name}` in the workspace (it has {})", names()));
    }
    let around_cwd = packages
        .iter()
        .filter(|p| {
            p.manifest_path
                .parent()
                .is_some_and(|dir| cwd.starts_with(dir))
        })
        .max_by_key(|p| p.manifest_path.components().count());
    match (around_cwd, packages) {
        (Some(package), _) => Ok(package),
        (None, [only]) => Ok(only),
        _ => Err(format!(
            "the workspace has several packages ({}): choose one with -p NAME",
            names()
        )),
    }
}

/// The target chosen, or else the library, or else the only binary.
pub fn select_target<'a>(
    package: &'a Package,
    choice: Option<&TargetChoice>,
) -> Result<&'a Target, String> {
    let named = |kind: &str, name: &str, option: &str| {
        package
            .targets
            .iter()
            .find(|t| t.is(kind) && t.name == name)
            .ok_or_else(|| {
                let list = listed(package, |t| t.is(kind));
                format!(
                    "`{}` has no {kind} target `{name}` ({option} takes one of: {list})",
                    package.name
                )
            })
    };
    match choice {
        Some(TargetChoice::Lib) => package
            .targets
            .iter()
            .find(|t| t.is_library())
            .ok_or_else(|| format!("`{}` has no library target", package.name)),
        Some(TargetChoice::Bin(name)) => named("bin", name, "--bin"),
        Some(TargetChoice::Test(name)) => named("test", name, "--test"),
        Some(TargetChoice::Example(name)) => named("example", name, "--example"),
        Some(TargetChoice::Bench(name)) => named("bench", name, "--bench"),
        None => {
            if let Some(lib) = package.targets.iter().find(|t| t.is_library()) {
                return Ok(lib);
            }
            let bins: Vec<&Target> = package.targets.iter().filter(|t| t.is("bin")).collect();
            match bins.as_slice() {
                [only] => Ok(only),
                [] => Err(format!(
                    "`{}` has no library or binary: choose a target with --test, --example \
                     or --bench",
                    package.name
                )),
                _ => Err(format!(
                    "`{}` has several binaries ({}): choose one with --bin NAME",
                    package.name,
                    listed(package, |t| t.is("bin"))
                )),
            }
        }
    }
}

fn listed(package: &Package, keep: impl Fn(&Target) -> bool) -> String {
    let names: Vec<&str> = package
        .targets
        .iter()
        .filter(|t| keep(t))
        .map(|t| t.name.as_str())
        .collect();
    if names.is_empty() {
        "none".into()
    } else {
        names.join(", ")
    }
}

/// The features cargo enables for the package: those asked for (`pkg/feature` for this package
/// too), `default` unless told not to, or every one, and all that each of them enables in turn.
/// A `dep:` entry enables a dependency only, and `dep?/feature` does not enable `dep`.
pub fn enabled_features(
    package: &Package,
    requested: &[String],
    all: bool,
    no_default: bool,
) -> Result<Vec<String>, String> {
    let known = |name: &str| package.features.iter().find(|(n, _)| n == name);
    let mut pending: Vec<String> = Vec::new();
    for feature in requested {
        let name = match feature.split_once('/') {
            Some((owner, name)) if owner == package.name => name,
            Some(_) => continue,
            None => feature.as_str(),
        };
        if known(name).is_none() {
            return Err(format!(
                "`{}` has no feature `{name}` (it has: {})",
                package.name,
                feature_list(package)
            ));
        }
        pending.push(name.to_string());
    }
    if all {
        pending.extend(package.features.iter().map(|(name, _)| name.clone()));
    }
    if !no_default && known("default").is_some() {
        pending.push("default".into());
    }
    let mut enabled: Vec<String> = Vec::new();
    while let Some(name) = pending.pop() {
        let Some((_, enables)) = known(&name) else {
            continue;
        };
        if enabled.contains(&name) {
            continue;
        }
        enabled.push(name);
        for entry in enables {
            if entry.starts_with("dep:") {
                continue;
            }
            match entry.split_once('/') {
                Some((dependency, _)) if !dependency.ends_with('?') => {
                    pending.push(dependency.to_string())
                }
                Some(_) => {}
                None => pending.push(entry.clone()),
            }
        }
    }
    enabled.sort();
    Ok(enabled)
}

fn feature_list(package: &Package) -> String {
    let names: Vec<&str> = package.features.iter().map(|(n, _)| n.as_str()).collect();
    if names.is_empty() {
        "none".into()
    } else {
        names.join(", ")
    }
}

/// A file of the crate, read.
pub struct CrateFile {
    pub path: PathBuf,
    /// As messages and headers name it: relative to the current directory when under it.
    pub name: String,
    pub source: Vec<u8>,
    /// The file and the number of its module declaration whose contents this file is.
    pub parent: Option<(usize, usize)>,
    /// Whether `mod x;` in it is looked for beside it (a crate root, a `mod.rs`, a file named by
    /// `#[path]`), rather than in a folder of its name.
    owns_directory: bool,
    canonical: PathBuf,
}

/// The target's root file and every module file it declares, under the configuration, each
/// after the file that declares it. A module whose file is missing, or that would include a file
/// around it again, is left out with a warning, as the compiler would refuse it.
pub fn crate_files(
    root: &Path,
    cwd: &Path,
    configuration: Configuration,
    warn: &mut dyn FnMut(String),
) -> Result<Vec<CrateFile>, String> {
    let mut files = vec![read_file(root, cwd, None, true)?];
    let mut next = 0;
    while next < files.len() {
        let declared =
            engine::declared_modules(&files[next].source, &files[next].name, configuration)?;
        for (number, declaration) in declared.iter().enumerate() {
            let candidates = module_candidates(&files[next], declaration);
            let Some((path, owns_directory)) = candidates.iter().find(|(path, _)| path.is_file())
            else {
                let tried: Vec<String> = candidates.iter().map(|(p, _)| shown(p, cwd)).collect();
                warn(format!(
                    "{}: module `{}` not read: no file {}",
                    files[next].name,
                    declaration.name,
                    tried.join(" or ")
                ));
                continue;
            };
            let file = read_file(path, cwd, Some((next, number)), *owns_directory)?;
            if includes_itself(&files, next, &file.canonical) {
                warn(format!(
                    "{}: module `{}` not read: {} is already a module around it",
                    files[next].name, declaration.name, file.name
                ));
                continue;
            }
            files.push(file);
        }
        next += 1;
    }
    Ok(files)
}

fn read_file(
    path: &Path,
    cwd: &Path,
    parent: Option<(usize, usize)>,
    owns_directory: bool,
) -> Result<CrateFile, String> {
    let name = shown(path, cwd);
    let source = std::fs::read(path).map_err(|e| format!("cannot read {name}: {e}"))?;
    Ok(CrateFile {
        canonical: std::fs::canonicalize(path).unwrap_or_else(|_| path.to_path_buf()),
        path: path.to_path_buf(),
        name,
        source,
        parent,
        owns_directory,
    })
}

fn shown(path: &Path, cwd: &Path) -> String {
    path.strip_prefix(cwd)
        .unwrap_or(path)
        .to_string_lossy()
        .into_owned()
}

fn includes_itself(files: &[CrateFile], mut at: usize, canonical: &Path) -> bool {
    loop {
        if files[at].canonical == canonical {
            return true;
        }
        match files[at].parent {
            Some((parent, _)) => at = parent,
            None => return false,
        }
    }
}

/// Where the compiler looks for a declared module's file, and whether that file would own its
/// directory: `name.rs` or `name/mod.rs` in the declaring file's module directory (its own
/// directory, or for `a.rs` the folder `a`), below the inline modules around the declaration
/// (each named by its `path` or its name); a `path` attribute instead names the file itself,
/// from the declaring file's directory, or from that module directory inside inline modules.
fn module_candidates(parent: &CrateFile, declaration: &ModuleDeclaration) -> Vec<(PathBuf, bool)> {
    let file_dir = parent.path.parent().unwrap_or(Path::new("")).to_path_buf();
    let mut dir = file_dir.clone();
    if !parent.owns_directory {
        if let Some(stem) = parent.path.file_stem() {
            dir.push(stem);
        }
    }
    for (name, path) in &declaration.inline_modules {
        dir.push(if path.is_empty() { name } else { path });
    }
    if !declaration.path.is_empty() {
        let base = if declaration.inline_modules.is_empty() {
            file_dir
        } else {
            dir
        };
        return vec![(base.join(&declaration.path), true)];
    }
    vec![
        (dir.join(format!("{}.rs", declaration.name)), false),
        (dir.join(&declaration.name).join("mod.rs"), true),
    ]
}

#[cfg(test)]
mod tests {
    use super::*;

    fn package(features: &[(&str, &[&str])]) -> Package {
        Package {
            name: "app".into(),
            manifest_path: "/w/app/Cargo.toml".into(),
            features: features
                .iter()
                .map(|(n, e)| (n.to_string(), e.iter().map(|s| s.to_string()).collect()))
                .collect(),
            targets: Vec::new(),
        }
    }

    #[test]
    fn enables_features_as_cargo_does() {
        let package = package(&[
            ("default", &["std", "fmt"]),
            ("std", &["dep:libc", "alloc"]),
            ("alloc", &[]),
            ("fmt", &["serde?/std"]),
            ("serde", &["dep:serde"]),
            ("json", &["serde/std"]),
            ("extra", &[]),
        ]);
        let cases: &[(&[&str], bool, bool, &[&str])] = &[
            (&[], false, false, &["alloc", "default", "fmt", "std"]),
            (&[], false, true, &[]),
            (
                &["json", "app/extra", "other/x"],
                false,
                true,
                &["extra", "json", "serde"],
            ),
            (
                &[],
                true,
                true,
                &["alloc", "default", "extra", "fmt", "json", "serde", "std"],
            ),
        ];
        for (requested, all, no_default, expected) in cases {
            let requested: Vec<String> = requested.iter().map(|s| s.to_string()).collect();
            assert_eq!(
                enabled_features(&package, &requested, *all, *no_default).unwrap(),
                *expected,
                "{requested:?} all={all} no_default={no_default}"
            );
        }
        let error = enabled_features(&package, &["nope".into()], false, false).unwrap_err();
        assert!(error.contains("no feature `nope`"), "{error}");
    }

    #[test]
    fn finds_module_files_where_the_compiler_does() {
        let file = |path: &str, owns_directory: bool| CrateFile {
            path: path.into(),
            name: path.into(),
            source: Vec::new(),
            parent: None,
            owns_directory,
            canonical: path.into(),
        };
        let declaration = |name: &str, path: &str, inline: &[(&str, &str)]| ModuleDeclaration {
            name: name.into(),
            path: path.into(),
            inline_modules: inline
                .iter()
                .map(|(n, p)| (n.to_string(), p.to_string()))
                .collect(),
        };
        type Case<'a> = (CrateFile, ModuleDeclaration, &'a [(&'a str, bool)]);
        let cases: &[Case] = &[
            (
                file("src/lib.rs", true),
                declaration("errors", "", &[]),
                &[("src/errors.rs", false), ("src/errors/mod.rs", true)],
            ),
            (
                file("src/errors.rs", false),
                declaration("io", "", &[]),
                &[("src/errors/io.rs", false), ("src/errors/io/mod.rs", true)],
            ),
            (
                file("src/errors.rs", false),
                declaration("io", "x.rs", &[]),
                &[("src/x.rs", true)],
            ),
            (
                file("src/errors.rs", false),
                declaration("io", "x.rs", &[("outer", ""), ("inner", "moved")]),
                &[("src/errors/outer/moved/x.rs", true)],
            ),
            (
                file("src/lib.rs", true),
                declaration("io", "", &[("outer", "")]),
                &[("src/outer/io.rs", false), ("src/outer/io/mod.rs", true)],
            ),
        ];
        for (parent, declaration, expected) in cases {
            let found = module_candidates(parent, declaration);
            let expected: Vec<(PathBuf, bool)> = expected
                .iter()
                .map(|(p, o)| (PathBuf::from(p), *o))
                .collect();
            assert_eq!(found, expected, "{} {declaration:?}", parent.name);
        }
    }

    #[test]
    fn selects_the_package_and_target_as_cargo_does() {
        let target = |name: &str, kind: &str| Target {
            name: name.into(),
            kinds: vec![kind.into()],
            src_path: format!("/w/{name}.rs").into(),
            edition: 2021,
        };
        let mut app = package(&[]);
        app.targets = vec![
            target("app", "bin"),
            target("tool", "bin"),
            target("it", "test"),
        ];
        let mut lib = package(&[]);
        lib.name = "lib".into();
        lib.manifest_path = "/w/lib/Cargo.toml".into();
        lib.targets = vec![target("lib", "proc-macro"), target("main", "bin")];
        let packages = [app, lib];
        let pick = |name: Option<&str>, cwd: &str| {
            select_package(&packages, name, Path::new(cwd)).map(|p| p.name.clone())
        };
        assert_eq!(pick(None, "/w/lib/src").unwrap(), "lib");
        assert_eq!(pick(Some("app"), "/w/lib").unwrap(), "app");
        assert!(pick(None, "/w").unwrap_err().contains("choose one with -p"));
        assert!(pick(Some("x"), "/w").is_err());

        let target_of = |package: &Package, choice: Option<TargetChoice>| {
            select_target(package, choice.as_ref()).map(|t| t.name.clone())
        };
        assert_eq!(target_of(&packages[1], None).unwrap(), "lib");
        // Whatever crate type the library is built as, it is the library.
        for kind in ["lib", "rlib", "dylib", "cdylib", "staticlib", "proc-macro"] {
            let mut only = package(&[]);
            only.targets = vec![target("main", "bin"), target("core", kind)];
            assert_eq!(target_of(&only, None).unwrap(), "core", "{kind}");
        }
        let several = target_of(&packages[0], None).unwrap_err();
        assert!(several.contains("app, tool"), "{several}");
        assert_eq!(
            target_of(&packages[0], Some(TargetChoice::Test("it".into()))).unwrap(),
            "it"
        );
        assert!(target_of(&packages[0], Some(TargetChoice::Lib)).is_err());
        assert!(target_of(&packages[0], Some(TargetChoice::Example("e".into()))).is_err());
    }
}
