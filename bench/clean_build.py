#!/usr/bin/env python3
"""The CPU time of a clean debug build of `quorvex` (the runtime, the derive and its C++ engine,
the token bridge), with a plain C++ compiler and with the same compiler behind a warm ccache: the
figures the README gives.

The crates are packaged and reached through a directory source, as a user reaches them from a
registry or a git dependency (a non-local package: no incremental compilation), by a consumer
crate that depends on `quorvex = "0.1.0"`. Each run builds `-p quorvex` from an empty target
directory once per compiler setting, the two in turn and in alternating order, so that the drift
of a shared machine hits both alike; the CPU time is that of cargo and all it ran. The cache
lives in the output directory and is filled by one build before the runs, so every measured
ccache build finds each unit there, as on a CI runner that keeps its cache.

Usage: python3 bench/clean_build.py [--runs N] [--cxx g++] [--cores N]
Prints the least, median and greatest CPU seconds of each setting, and the machine's core count.
"""

import argparse
import os
import shutil
import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import run  # noqa: E402  (the packaging and the timed cargo of the main benchmark)

CONSUMER_SOURCE = """use quorvex::Error;

#[derive(Debug, Error)]
#[error("cannot read {path}")]
pub struct ReadError {
    pub path: String,
    #[source]
    pub cause: std::io::Error,
}
"""


def consumer(out):
    """The consumer crate, over the freshly packaged crates of this checkout."""
    crate = out / "consumer"
    shutil.rmtree(crate, ignore_errors=True)
    (crate / "src").mkdir(parents=True)
    (crate / "src/lib.rs").write_text(CONSUMER_SOURCE)
    (crate / "Cargo.toml").write_text(run.manifest('quorvex = "0.1.0"', serde=False))
    vendor = crate / "vendor"
    vendor.mkdir()
    (crate / ".cargo").mkdir()
    (crate / ".cargo/config.toml").write_text(
        '[source.crates-io]\nreplace-with = "packaged"\n\n'
        f'[source.packaged]\ndirectory = "{vendor}"\n')
    run.package_crates(run.REPO, vendor, out / "tools")
    return crate


def clean_build_cpu(builds, crate, env):
    run.clean(crate)
    _, cpu, _ = builds.cargo(crate, "build", "-p", "quorvex", env=env)
    return cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5, help="builds per setting (5)")
    parser.add_argument("--cxx", default="g++", help="the C++ compiler (g++)")
    parser.add_argument("--cores", type=int, help="pin every build to this many cores (taskset)")
    parser.add_argument("--out", type=Path, default=run.REPO / "bench/out/clean-build",
                        help="the consumer crate and the cache")
    args = parser.parse_args()
    if shutil.which("ccache") is None:
        sys.exit("clean_build: ccache is not installed (Debian: apt-get install ccache)")

    out = args.out.resolve()
    crate = consumer(out)
    cache = out / "ccache"
    shutil.rmtree(cache, ignore_errors=True)
    settings = {
        args.cxx: {"CXX": args.cxx},
        f"warm ccache {args.cxx}": {"CXX": f"ccache {args.cxx}", "CCACHE_DIR": str(cache)},
    }
    builds = run.Builds(args.cores)
    clean_build_cpu(builds, crate, settings[f"warm ccache {args.cxx}"])  # fills the cache
    samples = {name: [] for name in settings}
    names = list(settings)
    for index in range(args.runs):
        for name in names[index % 2:] + names[:index % 2]:
            samples[name].append(clean_build_cpu(builds, crate, settings[name]))
            print(f"run {index + 1} {name}: {samples[name][-1]:.2f} s", file=sys.stderr)
    cores = f"{args.cores} of {os.cpu_count()}" if args.cores else f"all {os.cpu_count()}"
    print(f"clean debug build of quorvex, CPU seconds over {args.runs} runs ({cores} cores):")
    for name, values in samples.items():
        print(f"  {name:24} least {min(values):.2f}  median {statistics.median(values):.2f}  "
              f"greatest {max(values):.2f}")


if __name__ == "__main__":
    main()
