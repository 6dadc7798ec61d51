#!/usr/bin/env python3
"""End-to-end build cost of `#[derive(Error)]`: a generated consumer crate of error types, built in
three flavours, the derive's cost shown as ratios to the same crate with the expansion written out.

  quorvex      #[derive(Error)] from this repository
  expanded     exactly what quorvex generates for the same types, as source, over the runtime crate
               alone: the limit, a build that pays no macro cost at all
  derive_more  derive_more 0.99's Display, Error and From, from Debian's librust-derive-more-dev

Runs interleave the flavours, in a rotating order, so that the drift of a shared machine hits all
alike; every figure is a median. See README.md beside this file.
"""

import argparse
import json
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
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


def types_source(flavour, enums, structs):
    if flavour == BASELINE:
        flavour = "quorvex"
    preamble = {
        "quorvex": "use quorvex::Error;\n",
        "derive_more": "use derive_more::{Display, Error, From};\n",
        "expanded": "",
    }[flavour]
    items = [enum_type(i, flavour) for i in range(enums)]
    items += [struct_type(i, flavour) for i in range(structs)]
    return (
        "//! Generated by bench/run.py; not to be edited.\n#![allow(dead_code, non_shorthand_field_patterns)]\n\n"
        + preamble
        + "use std::io;\nuse std::num::{ParseFloatError, ParseIntError};\n\n"
        + "\n".join(items)
    )


# ---- the crates ----------------------------------------------------------------------------------


