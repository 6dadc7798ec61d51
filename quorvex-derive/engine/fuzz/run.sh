#!/usr/bin/env bash
# Builds one fuzz target and runs it for a bounded time.
#
#   fuzz/run.sh TARGET SECONDS     TARGET is wire, source or structured
#
# The committed corpus (corpus/TARGET) and the regression inputs (corpus/regressions/TARGET) are
# replayed first and never written to; inputs the run discovers go to the build directory, and a
# failing input is saved there as crash-* (or leak-*, timeout-*) and named in the output.
# A longer run is the same command with more seconds, e.g. `fuzz/run.sh structured 3600`.
# QUORVEX_FUZZ_BUILD chooses the build directory (default: /tmp/quorvex-fuzz-build).
set -euo pipefail

if [[ $# -ne 2 ]] || ! [[ $2 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 TARGET SECONDS  (TARGET: wire, source, structured)" >&2
  exit 2
fi
target=$1
seconds=$2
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

found="$build_dir/corpus-$target"
artifacts="$build_dir/artifacts-$target/"
mkdir -p "$found" "$artifacts" "$fuzz_dir/corpus/regressions/$target"

# Longest input worth trying: the structured target needs a few hundred choices at most.
max_len=4096
[[ $target == structured ]] && max_len=512

exec "$build_dir/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts" \
  "$found" "$fuzz_dir/corpus/$target" "$fuzz_dir/corpus/regressions/$target"
