#!/usr/bin/env python3
"""Measures what each engine source adds to the compile of a unity unit, and prints the table
`COMPILE_COSTS` of quorvex-derive/engine_build.rs that balances the units by it.

Every unit parses about the same headers, so a source's cost is what it adds on top of them: the
CPU time of compiling a file that includes every header the sources include and then the source,
minus that of the file with the headers alone. The two are compiled in turn, so that both see
the same load, and each time is the least of --runs compiles: on a shared machine, load only
ever adds time.

Usage: python3 scripts/compile-costs.py [--runs N] [--cxx g++]
Paste the printed lines over the table and the fallback in engine_build.rs (the table is sorted,
so a diff shows what moved).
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
SOURCE_DIRS = ["platform", "derive", "capi", "lexer", "viewer"]
# The flags of engine_build.rs's GNU command line.
FLAGS = ["-std=c++20", "-O1", "-g0", "-fPIC", "-DNDEBUG"]


def cpu_seconds(cxx, source):
    def children():
        usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        return usage.ru_utime + usage.ru_stime

    before = children()
    subprocess.run([cxx, *FLAGS, f"-I{ENGINE}", "-c", str(source), "-o", os.devnull], check=True)
    return children() - before


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cxx", default="g++")
    args = parser.parse_args()
    version = subprocess.run([args.cxx, "--version"], capture_output=True, text=True,
                             check=True).stdout.splitlines()[0]
    sources = [f"{d}/{path.name}" for d in SOURCE_DIRS for path in sorted((ENGINE / d).glob("*.cpp"))]
    includes = set()
    for source in sources:
        includes.update(re.findall(r"^#include .*\n", (ENGINE / source).read_text(), re.M))
    headers = "".join(sorted(includes))
    rows = []
    with tempfile.TemporaryDirectory() as scratch:
        alone = pathlib.Path(scratch, "headers.cpp")
        alone.write_text(headers)
        with_source = pathlib.Path(scratch, "source.cpp")
        for source in sources:
            with_source.write_text(f'{headers}#include "{source}"\n')
            both = [(cpu_seconds(args.cxx, with_source), cpu_seconds(args.cxx, alone))
                    for _ in range(args.runs)]
            own = min(a for a, _ in both) - min(b for _, b in both)
            rows.append((source, max(1, round(own * 1000))))
            print(f"measured {source}", file=sys.stderr)
    total_ms = sum(ms for _, ms in rows)
    total_kib = sum((ENGINE / source).stat().st_size for source in sources) / 1024
    print(f"// Measured with scripts/compile-costs.py --runs {args.runs} ({version}).")
    for source, ms in sorted(rows):
        print(f'    ("{source}", {ms}),')
    print(f"const FALLBACK_MS_PER_KIB: u32 = {round(total_ms / total_kib)};")


if __name__ == "__main__":
    main()
