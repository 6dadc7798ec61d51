#!/usr/bin/env python3
"""End-to-end build cost of `#[derive(Error)]`: a generated consumer crate of error types, built in
three flavours, the derive's cost shown as ratios to the same crate with the expansion written out.

  quorvex      #[derive(Error)] from this repository
  expanded     exactly what quorvex generates for the same types, as source, over the runtime crate
               alone: the limit, a build that pays no macro cost at all
  derive_more  derive_more 0.99's Display, Error and From, from Debian's librust-derive-more-dev

Every crate of ours is packaged and reached through a directory source, as a user reaches it from
the registry. Runs interleave the flavours, in a rotating order, so that the drift of a shared
machine hits all alike; every figure is a median. See README.md beside this file.
"""

import argparse
import hashlib
import json
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tarfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
CONSUMER = "bench_consumer"
FLAVOURS = ("quorvex", "expanded", "derive_more")
# With --baseline, a fourth flavour: the same quorvex types over the quorvex of another checkout
# (an earlier commit, say), measured in the same interleaved runs as the others.
BASELINE = "baseline"
DEBIAN_PACKAGE = "librust-derive-more-dev"


# ---- the error types ---------------------------------------------------------------------------
# Each type is written once, as a list of parts whose attributes differ per flavour. `expanded`
# gets the bare types (its impls come from the viewer), so every flavour compiles the same items.


def message(flavour, text, refs):
    """A message with field references: `refs` is a list of (field, spec) in order of use."""
    if flavour == "quorvex":
        return '#[error("' + text + "".join(f" {{{field}{spec}}}" for field, spec in refs) + '")]'
    if flavour == "derive_more":
        specs = "".join(f" {{{spec}}}" for _, spec in refs)
        # derive_more binds tuple fields as `_0`, `_1`.
        args = "".join(f", _{field}" if field.isdigit() else f", {field}" for field, _ in refs)
        return f'#[display(fmt = "{text}{specs}"{args})]'
    return ""


def attr(flavour, quorvex="", derive_more=""):
    return {"quorvex": quorvex, "derive_more": derive_more}.get(flavour, "")


def derives(flavour, with_from):
    if flavour == "quorvex":
        return "#[derive(Debug, Error)]"
    if flavour == "derive_more":
        return "#[derive(Debug, Display, Error" + (", From)]" if with_from else ")]")
    return "#[derive(Debug)]"


def field_refs(i):
    """One to three references, `{}` and `{:?}` both."""
    fields = [("path", ""), ("line", ":?"), ("column", "")]
    return fields[: 1 + i % 3]


def enum_type(i, flavour):
    """Six variants: field references, an io::Error source with From, a ParseIntError source, a
    unit variant, a tuple variant and a transparent variant."""
    transparent = attr(flavour, quorvex="#[error(transparent)]")
    variants = [
        message(flavour, "config is invalid at", field_refs(i)),
        "Config { path: String, line: u32, column: u32 },",
        message(flavour, "i/o failed", []),
        # derive_more takes `from` on the variant, quorvex on the field.
        f"{attr(flavour, derive_more='#[from] ')}Io({attr(flavour, quorvex='#[from] ')}io::Error),",
        message(flavour, "bad number in", [("input", ":?")]),
        "Parse { input: String, source: ParseIntError },",
        message(flavour, "unexpected end of input", []),
        "Eof,",
        message(flavour, "status", [("0", ""), ("1", ":?")]),
        "Status(u16, String),",
        transparent,
        "Float(ParseFloatError),",
    ]
    body = "\n".join(f"    {line}" for line in variants if line)
    return f"{derives(flavour, True)}\npub enum Enum{i} {{\n{body}\n}}\n"


