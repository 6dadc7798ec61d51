#!/usr/bin/env python3
"""Measures what each engine source adds to the compile of a unit, and prints the table
`COMPILE_COSTS` of quorvex-derive/engine_build/costs.rs that balances the units by it.

Every unit parses about the same headers, so a source's cost is what it adds on top of them: the
CPU time of compiling a file that includes every header the sources include and then the source,
minus that of the file with the headers alone. The two are compiled in turn, so that both see
the same load, and each time is the least of --runs compiles: on a shared machine, load only
ever adds time.

The sources are those the two build scripts compile (their `source_dirs`), and the flags those
of the build script's GNU command line at the units' level (-O1), both read from the Rust
sources, so that the table follows them.

Usage: python3 scripts/compile-costs.py [--runs N] [--cxx g++] [--write]
--write puts the table and the fallback into costs.rs (the table is sorted, so a diff shows what
moved) and plans the units again from them into units.rs; without it they are printed.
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
BUILD_SCRIPTS = [ROOT / "quorvex-derive/build.rs", ROOT / "quorvex-expand/build.rs"]
TOOLCHAIN = ROOT / "quorvex-derive/engine_build/toolchain.rs"
COSTS = ROOT / "quorvex-derive/engine_build/costs.rs"


def quoted_list(path, pattern):
    """The quoted words of the Rust list that `pattern` (a regex ending before the list) opens."""
    match = re.search(pattern + r"\[([^\]]*)\]", path.read_text())
    if not match:
        sys.exit(f"compile-costs.py: {path} has no list matching {pattern!r}")
    return re.findall(r'"([^"]*)"', match.group(1))


def source_dirs():
    dirs = []
    for script in BUILD_SCRIPTS:
        dirs += [d for d in quoted_list(script, r"source_dirs: &") if d not in dirs]
    return dirs


def level_flag():
    """The GNU flag of the level every unit is compiled at today."""
    match = re.search(r'pub const O1: Level = Level \{\s*gnu: "([^"]*)"', TOOLCHAIN.read_text())
    if not match:
        sys.exit(f"compile-costs.py: {TOOLCHAIN} has no level O1")
    return match.group(1)


FLAGS = ["-std=c++20", level_flag(), *quoted_list(TOOLCHAIN, r"const GNU_FLAGS: \[&str; \d+\] = ")]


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
    parser.add_argument("--write", action="store_true", help="write the table into costs.rs")
    parser.add_argument("--opt", help="measure at this optimisation level instead (-O0, -Og)")
    args = parser.parse_args()
    if args.opt:
        FLAGS[:] = [args.opt if flag.startswith("-O") else flag for flag in FLAGS]
    version = subprocess.run([args.cxx, "--version"], capture_output=True, text=True,
                             check=True).stdout.splitlines()[0]
    sources = [f"{d}/{path.name}" for d in source_dirs() for path in sorted((ENGINE / d).glob("*.cpp"))]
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
    table = "".join(f'    ("{source}", {ms}),\n' for source, ms in sorted(rows))
    table = f"    // Measured with scripts/compile-costs.py --runs {args.runs} ({version}).\n" + table
    fallback = f"pub const FALLBACK_MS_PER_KIB: u32 = {round(total_ms / total_kib)};"
    if not args.write:
        print(table + fallback)
        return
    text = COSTS.read_text()
    text, tables = re.subn(r"(COMPILE_COSTS: &\[\(&str, u32\)\] = &\[\n).*?(^\];)", rf"\g<1>{table}\g<2>",
                           text, flags=re.S | re.M)
    text, fallbacks = re.subn(r"^pub const FALLBACK_MS_PER_KIB: u32 = \d+;", fallback, text, flags=re.M)
    if tables != 1 or fallbacks != 1:
        sys.exit(f"compile-costs.py: {COSTS} no longer has the table and the fallback to replace")
    COSTS.write_text(text)
    print(f"wrote {len(rows)} rows to {COSTS.relative_to(ROOT)}", file=sys.stderr)
    # The units are planned from the costs by the build-script test that checks them.
    subprocess.run(["cargo", "test", "--offline", "-q", "-p", "quorvex-build-script", "--test",
                    "engine_build", "the_unit_tables_are_the_plan"], cwd=ROOT, check=True,
                   env={**os.environ, "QUORVEX_WRITE_UNITS": "1"})
    print("planned the units again into quorvex-derive/engine_build/units.rs", file=sys.stderr)


if __name__ == "__main__":
    main()
