#!/usr/bin/env bash
# Builds one fuzz target, replays the committed inputs, and explores for a bounded time if asked.
#
#   fuzz/run.sh TARGET             replay only: each committed input runs once (what the test
#                                  command does; deterministic, nothing is written)
#   fuzz/run.sh TARGET SECONDS     replay, then explore for SECONDS
#
# TARGET is wire, source or structured. The committed corpus (corpus/TARGET) and the regression
# inputs (corpus/regressions/TARGET) are never written to; inputs an exploration discovers go to
# the build directory, and a failing input is saved there as crash-* (or leak-*, timeout-*) and
# named in the output. A longer exploration is the same command with more seconds, e.g.
# `fuzz/run.sh structured 3600`.
# QUORVEX_FUZZ_BUILD chooses the build directory (default: /tmp/quorvex-fuzz-build).
set -euo pipefail

usage="usage: $0 TARGET [SECONDS]  (TARGET: wire, source, structured)"
if [[ $# -lt 1 || $# -gt 2 ]] || { [[ $# -eq 2 ]] && ! [[ $2 =~ ^[0-9]+$ ]]; }; then
  echo "$usage" >&2
  exit 2
fi
target=$1
seconds=${2:-}
case "$target" in
  wire | source | structured) ;;
  *) echo "$0: unknown target '$target' (wire, source, structured)" >&2; exit 2 ;;
esac

fuzz_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
engine_dir=$(dirname "$fuzz_dir")
build_dir=${QUORVEX_FUZZ_BUILD:-/tmp/quorvex-fuzz-build}
jobs=${QUORVEX_FUZZ_JOBS:-6}

cmake -S "$engine_dir" -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ -DQUORVEX_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --target "fuzz_$target" -j "$jobs" >/dev/null

corpus="$fuzz_dir/corpus/$target"
regressions="$fuzz_dir/corpus/regressions/$target"
mkdir -p "$regressions"
fuzzer="$build_dir/fuzz_$target"
common=(-timeout=10 -rss_limit_mb=2048)

# Given files rather than folders, libFuzzer runs each once and mutates nothing.
mapfile -t inputs < <(find "$corpus" "$regressions" -type f | sort)
"$fuzzer" "${common[@]}" "${inputs[@]}"
echo "replayed the ${#inputs[@]} committed inputs of $target: no failure"
if [[ -z $seconds ]]; then
  exit 0
fi

found="$build_dir/corpus-$target"
artifacts="$build_dir/artifacts-$target/"
mkdir -p "$found" "$artifacts"
# Longest input worth trying: the structured target needs a few hundred choices at most.
max_len=4096
[[ $target == structured ]] && max_len=512

exec "$fuzzer" "${common[@]}" -max_total_time="$seconds" -max_len="$max_len" \
  -print_final_stats=1 -artifact_prefix="$artifacts" "$found" "$corpus" "$regressions"