def struct_type(i, flavour):
    """Four shapes in turn: field references, a From source, a tuple, a transparent wrapper."""
    shape = i % 4
    if shape == 0:
        head = message(flavour, "record failed at", field_refs(i))
        body = " { pub path: String, pub line: u32, pub column: u32 }"
        with_from = False
    elif shape == 1:
        head = message(flavour, "write failed", [])
        body = f" {{ {attr(flavour, quorvex='#[from] ')}pub source: io::Error }}"
        with_from = True
    elif shape == 2:
        head = message(flavour, "request refused", [("0", ""), ("1", ":?")])
        body = "(pub u16, pub String);"
        with_from = False
    else:
        head = attr(flavour, quorvex="#[error(transparent)]")
        body = f"({attr(flavour, quorvex='#[from] ')}pub ParseIntError);"
        with_from = True
    lines = [derives(flavour, with_from), head, f"pub struct Struct{i}{body}"]
    return "\n".join(line for line in lines if line) + "\n"


def record_type(i):
    """A plain data type for serde's derive, alike in every flavour."""
    return f"#[derive(serde::Serialize)]\npub struct Record{i} {{ pub name: String, pub line: u32 }}\n"


def types_source(flavour, enums, structs, serde):
    if flavour == BASELINE:
        flavour = "quorvex"
    preamble = {
        "quorvex": "use quorvex::Error;\n",
        "derive_more": "use derive_more::{Display, Error, From};\n",
        "expanded": "",
    }[flavour]
    items = [enum_type(i, flavour) for i in range(enums)]
    items += [struct_type(i, flavour) for i in range(structs)]
    if serde:
        items += [record_type(i) for i in range(structs)]
    return (
        "//! Generated by bench/run.py; not to be edited.\n#![allow(dead_code, non_shorthand_field_patterns)]\n\n"
        + preamble
        + "use std::io;\nuse std::num::{ParseFloatError, ParseIntError};\n\n"
        + "\n".join(items)
    )


# ---- the crates ----------------------------------------------------------------------------------
# A user gets our crates from the registry: packaged, unpacked into cargo's registry cache, built
# as non-local packages (no incremental compilation, warnings capped). A path dependency is built
# as a local package instead, which no user gets. So every flavour reaches its dependencies
# through cargo's source replacement, from a directory of unpacked packages of its own: ours as
# `cargo package` makes them, and Debian's crates (derive_more, serde and syn) beside them.

SERDE = 'serde = { version = "1", features = ["derive"] }'


def manifest(dependency, serde):
    # Its own workspace: the crate lies under the repository's, which does not list it. Edition
    # 2021 for derive_more 0.99, which predates 2024.
    dependencies = dependency + ("\n" + SERDE if serde else "")
    return (
        f'[package]\nname = "{CONSUMER}"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n'
        f"[dependencies]\n{dependencies}\n\n[workspace]\n"
    )


def runtime_only_crate(directory):
    """The quorvex crate without its derive: what the expanded code needs, and nothing more."""
    source = (REPO / "quorvex/src/lib.rs").read_text()
    export = "pub use quorvex_derive::Error;\n"
    if export not in source:
        sys.exit("bench: quorvex/src/lib.rs no longer re-exports the derive as expected")
    shutil.rmtree(directory, ignore_errors=True)
    shutil.copytree(REPO / "quorvex", directory, ignore=shutil.ignore_patterns("target"))
    (directory / "src/lib.rs").write_text(source.replace(export, ""))
    (directory / "Cargo.toml").write_text(
        '[package]\nname = "quorvex"\nversion = "0.1.0"\nedition = "2021"\nbuild = "build.rs"\n'
    )
    mark_unpacked(directory, None)


def debian_registry():
    """The directory where Debian's librust-*-dev packages put their crates, installing the
    package when it is missing."""
    listing = subprocess.run(["dpkg", "-L", DEBIAN_PACKAGE], capture_output=True, text=True)
    if listing.returncode != 0:
        print(f"bench: installing {DEBIAN_PACKAGE}", file=sys.stderr)
        subprocess.run(["apt-get", "install", "-y", DEBIAN_PACKAGE, *SERDE_PACKAGES], check=True,
                       stdout=subprocess.DEVNULL)
        listing = subprocess.run(["dpkg", "-L", DEBIAN_PACKAGE], capture_output=True, text=True,
                                 check=True)
    for line in listing.stdout.splitlines():
        path = Path(line)
        if re.fullmatch(r"derive_more-[0-9.]+", path.name):
            return path.parent
    sys.exit(f"bench: {DEBIAN_PACKAGE} installs no derive_more crate directory")