def manifest(dependency):
    # Its own workspace: the crate lies under the repository's, which does not list it. Edition
    # 2021 for derive_more 0.99, which predates 2024.
    return (
        f'[package]\nname = "{CONSUMER}"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n'
        f"[dependencies]\n{dependency}\n\n[workspace]\n"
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


def debian_registry():
    """The directory where Debian's librust-*-dev packages put their crates, installing the
    package when it is missing."""
    listing = subprocess.run(["dpkg", "-L", DEBIAN_PACKAGE], capture_output=True, text=True)
    if listing.returncode != 0:
        print(f"bench: installing {DEBIAN_PACKAGE}", file=sys.stderr)
        subprocess.run(["apt-get", "install", "-y", DEBIAN_PACKAGE], check=True,
                       stdout=subprocess.DEVNULL)
        listing = subprocess.run(["dpkg", "-L", DEBIAN_PACKAGE], capture_output=True, text=True,
                                 check=True)
    for line in listing.stdout.splitlines():
        path = Path(line)
        if re.fullmatch(r"derive_more-[0-9.]+", path.name):
            return path.parent
    sys.exit(f"bench: {DEBIAN_PACKAGE} installs no derive_more crate directory")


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


def generate(out, enums, structs, baseline=None):
    """Writes the crates; returns their directories by flavour."""
    flavours = FLAVOURS + ((BASELINE,) if baseline else ())
    crates = {flavour: out / flavour for flavour in flavours}
    for directory in crates.values():
        (directory / "src").mkdir(parents=True, exist_ok=True)

    if baseline:
        (crates[BASELINE] / "Cargo.toml").write_text(
            manifest(f'quorvex = {{ path = "{baseline / "quorvex"}" }}'))
        (crates[BASELINE] / "src/lib.rs").write_text(types_source(BASELINE, enums, structs))

    quorvex = crates["quorvex"]
    (quorvex / "Cargo.toml").write_text(
        manifest(f'quorvex = {{ path = "{REPO / "quorvex"}" }}'))
    (quorvex / "src/lib.rs").write_text(types_source("quorvex", enums, structs))

    expanded = crates["expanded"]
    runtime_only_crate(expanded / "runtime")
    (expanded / "Cargo.toml").write_text(manifest('quorvex = { path = "runtime" }'))
    impls = viewer_expansion(quorvex / "src/lib.rs", out / "tools")
    (expanded / "src/lib.rs").write_text(
        types_source("expanded", enums, structs) + "\n// The derive's output, as the viewer prints it.\n"
        + impls)

    derive_more = crates["derive_more"]
    (derive_more / "Cargo.toml").write_text(manifest(
        'derive_more = { version = "0.99", default-features = false, '
        'features = ["display", "error", "from"] }'))
    (derive_more / ".cargo").mkdir(exist_ok=True)
    (derive_more / ".cargo/config.toml").write_text(
        '[source.crates-io]\nreplace-with = "debian"\n\n'
        f'[source.debian]\ndirectory = "{debian_registry()}"\n')
    (derive_more / "src/lib.rs").write_text(types_source("derive_more", enums, structs))
    return crates


# ---- measuring -----------------------------------------------------------------------------------

# Environment for every build of every flavour alike. Time-passes needs RUSTC_BOOTSTRAP, which
# quorvex's build script watches: it gets a target directory of its own so that the main one
# never flips between two configurations.
PASSES_TARGET = "target-passes"


def cargo(crate, *args, env=None):
    """Runs cargo in `crate`; returns (wall seconds, CPU seconds of it and all its children)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    command, *rest = args
    result = subprocess.run(["cargo", command, "--offline", *rest], cwd=crate, capture_output=True,
                            text=True, env=dict(os.environ, **(env or {})))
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


def dependency_packages(flavour):
    return {"quorvex": ["quorvex"], "expanded": ["quorvex"], "derive_more": ["derive_more"],
            BASELINE: ["quorvex"]}[flavour]


def touch(crate):
    os.utime(crate / "src/lib.rs")


def expand_crate_seconds(stderr):
    found = re.findall(r"time:\s*([0-9.]+);.*\sexpand_crate$", stderr, re.M)
    if not found:
        sys.exit("bench: -Z time-passes printed no expand_crate line")
    return float(found[-1])


def measure_once(crate, flavour):
    """One run of every measurement on one flavour."""
    figures = {}
    shutil.rmtree(crate / "target", ignore_errors=True)
    figures["clean build wall"], figures["clean build CPU"], _ = cargo(crate, "build", "--timings")
    figures["dependency wait"] = dependency_wait(crate)

    # The dependencies alone, from clean, for their CPU time; the consumer's build follows so
    # that the incremental runs below start from a complete build.
    shutil.rmtree(crate / "target", ignore_errors=True)
    packages = [arg for name in dependency_packages(flavour) for arg in ("-p", name)]
    _, figures["dependencies CPU"], _ = cargo(crate, "build", *packages)
    cargo(crate, "build")
    cargo(crate, "check")

    touch(crate)
    figures["touch + check"], _, _ = cargo(crate, "check")
    touch(crate)
    figures["touch + build"], _, _ = cargo(crate, "build")

    passes = {"RUSTC_BOOTSTRAP": "1", "CARGO_TARGET_DIR": str(crate / PASSES_TARGET)}
    touch(crate)
    _, _, stderr = cargo(crate, "rustc", "--lib", "--", "-Z", "time-passes", env=passes)
    figures["expand_crate"] = expand_crate_seconds(stderr)
    return figures


def warm_up(crate):
    """The time-passes target directory is built once; each run then recompiles only the
    consumer."""
    passes = {"RUSTC_BOOTSTRAP": "1", "CARGO_TARGET_DIR": str(crate / PASSES_TARGET)}
    cargo(crate, "build", env=passes)


# ---- reporting ---------------------------------------------------------------------------------

METRICS = (
    "clean build wall",
    "clean build CPU",
    "dependency wait",
    "dependencies CPU",
    "touch + check",
    "touch + build",
    "expand_crate",
)


def report(samples, types, runs):
    flavours = list(samples)
    medians = {f: {m: statistics.median(samples[f][m]) for m in METRICS} for f in flavours}
    width = 18
    lines = [f"{types} error types, median of {runs} runs, seconds (ratio to expanded)", ""]
    lines.append("metric".ljust(width) + "".join(f.rjust(22) for f in flavours))
    for metric in METRICS:
        limit = medians["expanded"][metric]
        cells = []
        for flavour in flavours:
            value = medians[flavour][metric]
            ratio = f"({value / limit:.2f}x)" if limit > 0 else ""
            cells.append(f"{value:.3f} {ratio}".rjust(22))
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
    parser.add_argument("--runs", type=int, default=5, help="runs per flavour, at least 5")
    parser.add_argument("--out", type=Path, default=REPO / "bench/out", help="generated crates")
    parser.add_argument("--generate-only", action="store_true", help="write the crates and stop")
    parser.add_argument("--baseline", type=Path,
                        help="another checkout of this repository, measured as a fourth flavour")
    args = parser.parse_args()
    if args.runs < 5 and not args.generate_only:
        parser.error("medians need at least 5 runs")

    baseline = args.baseline.resolve() if args.baseline else None
    crates = generate(args.out.resolve(), args.enums, args.structs, baseline)
    if args.generate_only:
        print("\n".join(str(crate) for crate in crates.values()))
        return
    for crate in crates.values():
        warm_up(crate)

    flavours = tuple(crates)
    samples = {flavour: {metric: [] for metric in METRICS} for flavour in flavours}
    for run in range(args.runs):
        order = flavours[run % len(flavours):] + flavours[:run % len(flavours)]
        for flavour in order:
            figures = measure_once(crates[flavour], flavour)
            for metric, value in figures.items():
                samples[flavour][metric].append(value)
            print(f"run {run + 1} {flavour}: " +
                  ", ".join(f"{m} {v:.3f}" for m, v in figures.items()), file=sys.stderr)
    (args.out / "samples.json").write_text(json.dumps(samples, indent=1))
    print(report(samples, args.enums + args.structs, args.runs))


if __name__ == "__main__":
    main()
