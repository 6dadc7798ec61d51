#!/usr/bin/env python3
"""The viewer's own speed: `quorvex-expand --raw` on one generated file of 2,000, 4,000 and 8,000
derives (linear in the file's size and its derives: the time per derive stays flat), and
`cargo quorvex-expand --raw` on a generated crate of 50 module files. Measured, never asserted.

  python3 quorvex-expand/bench/run.py                   # wall time, min and median of 5 runs
  python3 quorvex-expand/bench/run.py --runs 9 --baseline ../before
  python3 quorvex-expand/bench/run.py --callgrind       # instructions, stable on a busy machine

The release binaries of this checkout are built (and with --baseline, those of another checkout,
whose single-file viewer is run on the same files, interleaved run by run). Files go to
target/viewer-bench/.
"""

import argparse
import re
import statistics
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent.parent
OUT = REPO / "target/viewer-bench"
SIZES = (2000, 4000, 8000)
MODULES = 50
DERIVES_PER_MODULE = 40


def error_types(count, prefix):
    """`count` enums of two variants: a message with a field, and an io::Error source."""
    items = []
    for i in range(count):
        items.append(
            "#[derive(Debug, Error)]\n"
            f"pub enum {prefix}{i} {{\n"
            '    #[error("invalid value {0}")]\n'
            "    Invalid(u32),\n"
            '    #[error("i/o failed")]\n'
            "    Io(#[from] std::io::Error),\n"
            "}\n")
    return "".join(items)


def write_files():
    OUT.mkdir(parents=True, exist_ok=True)
    files = {}
    for size in SIZES:
        path = OUT / f"derives_{size}.rs"
        path.write_text("use quorvex::Error;\n\n" + error_types(size, "E"))
        files[size] = path
    crate = OUT / "crate"
    (crate / "src").mkdir(parents=True, exist_ok=True)
    quorvex = (REPO / "quorvex").as_posix()
    (crate / "Cargo.toml").write_text(
        '[package]\nname = "viewer-bench"\nversion = "0.1.0"\nedition = "2021"\n\n'
        f'[dependencies]\nquorvex = {{ path = "{quorvex}" }}\n\n[workspace]\n')
    modules = "".join(f"pub mod m{i};\n" for i in range(MODULES))
    (crate / "src/lib.rs").write_text(modules)
    for i in range(MODULES):
        (crate / f"src/m{i}.rs").write_text(
            "use quorvex::Error;\n\n" + error_types(DERIVES_PER_MODULE, f"M{i}E"))
    return files, crate


def build(checkout):
    subprocess.run(["cargo", "build", "--offline", "--quiet", "--release", "-p", "quorvex-expand",
                    "--bins"], cwd=checkout, check=True)
    return Path(checkout) / "target/release"


def measure(command, cwd, callgrind):
    """Seconds of wall time, or with callgrind the instructions the process ran."""
    if callgrind:
        result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                                 *command], cwd=cwd, capture_output=True, text=True)
        found = re.search(r"Collected : (\d+)", result.stderr)
        if result.returncode != 0 or not found:
            sys.exit(f"bench: {command} failed under callgrind:\n{result.stderr}")
        return int(found.group(1))
    start = time.perf_counter()
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    took = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"bench: {command} failed:\n{result.stderr.decode()}")
    return took


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--baseline", help="another checkout whose single-file viewer to compare")
    parser.add_argument("--callgrind", action="store_true", help="instructions instead of time")
    args = parser.parse_args()

    files, crate = write_files()
    flavours = {"this": build(REPO)}
    if args.baseline:
        flavours["baseline"] = build(Path(args.baseline).resolve())
    cases = [(f"--raw, {size} derives", "file", files[size], size) for size in SIZES]
    cases.append((f"cargo --raw, {MODULES} modules", "crate", crate, MODULES * DERIVES_PER_MODULE))
    runs = 1 if args.callgrind else args.runs
    samples = {}
    for run in range(runs):
        for name, kind, path, _ in cases:
            # The flavours in turn within each case, so that drift hits both alike.
            for flavour, bin_dir in flavours.items():
                if kind == "crate":
                    if flavour != "this":
                        continue
                    command = [str(bin_dir / "cargo-quorvex-expand"), "quorvex-expand", "--raw"]
                    cwd = path
                else:
                    command = [str(bin_dir / "quorvex-expand"), "--raw", str(path)]
                    cwd = OUT
                samples.setdefault((name, flavour), []).append(measure(command, cwd,
                                                                      args.callgrind))
    unit = "instructions" if args.callgrind else "seconds (min / median)"
    print(f"{'case':34} {'flavour':9} {unit:>26} {'per derive':>14}")
    for name, _, _, derives in cases:
        for flavour in flavours:
            values = samples.get((name, flavour))
            if not values:
                continue
            if args.callgrind:
                figure, per = f"{values[0]:,}", f"{values[0] // derives:,}"
            else:
                figure = f"{min(values):.3f} / {statistics.median(values):.3f}"
                per = f"{min(values) / derives * 1e6:.1f} us"
            print(f"{name:34} {flavour:9} {figure:>26} {per:>14}")


if __name__ == "__main__":
    main()