SERDE_PACKAGES = ("librust-serde-dev", "librust-serde-derive-dev")


def mark_unpacked(directory, package):
    """The checksum file cargo wants in a directory source: no file sums, the package's own."""
    checksum = {"files": {}, "package": package}
    (directory / ".cargo-checksum.json").write_text(json.dumps(checksum))


def published_crates(checkout):
    """`quorvex` and the crates of the checkout it depends on by path, by name."""
    metadata = json.loads(subprocess.run(
        ["cargo", "metadata", "--offline", "--no-deps", "--format-version", "1"],
        cwd=checkout, capture_output=True, text=True, check=True).stdout)
    packages = {package["name"]: package for package in metadata["packages"]}
    names, pending = [], ["quorvex"]
    while pending:
        name = pending.pop()
        if name not in names:
            names.append(name)
            pending += [dep["name"] for dep in packages[name]["dependencies"] if dep.get("path")]
    return names


def package_crates(checkout, vendor, tools):
    """`cargo package` of the checkout's published crates, unpacked into `vendor`."""
    target = tools / "package"
    shutil.rmtree(target / "package", ignore_errors=True)
    result = subprocess.run(
        ["cargo", "package", "--offline", "--no-verify", "--allow-dirty", "--quiet",
         *selecting(*published_crates(checkout)),
         "--target-dir", str(target)], cwd=checkout, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"bench: cargo package failed in {checkout}:\n{result.stderr[-4000:]}")
    for crate in (target / "package").glob("*.crate"):
        with tarfile.open(crate) as archive:
            archive.extractall(vendor, filter="data")
        mark_unpacked(vendor / crate.name.removesuffix(".crate"),
                      hashlib.sha256(crate.read_bytes()).hexdigest())


def vendor_directory(crate):
    """A fresh directory source for `crate`, holding Debian's crates, and its cargo config."""
    vendor = crate / "vendor"
    shutil.rmtree(vendor, ignore_errors=True)
    vendor.mkdir(parents=True)
    for debian_crate in debian_registry().iterdir():
        (vendor / debian_crate.name).symlink_to(debian_crate)
    (crate / ".cargo").mkdir(exist_ok=True)
    (crate / ".cargo/config.toml").write_text(
        '[source.crates-io]\nreplace-with = "bench"\n\n'
        f'[source.bench]\ndirectory = "{vendor}"\n')
    return vendor


def viewer_expansion(source_file, tools):
    """The derive's exact tokens for every type in `source_file`, one item per line."""
    env = dict(os.environ, CARGO_TARGET_DIR=str(tools))
    result = subprocess.run(
        ["cargo", "run", "--offline", "--quiet", "--release", "-p", "quorvex-expand", "--",
         "--raw", str(source_file)],
        cwd=REPO, env=env, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"bench: the viewer failed on {source_file}:\n{result.stderr}")
    return result.stdout


