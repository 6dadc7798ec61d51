#!/usr/bin/env python3
"""Measures what each engine source adds to the compile of a unit, and prints the table
`COMPILE_COSTS` of quorvex-derive/engine_build/costs.rs that balances the units by it; with
--write, also counts how many units each library's sources of each level take (`UNIT_COUNTS`).

Every unit parses about the same headers, so a source's cost is what it adds on top of them: the
instructions that g++ runs (callgrind, every process the driver starts) to compile a file that
includes every header the sources include and then the source, minus those of the file with the
headers alone. Instructions rather than times, so that the table, and the units planned from it,
are the same whatever else the machine is doing.

The sources are those the two build scripts compile (their `source_dirs`), each at the level the
plan compiles it at (the sources of `HOT` in plan.rs at `O1`, the others at `OG`), with the flags
of the build script's command line for g++ 12 (the level's, `GNU_FLAGS`, `VISIBILITY_FLAGS` and
`GCC_PASS_FLAGS`), all read from the Rust sources, so that the table follows them.

A source's cost adds up to more than it costs in a unit, where the sources share the header
functions they use, so the units are counted on the units themselves: --write puts the table and
the fallback into costs.rs (the table is sorted, so a diff shows what moved), plans the units from
them into units.rs (the build-script test that checks the plan writes it), compiles every unit
and moves each count of the proc macro's `UNIT_COUNTS` to the fewest units whose costliest, if it
has more than one source, is within `UNIT_BUDGET`, planning and compiling again until none moves.

Usage: python3 scripts/compile-costs.py [--cxx g++] [--jobs 4] [--write]
Needs valgrind.
"""

import argparse
import concurrent.futures
import os
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
ENGINE = ROOT / "quorvex-derive/engine"
BUILD_SCRIPTS = [ROOT / "quorvex-derive/build.rs", ROOT / "quorvex-expand/build.rs"]
TOOLCHAIN = ROOT / "quorvex-derive/engine_build/toolchain.rs"
PLAN = ROOT / "quorvex-derive/engine_build/plan.rs"
COSTS = ROOT / "quorvex-derive/engine_build/costs.rs"
UNITS = ROOT / "quorvex-derive/engine_build/units.rs"

# The most that a unit of more than one source may cost, in millions of g++'s instructions: what
# the costliest of the eight units cost when every source was compiled at -O1 (1.40G of 9.65G in
# all), so that the parallel build's wall time stays within what it was.
UNIT_BUDGET = 1400
# The libraries whose units are counted: the proc macro's, which every user's build waits for.
# The viewer's sources include the standard library's headers, which alone cost about as much as
# the budget; its counts, a tool's, are set by hand.
COUNTED = ("quorvex_engine",)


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


def level_flag(name):
    """The GNU flag of the level `name` of toolchain.rs."""
    match = re.search(rf'pub const {name}: Level = Level \{{\s*gnu: "([^"]*)"', TOOLCHAIN.read_text())
    if not match:
        sys.exit(f"compile-costs.py: {TOOLCHAIN} has no level {name}")
    return match.group(1)


def gcc_flags():
    """The flags every unit gets from g++ 12 beside its level."""
    passes = re.search(r"const GCC_PASS_FLAGS: \[\(&str, u32\); \d+\] = \[(.*?)\];",
                       TOOLCHAIN.read_text(), re.S)
    if not passes:
        sys.exit(f"compile-costs.py: {TOOLCHAIN} has no GCC_PASS_FLAGS")
    gcc12 = [flag for flag, since in re.findall(r'\("([^"]*)", (\d+)\)', passes.group(1))
             if int(since) <= 12]
    return [*quoted_list(TOOLCHAIN, r"const GNU_FLAGS: \[&str; \d+\] = "),
            *quoted_list(TOOLCHAIN, r"const VISIBILITY_FLAGS: \[&str; \d+\] = "), *gcc12]


