#!/usr/bin/env python3
"""Measures what each engine source adds to the compile of a unity unit, and prints the table
`COMPILE_COSTS` of quorvex-derive/engine_build.rs that balances the units by it.

A source's cost is the CPU time of compiling it alone with the shipped flags, minus that of a file
holding only its `#include` lines: a unity unit parses its headers once, so what a source adds to
a unit is its own code. Each time is the least of --runs compiles, run one at a time: on a shared
machine, load only ever adds time.

Usage: python3 scripts/compile-costs.py [--runs N] [--cxx g++]
Paste the printed lines over the table in engine_build.rs (they are sorted, so a diff shows what
moved).
"""

import argparse
import os
import pathlib
import re
import resource
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
ENGINE = ROOT / "quorvex-derive/engine"
SOURCE_DIRS = ["platform", "derive", "capi", "viewer"]
# The flags of engine_build.rs's GNU command line.
FLAGS = ["-std=c++20", "-O1", "-g0", "-fPIC", "-DNDEBUG"]


def cpu_seconds(cxx, source):
    def children():
        usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        return usage.ru_utime + usage.ru_stime

    before = children()
    subprocess.run([cxx, *FLAGS, f"-I{ENGINE}", "-c", str(source), "-o", os.devnull], check=True)
    return children() - before


def least_cpu(cxx, source, runs):
    return min(cpu_seconds(cxx, source) for _ in range(runs))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cxx", default="g++")
    args = parser.parse_args()
    version = subprocess.run([args.cxx, "--version"], capture_output=True, text=True,
                             check=True).stdout.splitlines()[0]
    rows = []
    total_bytes = 0
    with tempfile.TemporaryDirectory() as scratch:
        for dir_name in SOURCE_DIRS:
            for source in sorted((ENGINE / dir_name).glob("*.cpp")):
                text = source.read_text()
                includes = pathlib.Path(scratch, "includes.cpp")
                includes.write_text("".join(re.findall(r"^#include .*\n", text, re.M)))
                own = least_cpu(args.cxx, source, args.runs) - least_cpu(
                    args.cxx, includes, args.runs)
                rows.append((f"{dir_name}/{source.name}", max(1, round(own * 1000))))
                total_bytes += len(text.encode())
                print(f"measured {rows[-1][0]}", file=sys.stderr)
    total_ms = sum(ms for _, ms in rows)
    print(f"// Measured with scripts/compile-costs.py --runs {args.runs} ({version}).")
    for path, ms in sorted(rows):
        print(f'    ("{path}", {ms}),')
    print(f"// FALLBACK_MS_PER_KIB: {round(total_ms * 1024 / total_bytes)}")


if __name__ == "__main__":
    main()