def generate(out, enums, structs, serde, baseline=None):
    """Writes the crates; returns their directories by flavour."""
    flavours = FLAVOURS + ((BASELINE,) if baseline else ())
    crates = {flavour: out / flavour for flavour in flavours}
    for flavour, directory in crates.items():
        (directory / "src").mkdir(parents=True, exist_ok=True)
        # Cargo takes a registry package of one version to be the same package ever after, and
        # the lock file holds the checksums of the packages it was made with: both go, since
        # the packages change with every change to our crates.
        (directory / "Cargo.lock").unlink(missing_ok=True)
        for target in ("target", PASSES_TARGET):
            shutil.rmtree(directory / target, ignore_errors=True)
        vendor = vendor_directory(directory)
        if flavour in ("quorvex", BASELINE):
            package_crates(baseline if flavour == BASELINE else REPO, vendor, out / "tools")
        if flavour == "expanded":
            runtime_only_crate(vendor / "quorvex-0.1.0")
        if flavour == "derive_more":
            dependency = ('derive_more = { version = "0.99", default-features = false, '
                          'features = ["display", "error", "from"] }')
        else:
            dependency = 'quorvex = "0.1.0"'
        (directory / "Cargo.toml").write_text(manifest(dependency, serde))
        if flavour != "expanded":
            (directory / "src/lib.rs").write_text(types_source(flavour, enums, structs, serde))

    impls = viewer_expansion(crates["quorvex"] / "src/lib.rs", out / "tools")
    (crates["expanded"] / "src/lib.rs").write_text(
        types_source("expanded", enums, structs, serde)
        + "\n// The derive's output, as the viewer prints it.\n" + impls)
    return crates


# ---- measuring -----------------------------------------------------------------------------------

# Environment for every build of every flavour alike. Time-passes needs RUSTC_BOOTSTRAP, which
# quorvex's build script watches: it gets a target directory of its own so that the main one
# never flips between two configurations.
PASSES_TARGET = "target-passes"


class Builds:
    """How every cargo command of a run is started: on all cores, or pinned to `cores` of them."""

    def __init__(self, cores):
        self.prefix = []
        if cores:
            # The last cores: the first ones are where the kernel and its interrupts like to run.
            first = os.cpu_count() - cores
            self.prefix = ["taskset", "--cpu-list", f"{first}-{first + cores - 1}"]

    def cargo(self, crate, *args, env=None):
        """Runs cargo in `crate`; returns (wall seconds, CPU seconds of it and all its children,
        its error output)."""
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        command, *rest = args
        result = subprocess.run([*self.prefix, "cargo", command, "--offline", *rest], cwd=crate,
                                capture_output=True, text=True, env=dict(os.environ, **(env or {})))
        wall = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if result.returncode != 0:
            sys.exit(f"bench: cargo {' '.join(args)} failed in {crate}:\n{result.stderr[-4000:]}")
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        return wall, cpu, result.stderr


def dependency_wait(crate):
    """When the consumer's own compilation started in the last `--timings` build, in seconds."""
    html = (crate / "target/cargo-timings/cargo-timing.html").read_text()
    units = json.loads(re.search(r"const UNIT_DATA = (\[.*?\]);\n", html, re.S).group(1))
    starts = [unit["start"] for unit in units if unit["name"] == CONSUMER]
    if not starts:
        sys.exit(f"bench: no unit {CONSUMER} in the timings of {crate}")
    return min(starts)


def derive_package(flavour):
    """The dependency that brings the flavour's derive (for `expanded`, the runtime alone)."""
    return "derive_more" if flavour == "derive_more" else "quorvex"


def selecting(*packages):
    return [arg for name in packages for arg in ("-p", name)]


def touch(crate):
    os.utime(crate / "src/lib.rs")


def expand_crate_seconds(stderr):
    found = re.findall(r"time:\s*([0-9.]+);.*\sexpand_crate$", stderr, re.M)
    if not found:
        sys.exit("bench: -Z time-passes printed no expand_crate line")
    return float(found[-1])


def clean(crate):
    shutil.rmtree(crate / "target", ignore_errors=True)


