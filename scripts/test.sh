#!/usr/bin/env bash
# The one test command. On a fresh Debian machine it installs the missing system packages, then
# runs every test stage: the engine under both compilers and under the sanitizers, the Rust
# workspace, backtrace provision, the silence of generated code, the compile-fail cases, crates of
# every edition and the docs. Every stage runs even after an earlier one failed; the exit status
# is non-zero when any stage failed, and the last line reads "N passed, M failed".
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
ENGINE="$ROOT/quorvex-derive/engine"
# Engine build trees live under target/, which git ignores, beside cargo's own.
ENGINE_BUILD="$ROOT/target/engine"
# A second cargo target directory for the runs with RUSTC_BOOTSTRAP=1: it changes what the
# build scripts detect, and sharing one directory would rebuild both ways on every run.
BOOTSTRAP_TARGET="$ROOT/target/bootstrap"
JOBS="$(nproc)"
if ((JOBS > 6)); then JOBS=6; fi

if [[ -d "$HOME/.cargo/bin" ]]; then PATH="$HOME/.cargo/bin:$PATH"; fi
export CARGO_TERM_COLOR=never

# ---------------------------------------------------------------------------------------------
# System packages

install_missing_packages() {
  local missing=()
  command -v cmake >/dev/null || missing+=(cmake)
  command -v g++ >/dev/null || missing+=(g++)
  command -v clang++ >/dev/null || missing+=(clang)
  command -v clang-format >/dev/null || missing+=(clang-format)
  [[ -f /usr/include/gtest/gtest.h ]] || missing+=(libgtest-dev googletest)
  [[ -f /usr/include/benchmark/benchmark.h ]] || missing+=(libbenchmark-dev)
  # clang's libFuzzer runtime, for the fuzz stages.
  compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null ||
    missing+=(libclang-rt-14-dev)
  if ((${#missing[@]} == 0)); then return; fi
  echo "installing: ${missing[*]}"
  local sudo=()
  if ((EUID != 0)); then sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

install_missing_packages
if ! command -v cargo >/dev/null; then
  echo "cargo is not installed: the Rust toolchain has to be on PATH (or in ~/.cargo/bin)" >&2
  exit 1
fi

# ---------------------------------------------------------------------------------------------
# Stage bookkeeping

PASSED=0
FAILED=0
SUMMARY=()

# Runs one stage in a subshell with errexit in force (a function called from `if` would run
# with errexit silently off), and records its result.
stage() {
  local name="$1"
  shift
  local start=$SECONDS
  echo
  echo "=== $name"
  set +e
  (
    set -euo pipefail
    "$@"
  )
  local status=$?
  set -e
  local took=$((SECONDS - start))
  if ((status == 0)); then
    PASSED=$((PASSED + 1))
    SUMMARY+=("ok      ${took}s  $name")
  else
    FAILED=$((FAILED + 1))
    SUMMARY+=("FAILED  ${took}s  $name (exit $status)")
  fi
  echo "=== $name: $([[ $status == 0 ]] && echo ok || echo FAILED) (${took}s)"
}

# ---------------------------------------------------------------------------------------------
# Engine (C++)

engine_build_and_test() {
  local dir="$ENGINE_BUILD/$1"
  shift
  cmake -S "$ENGINE" -B "$dir" -DQUORVEX_WERROR=ON "$@"
  cmake --build "$dir" -j "$JOBS"
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS"
}

# LeakSanitizer is what sees a generated text held once too often. It is asked for by name, after
# whatever the caller's ASAN_OPTIONS say, so that neither a platform's default nor the environment
# turns it off.
engine_sanitized_build_and_test() {
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1"
  engine_build_and_test "$@"
}

engine_format_check() {
  find "$ENGINE" \( -path "$ENGINE/build*" -prune \) -o \( -name '*.h' -o -name '*.cpp' \) -print0 |
    xargs -0 clang-format --style=file --dry-run --Werror
}

stage "engine: g++, warnings as errors, ctest" \
  engine_build_and_test gcc -DCMAKE_CXX_COMPILER=g++
stage "engine: clang++, warnings as errors, ctest" \
  engine_build_and_test clang -DCMAKE_CXX_COMPILER=clang++
stage "engine: AddressSanitizer (leaks included) + UndefinedBehaviorSanitizer, ctest" \
  engine_sanitized_build_and_test sanitize -DCMAKE_CXX_COMPILER=g++ -DQUORVEX_SANITIZE=ON
stage "engine: clang-format" engine_format_check
stage "rustfmt" cargo fmt --all --check

# ---------------------------------------------------------------------------------------------
# Rust workspace

# The backtrace tests compile to nothing where the feature probe fails; a run that executed no
# test would pass without checking anything.
backtrace_tests() {
  local log
  log="$(mktemp)"
  RUSTC_BOOTSTRAP=1 CARGO_TARGET_DIR="$BOOTSTRAP_TARGET" \
    cargo test --offline -p quorvex-consumer --test backtrace 2>&1 | tee "$log"
  if ! grep -q '^running [1-9]' "$log"; then
    echo "the backtrace tests did not run: the feature probe did not enable them" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

# The consumer library denies all warnings and clippy's pedantic set itself; it holds every
# shape of input, so any lint that fires there fires on generated code.
lint_silence() {
  cargo clippy --offline -p quorvex-consumer --lib
  RUSTC_BOOTSTRAP=1 CARGO_TARGET_DIR="$BOOTSTRAP_TARGET" \
    cargo clippy --offline -p quorvex-consumer --lib
  cargo clippy --offline -p quorvex-consumer --all-targets -- -D warnings
}

stage "cargo build" cargo build --offline --workspace
stage "cargo test (workspace, doctests included)" cargo test --offline --workspace
stage "backtrace provision (RUSTC_BOOTSTRAP=1)" backtrace_tests
stage "silence of generated code (rustc and clippy lints)" lint_silence
stage "compile-fail cases" cargo run --offline -q -p quorvex-ui
# Crates of edition 2015, 2018, 2021 and 2024 (the last needs Rust 1.85): one table of cases,
# run in each.
stage "every edition: each diagnostic with its message at its place" \
  cargo run --offline -q -p quorvex-ui -- --editions diagnostics
stage "every edition: valid shapes build and print (RUSTC_BOOTSTRAP=1)" \
  cargo run --offline -q -p quorvex-ui -- --editions shapes names_2015
stage "cargo doc" env RUSTDOCFLAGS="-D warnings" cargo doc --offline --no-deps --workspace

# ---------------------------------------------------------------------------------------------
# What a user meets first: the tour, the documentation's examples, editors' macro expansion

tour_output() {
  cargo run --offline -q -p quorvex --example tour | diff -u quorvex/examples/tour.stdout -
}

stage "tour example prints what the README shows" tour_output
stage "doctests with backtrace provision (RUSTC_BOOTSTRAP=1)" \
  env RUSTC_BOOTSTRAP=1 CARGO_TARGET_DIR="$BOOTSTRAP_TARGET" cargo test --offline --doc -p quorvex
stage "diagnostics page: each example fails with its own message" \
  python3 quorvex/docs/check_diagnostics.py
stage "rust-analyzer's proc-macro server expands like the compiler" \
  python3 scripts/ra-proc-macro-srv-check.py

# ---------------------------------------------------------------------------------------------
# Fuzzing: each target replays its committed corpus and regressions, then explores for a bounded
# time. A longer run is `quorvex-derive/engine/fuzz/run.sh TARGET SECONDS`.

FUZZ_SECONDS="${QUORVEX_FUZZ_SECONDS:-20}"
for target in wire source structured; do
  stage "fuzz: $target (${FUZZ_SECONDS}s)" \
    env QUORVEX_FUZZ_BUILD="$ROOT/target/fuzz" QUORVEX_FUZZ_JOBS="$JOBS" \
    bash "$ENGINE/fuzz/run.sh" "$target" "$FUZZ_SECONDS"
done

# ---------------------------------------------------------------------------------------------
# Benchmarks: stages that build and run the engine's benchmarks go here (measured and
# reported, never asserted).

# ---------------------------------------------------------------------------------------------
# Summary

echo
echo "=== summary"
printf '%s\n' "${SUMMARY[@]}"
echo "$PASSED passed, $FAILED failed"
((FAILED == 0))
