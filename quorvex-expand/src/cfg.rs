//! The configuration code is read under: the target's cfg set, the profile's
//! `debug_assertions`, and the names given on top.

use std::process::{Command, Stdio};

/// The cfg set of the target this command was built for, which is the host it runs on: written
/// by the build script from cargo's `CARGO_CFG_*` variables, in `rustc --print cfg`'s form, so
/// that no compiler has to be found or started for it.
const BUILT_IN: &str = include_str!(concat!(env!("OUT_DIR"), "/host_cfg.txt"));

/// The target's cfg set, one `name` or `name="value"` a line: the built-in one, unless a target
/// is named or `RUSTC` names a compiler (whose cfg set may be newer), which `rustc --print cfg`
/// then gives. Without `debug_assertions` and features, which the caller decides.
pub fn target_cfg(target: Option<&str>) -> Result<String, String> {
    let rustc = std::env::var_os("RUSTC");
    let cfg = match (target, rustc) {
        (None, None) => BUILT_IN.to_string(),
        (target, rustc) => rustc_cfg(target, rustc.unwrap_or_else(|| "rustc".into()))?,
    };
    Ok(cfg
        .lines()
        .filter(|line| *line != "debug_assertions" && !line.starts_with("feature="))
        .map(|line| format!("{line}\n"))
        .collect())
}

fn rustc_cfg(target: Option<&str>, rustc: std::ffi::OsString) -> Result<String, String> {
    let mut command = Command::new(&rustc);
    command.args(["--print", "cfg"]);
    if let Some(target) = target {
        command.args(["--target", target]);
    }
    let shown = format!(
        "`{} --print cfg{}`",
        rustc.to_string_lossy(),
        target.map_or(String::new(), |t| format!(" --target {t}"))
    );
    let output = command
        .stderr(Stdio::piped())
        .output()
        .map_err(|e| format!("cannot run {shown} for the configuration: {e}"))?;
    if !output.status.success() {
        let stderr = String::from_utf8_lossy(&output.stderr);
        let reason = stderr.lines().next().unwrap_or("it failed");
        return Err(format!("{shown} gives no configuration: {reason}"));
    }
    Ok(String::from_utf8_lossy(&output.stdout).into_owned())
}

/// The whole configuration: the target's, `debug_assertions` unless for release, then `extra`.
pub fn configuration(
    target: Option<&str>,
    release: bool,
    extra: &[String],
) -> Result<String, String> {
    let mut cfg = target_cfg(target)?;
    if !release {
        cfg.push_str("debug_assertions\n");
    }
    for entry in extra {
        cfg.push_str(entry);
        cfg.push('\n');
    }
    Ok(cfg)
}

/// `feature="NAME"` for each feature.
pub fn feature_entries(features: &[String]) -> Vec<String> {
    features
        .iter()
        .map(|f| format!("feature=\"{f}\""))
        .collect()
}

/// The `--cfg` entries of the flags cargo gives rustc: `CARGO_ENCODED_RUSTFLAGS` (split at
/// 0x1f) when set, else `RUSTFLAGS` (split at blanks).
pub fn rustflags_cfg(var: impl Fn(&str) -> Option<String>) -> Vec<String> {
    let flags: Vec<String> = match var("CARGO_ENCODED_RUSTFLAGS") {
        Some(encoded) => encoded.split('\x1f').map(String::from).collect(),
        None => var("RUSTFLAGS")
            .unwrap_or_default()
            .split_whitespace()
            .map(String::from)
            .collect(),
    };
    let mut entries = Vec::new();
    let mut flags = flags.iter();
    while let Some(flag) = flags.next() {
        let spec = match flag.strip_prefix("--cfg") {
            Some("") => flags.next().map(String::as_str),
            Some(rest) => rest.strip_prefix('='),
            None => None,
        };
        if let Some(entry) = spec.and_then(|spec| crate::options::cfg_entry(spec).ok()) {
            entries.push(entry);
        }
    }
    entries
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn the_built_in_set_is_the_hosts() {
        let cfg = target_cfg(None).unwrap();
        let family = if cfg!(unix) { "unix" } else { "windows" };
        assert!(cfg.lines().any(|line| line == family), "{cfg}");
        let os = format!("target_os=\"{}\"", std::env::consts::OS);
        assert!(cfg.lines().any(|line| line == os), "{cfg}");
        let decided_by_the_crate =
            |line: &str| line == "debug_assertions" || line.starts_with("feature=");
        assert!(!cfg.lines().any(decided_by_the_crate), "{cfg}");
    }

    #[test]
    fn reads_cfgs_from_the_rust_flags() {
        let flags = |encoded: Option<&str>, plain: Option<&str>| {
            let (encoded, plain) = (encoded.map(String::from), plain.map(String::from));
            rustflags_cfg(move |name| match name {
                "CARGO_ENCODED_RUSTFLAGS" => encoded.clone(),
                "RUSTFLAGS" => plain.clone(),
                _ => None,
            })
        };
        assert_eq!(
            flags(
                None,
                Some("-C opt-level=2 --cfg tokio_unstable --cfg=mode=\"fast\" --cfg")
            ),
            ["tokio_unstable", "mode=\"fast\""]
        );
        assert_eq!(
            flags(Some("--cfg\x1fa b\x1f--cfg\x1floom"), Some("--cfg ignored")),
            ["loom"]
        );
    }
}