def measure_once(builds, crate, flavour, serde):
    """One run of every measurement on one flavour."""
    figures = {}
    derive = derive_package(flavour)
    clean(crate)
    figures["clean build wall"], figures["clean build CPU"], _ = builds.cargo(
        crate, "build", "--timings")
    figures["dependency wait"] = dependency_wait(crate)

    # The dependencies alone, from clean, for their CPU time.
    clean(crate)
    dependencies = [derive, "serde"] if serde else [derive]
    _, figures["dependencies CPU"], _ = builds.cargo(crate, "build", *selecting(*dependencies))
    if serde:
        # What the derive adds to a project that builds serde, and so syn, already.
        clean(crate)
        builds.cargo(crate, "build", "-p", "serde")
        figures["derive after serde wall"], figures["derive after serde CPU"], _ = builds.cargo(
            crate, "build", "-p", derive)
    # A complete build, so that the incremental runs below start from one.
    builds.cargo(crate, "build")
    builds.cargo(crate, "check")

    touch(crate)
    figures["touch + check"], _, _ = builds.cargo(crate, "check")
    touch(crate)
    figures["touch + build"], _, _ = builds.cargo(crate, "build")

    passes = {"RUSTC_BOOTSTRAP": "1", "CARGO_TARGET_DIR": str(crate / PASSES_TARGET)}
    touch(crate)
    _, _, stderr = builds.cargo(crate, "rustc", "--lib", "--", "-Z", "time-passes", env=passes)
    figures["expand_crate"] = expand_crate_seconds(stderr)
    return figures


def warm_up(builds, crate):
    """The time-passes target directory is built once; each run then recompiles only the
    consumer."""
    passes = {"RUSTC_BOOTSTRAP": "1", "CARGO_TARGET_DIR": str(crate / PASSES_TARGET)}
    builds.cargo(crate, "build", env=passes)


# ---- instructions inside the compiler ------------------------------------------------------------
# The derive's cost as the compiler pays it, counted by callgrind while rustc expands the consumer:
# the derive's entry point and everything under it (the bridge, the engine, and the compiler's
# side of every proc_macro call the bridge makes), which is stable on a noisy machine.

DERIVE_ENTRY = "quorvex_derive::derive_error"


def callgrind_wrapper(crate):
    """A RUSTC_WORKSPACE_WRAPPER that runs the consumer's rustc, and only that, under callgrind."""
    wrapper = crate / "target/callgrind-rustc.sh"
    wrapper.parent.mkdir(parents=True, exist_ok=True)
    wrapper.write_text(
        "#!/bin/sh\n"
        f'case " $* " in *" --crate-name {CONSUMER} "*)\n'
        f"  exec valgrind --tool=callgrind --callgrind-out-file={crate}/target/rustc.cg "
        f"--toggle-collect={DERIVE_ENTRY} \"$@\" ;;\nesac\nexec \"$@\"\n")
    wrapper.chmod(0o755)
    return wrapper


def derive_instructions(builds, crate):
    """The instructions rustc runs in the derive while it compiles the consumer once."""
    builds.cargo(crate, "build")
    wrapper = callgrind_wrapper(crate)
    touch(crate)
    builds.cargo(crate, "build", env={"RUSTC_WORKSPACE_WRAPPER": str(wrapper)})
    totals = re.search(r"^totals:\s*(\d+)", (crate / "target/rustc.cg").read_text(), re.M)
    if not totals:
        sys.exit(f"bench: callgrind wrote no totals for {crate}")
    return int(totals.group(1))


def report_instructions(builds, crates, types):
    lines = [f"instructions in {DERIVE_ENTRY}, under rustc, for {types} error types", ""]
    counts = {f: derive_instructions(builds, crates[f]) for f in ("quorvex", BASELINE)
              if f in crates}
    for flavour, count in counts.items():
        lines.append(f"{flavour:>10}: {count:>13,} ({count // types:,} per type)")
    if len(counts) == 2:
        lines.append(f"quorvex/baseline: {counts['quorvex'] / counts[BASELINE]:.3f}x")
    return "\n".join(lines)


# ---- reporting ---------------------------------------------------------------------------------

METRICS = (
    "clean build wall",
    "clean build CPU",
    "dependency wait",
    "dependencies CPU",
    "derive after serde wall",
    "derive after serde CPU",
    "touch + check",
    "touch + build",
    "expand_crate",
)


def ratio(value, limit):
    return f"{value / limit:.2f}x" if limit > 0 else "-"