def instructions(cxx, flags, source):
    """The instructions of every process that compiling `source` runs."""
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run(["valgrind", "--tool=callgrind", "--trace-children=yes",
                        f"--callgrind-out-file={scratch}/cg.%p", cxx, "-std=c++20", *flags,
                        f"-I{ENGINE}", "-c", str(source), "-o", os.devnull],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        total = 0
        for out in pathlib.Path(scratch).glob("cg.*"):
            found = re.search(r"^(?:summary|totals): (\d+)", out.read_text(), re.M)
            total += int(found.group(1)) if found else 0
        return total


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cxx", default="g++")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--write", action="store_true", help="write the table into costs.rs")
    args = parser.parse_args()
    version = subprocess.run([args.cxx, "--version"], capture_output=True, text=True,
                             check=True).stdout.splitlines()[0]
    sources = [f"{d}/{path.name}" for d in source_dirs() for path in sorted((ENGINE / d).glob("*.cpp"))]
    hot = quoted_list(PLAN, r"const HOT: \[&str; \d+\] = ")
    common = gcc_flags()
    levels = {"O1": [level_flag("O1"), *common], "OG": [level_flag("OG"), *common]}
    includes = set()
    for source in sources:
        includes.update(re.findall(r"^#include .*\n", (ENGINE / source).read_text(), re.M))
    headers = "".join(sorted(includes))
    with tempfile.TemporaryDirectory() as scratch:
        alone = pathlib.Path(scratch, "headers.cpp")
        alone.write_text(headers)
        for source in sources:
            pathlib.Path(scratch, source.replace("/", "_")).write_text(f'{headers}#include "{source}"\n')

        def level_of(source):
            return "O1" if source in hot else "OG"

        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            bases = dict(zip(levels, pool.map(lambda l: instructions(args.cxx, levels[l], alone), levels)))
            totals = list(pool.map(lambda s: instructions(args.cxx, levels[level_of(s)],
                                                          pathlib.Path(scratch, s.replace("/", "_"))),
                                   sources))
    rows = [(s, max(1, round((t - bases[level_of(s)]) / 1e6))) for s, t in zip(sources, totals)]
    total = sum(cost for _, cost in rows)
    total_kib = sum((ENGINE / source).stat().st_size for source in sources) / 1024
    table = "".join(f'    ("{source}", {cost}),\n' for source, cost in sorted(rows))
    table = f"    // Measured with scripts/compile-costs.py ({version}).\n" + table
    fallback = f"pub const FALLBACK_PER_KIB: u32 = {round(total / total_kib)};"
    if not args.write:
        print(table + fallback)
        return
    text = COSTS.read_text()
    text, tables = re.subn(r"(COMPILE_COSTS: &\[\(&str, u32\)\] = &\[\n).*?(^\];)", rf"\g<1>{table}\g<2>",
                           text, flags=re.S | re.M)
    text, fallbacks = re.subn(r"^pub const FALLBACK_PER_KIB: u32 = \d+;", fallback, text, flags=re.M)
    if tables != 1 or fallbacks != 1:
        sys.exit(f"compile-costs.py: {COSTS} no longer has the table and the fallback to replace")
    COSTS.write_text(text)
    print(f"wrote {len(rows)} rows to {COSTS.relative_to(ROOT)}", file=sys.stderr)
    count_units(args, levels)


def plan_units():
    """Plans the units from costs.rs into units.rs, as the build-script test that checks them
    does, and returns them: (library, level, sources) each."""
    subprocess.run(["cargo", "test", "--offline", "-q", "-p", "quorvex-build-script", "--test",
                    "engine_build", "the_unit_tables_are_the_plan"], cwd=ROOT, check=True,
                   env={**os.environ, "QUORVEX_WRITE_UNITS": "1"}, stdout=subprocess.DEVNULL)
    library_of = {}
    for script in BUILD_SCRIPTS:
        text = script.read_text()
        library = re.search(r'library: "([^"]*)"', text).group(1)
        library_of[re.search(r"units: engine_build::units::(\w+)", text).group(1)] = library
    units = []
    text = UNITS.read_text()
    for table in re.finditer(r"pub const (\w+): &\[Unit\] = &\[(.*?)\n\];", text, re.S):
        for unit in re.finditer(r"level: (\w+),\s*sources: &\[(.*?)\]", table.group(2), re.S):
            units.append((library_of[table.group(1)], unit.group(1),
                          re.findall(r'"([^"]*)"', unit.group(2))))
    return units


def write_counts(counts):
    rows = "".join(f'    ("{library}", "{level}", {count}),\n'
                   for (library, level), count in sorted(counts.items()))
    text, replaced = re.subn(r"(UNIT_COUNTS: &\[\(&str, &str, usize\)\] = &\[\n).*?(^\];)",
                             rf"\g<1>{rows}\g<2>", COSTS.read_text(), flags=re.S | re.M)
    if replaced != 1:
        sys.exit(f"compile-costs.py: {COSTS} no longer has UNIT_COUNTS to replace")
    COSTS.write_text(text)


def count_units(args, levels):
    """Moves each count of UNIT_COUNTS to the fewest units within the budget (see the top)."""
    counts = {(library, level): int(count) for library, level, count in re.findall(
        r'\("([^"]*)", "([^"]*)", (\d+)\)', COSTS.read_text().split("UNIT_COUNTS", 1)[1])}
    fits = {}  # (library, level, count): whether its costliest unit is within the budget
    while True:
        write_counts(counts)
        units = plan_units()
        with tempfile.TemporaryDirectory() as scratch, \
                concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            def cost(index_unit):
                index, (library, level, sources) = index_unit
                if library not in COUNTED:
                    return 0
                path = pathlib.Path(scratch, f"unit{index}.cpp")
                path.write_text("".join(f'#include "{source}"\n' for source in sources))
                return instructions(args.cxx, levels[level], path) / 1e6
            costs = list(pool.map(cost, enumerate(units)))
        moved = False
        for key, count in sorted(counts.items()):
            mine = [(c, len(u[2])) for c, u in zip(costs, units) if (u[0], u[1]) == key]
            if not mine or key[0] not in COUNTED:
                continue
            within = all(c <= UNIT_BUDGET or n == 1 for c, n in mine)
            fits[(*key, count)] = within
            print(f"{key[0]} {key[1]}: {count} units, the costliest {max(mine)[0]:.0f}M",
                  file=sys.stderr)
            step = -1 if within else 1
            if (within and count == 1) or fits.get((*key, count + step)) is (not within):
                counts[key] = count if within else count + 1
                moved = moved or counts[key] != count
            else:
                counts[key] = count + step
                moved = True
        if not moved:
            break
    print("counted the units into quorvex-derive/engine_build/costs.rs and planned them into "
          "quorvex-derive/engine_build/units.rs", file=sys.stderr)


if __name__ == "__main__":
    main()