def report(samples, types, runs, setting):
    flavours = list(samples)
    metrics = [m for m in METRICS if samples[flavours[0]][m]]
    medians = {f: {m: statistics.median(samples[f][m]) for m in metrics} for f in flavours}
    # Ours against the peer: the figures the targets are set in.
    ours = [f for f in ("quorvex", BASELINE) if f in flavours]
    width = 24
    lines = [f"{types} error types, {setting}, median of {runs} runs, seconds "
             "(ratio to expanded)", ""]
    lines.append("metric".ljust(width) + "".join(f.rjust(20) for f in flavours)
                 + "".join(f"{f}/derive_more".rjust(24) for f in ours))
    for metric in metrics:
        limit = medians["expanded"][metric]
        cells = [f"{medians[f][metric]:.3f} ({ratio(medians[f][metric], limit)})".rjust(20)
                 for f in flavours]
        peer = medians["derive_more"][metric]
        cells += [ratio(medians[f][metric], peer).rjust(24) for f in ours]
        lines.append(metric.ljust(width) + "".join(cells))
    lines.append("")
    base = medians["expanded"]["expand_crate"]
    for flavour in [f for f in flavours if f != "expanded"]:
        per_type = (medians[flavour]["expand_crate"] - base) / types * 1e6
        lines.append(f"expansion cost per type, {flavour}: {per_type:.0f} us "
                     "(expand_crate minus that of expanded)")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--enums", type=int, default=200, help="enums of 6 variants (200)")
    parser.add_argument("--structs", type=int, default=50, help="structs (50)")
    parser.add_argument("--runs", type=int, default=5, help="runs per flavour, at least 3 (5)")
    parser.add_argument("--cores", type=int,
                        help="pin every build to this many cores (taskset), as on a small runner")
    parser.add_argument("--serde", action="store_true",
                        help="a project that also derives serde's Serialize, and so builds syn")
    parser.add_argument("--out", type=Path, default=REPO / "bench/out", help="generated crates")
    parser.add_argument("--generate-only", action="store_true", help="write the crates and stop")
    parser.add_argument("--callgrind", action="store_true",
                        help="count the derive's instructions inside rustc (valgrind) and stop")
    parser.add_argument("--baseline", type=Path,
                        help="another checkout of this repository, measured as a fourth flavour")
    args = parser.parse_args()
    if args.runs < 3 and not args.generate_only:
        parser.error("medians need at least 3 runs")
    if args.cores is not None and not 0 < args.cores <= os.cpu_count():
        parser.error(f"--cores takes 1 to {os.cpu_count()}")

    baseline = args.baseline.resolve() if args.baseline else None
    out = args.out.resolve()
    crates = generate(out, args.enums, args.structs, args.serde, baseline)
    if args.generate_only:
        print("\n".join(str(crate) for crate in crates.values()))
        return
    builds = Builds(args.cores)
    if args.callgrind:
        print(report_instructions(builds, crates, args.enums + args.structs))
        return
    for crate in crates.values():
        warm_up(builds, crate)

    flavours = tuple(crates)
    samples = {flavour: {metric: [] for metric in METRICS} for flavour in flavours}
    for run in range(args.runs):
        order = flavours[run % len(flavours):] + flavours[:run % len(flavours)]
        for flavour in order:
            figures = measure_once(builds, crates[flavour], flavour, args.serde)
            for metric, value in figures.items():
                samples[flavour][metric].append(value)
            print(f"run {run + 1} {flavour}: " +
                  ", ".join(f"{m} {v:.3f}" for m, v in figures.items()), file=sys.stderr)
    (out / "samples.json").write_text(json.dumps(samples, indent=1))
    setting = (f"{args.cores} cores" if args.cores else f"all {os.cpu_count()} cores") + (
        ", with serde" if args.serde else "")
    print(report(samples, args.enums + args.structs, args.runs, setting))


if __name__ == "__main__":
    main()
