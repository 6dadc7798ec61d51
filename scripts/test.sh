#!/usr/bin/env bash
# The one test command. On a fresh Debian machine it installs the missing system packages, then
# runs every test stage: the engine under both compilers, under the sanitizers, as users build it
# and as one unit, and cross-compiled for big-endian, 32-bit and Windows hosts; the build script
# under real compiler settings; the Rust workspace, backtrace provision, the silence of generated
# code, the declared Rust version, the compile-fail cases, crates of every edition, `no_std`
# crates and the docs; the fuzz targets' committed inputs. Every stage runs even after an earlier
# one failed; the exit status is non-zero when any stage failed, and the last line reads
# "N passed, M failed".
#
#   bash scripts/test.sh               every stage
#   bash scripts/test.sh STAGE...      the stages named, in the order below; a name may be a
#                                      pattern, as in 'engine-*' or 'fuzz-*'
#   bash scripts/test.sh --list        the stages' names and what each checks
#
# The fuzz stages only replay the committed inputs; exploring for new ones is
# `quorvex-derive/engine/fuzz/run.sh TARGET SECONDS`.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
ENGINE="$ROOT/quorvex-derive/engine"
# Engine build trees live under target/, which git ignores, beside cargo's own.
ENGINE_BUILD="$ROOT/target/engine"
# A second cargo target directory for the runs with RUSTC_BOOTSTRAP=1: it changes what the
# build scripts detect, and sharing one directory would rebuild both ways on every run.
BOOTSTRAP_TARGET="$ROOT/target/bootstrap"
# Debian's wine64 installs its programs here, not on PATH.
WINE_DIR=/usr/lib/wine
JOBS="$(nproc)"
if ((JOBS > 6)); then JOBS=6; fi

if [[ -d "$HOME/.cargo/bin" ]]; then PATH="$HOME/.cargo/bin:$PATH"; fi
export CARGO_TERM_COLOR=never

# ---------------------------------------------------------------------------------------------
# Stage bookkeeping

PASSED=0
FAILED=0
SUMMARY=()
MODE=run
SELECTED=("$@")
KNOWN=()

# stage NAME DESCRIPTION COMMAND...: runs COMMAND as the stage NAME when it is selected, in a
# subshell with errexit in force (a function called from `if` would run with errexit silently
# off), and records its result. NAME is one word, for the command line.
stage() {
  local name="$1" description="$2"
  shift 2
  if ! [[ $name =~ ^[a-z0-9-]+$ ]]; then
    echo "test.sh: stage name '$name' is not one lowercase word: stage NAME DESCRIPTION COMMAND..." >&2
    exit 2
  fi
  KNOWN+=("$name")
  case $MODE in
    list) printf '%-26s %s\n' "$name" "$description" ;;
    run) if is_selected "$name"; then run_stage "$name: $description" "$@"; fi ;;
  esac
}

is_selected() {
  ((${#SELECTED[@]} == 0)) && return 0
  local pattern
  for pattern in "${SELECTED[@]}"; do
    # shellcheck disable=SC2053 # the pattern is meant to match as a pattern
    [[ $1 == $pattern ]] && return 0
  done
  return 1
}

run_stage() {
  local title="$1"
  shift
  local start=$SECONDS
  echo
  echo "=== $title"
  # A stage may write one line here for the summary, such as how many tests it ran.
  STAGE_NOTE="$(mktemp)"
  export STAGE_NOTE
  set +e
  (
    set -euo pipefail
    "$@"
  )
  local status=$?
  set -e
  local took=$((SECONDS - start)) note
  note="$(head -n 1 "$STAGE_NOTE")"
  rm -f "$STAGE_NOTE"
  record "$status" "$took" "$title${note:+ ($note)}"
  echo "=== $title: $([[ $status == 0 ]] && echo ok || echo FAILED) (${took}s)"
}

# record STATUS SECONDS TITLE
record() {
  if (($1 == 0)); then
    PASSED=$((PASSED + 1))
    SUMMARY+=("ok      ${2}s  $3")
  else
    FAILED=$((FAILED + 1))
    SUMMARY+=("FAILED  ${2}s  $3 (exit $1)")
  fi
}

summary() {
  echo
  echo "=== summary"
  if ((${#SUMMARY[@]} > 0)); then printf '%s\n' "${SUMMARY[@]}"; fi
  echo "$PASSED passed, $FAILED failed"
  ((FAILED == 0))
}

# Runs a command with its output in a log that is shown only if it fails, for commands whose
# progress lines say nothing when all is well; on success, only its last line.
quietly() {
  local log
  log="$(mktemp)"
  if "$@" >"$log" 2>&1; then
    tail -n 1 "$log"
    rm -f "$log"
  else
    local status=$?
    cat "$log"
    rm -f "$log"
    return "$status"
  fi
}

# ---------------------------------------------------------------------------------------------
# System packages

# The clang major version, which names the packages of its runtimes.
clang_major() {
  clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1
}

# Whether clang++ links a fuzz target: the libFuzzer runtime is there, whatever the architecture.
fuzzer_runtime_links() {
  local dir
  dir="$(mktemp -d)"
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$dir/probe.cpp"
  clang++ -fsanitize=fuzzer "$dir/probe.cpp" -o "$dir/probe" >/dev/null 2>&1
  local status=$?
  rm -rf "$dir"
  return "$status"
}

# The Debian packages of what the stages need and this machine lacks, one a line.
missing_packages() {
  command -v cmake >/dev/null || echo cmake
  command -v g++ >/dev/null || echo g++
  command -v clang++ >/dev/null || echo clang
  command -v clang-format >/dev/null || echo clang-format
  command -v python3 >/dev/null || echo python3
  [[ -f /usr/include/gtest/gtest.h ]] || printf '%s\n' libgtest-dev googletest
  [[ -f /usr/include/benchmark/benchmark.h ]] || echo libbenchmark-dev
  # build-settings checks that a compiler cache reuses the engine's units.
  if is_selected build-settings; then
    command -v ccache >/dev/null || echo ccache
  fi
  cross_packages_missing
  # Until clang is there, its version (and so its runtime's package) is unknown.
  if command -v clang++ >/dev/null && ! fuzzer_runtime_links; then
    echo "libclang-rt-$(clang_major)-dev"
  fi
}

# The cross compilers and the emulators, only for the stages selected that use them: they are
# large, and no other stage needs them. GoogleTest is built from Debian's sources for each cross
# host; build-settings runs the build script for a mingw-w64 Windows host as well.
cross_packages_missing() {
  local any=no
  if is_selected cross-s390x-linux; then
    any=yes
    command -v s390x-linux-gnu-g++ >/dev/null || echo g++-s390x-linux-gnu
    command -v qemu-s390x >/dev/null || echo qemu-user
  fi
  if is_selected cross-i686-linux; then
    any=yes
    command -v i686-linux-gnu-g++ >/dev/null || echo g++-i686-linux-gnu
  fi
  if is_selected cross-x86-64-windows; then
    any=yes
    [[ -x $WINE_DIR/wine64 ]] || echo wine64
  fi
  if is_selected cross-x86-64-windows || is_selected build-settings; then
    command -v x86_64-w64-mingw32-g++-posix >/dev/null || echo g++-mingw-w64-x86-64-posix
  fi
  if [[ $any == yes && ! -f /usr/src/googletest/CMakeLists.txt ]]; then echo googletest; fi
}

# Why packages cannot be installed here, if they cannot.
cannot_install() {
  if ! command -v apt-get >/dev/null; then
    echo "apt-get is not on PATH"
  elif ((EUID != 0)) && ! command -v sudo >/dev/null; then
    echo "this user is not root and sudo is not on PATH"
  fi
}

# Installs what is missing, in two rounds: the runtime's package follows the clang installed in
# the first. Names what is missing, and how to install it, when it cannot.
install_missing_packages() {
  local round missing reason
  for round in 1 2 3; do
    mapfile -t missing < <(missing_packages)
    if ((${#missing[@]} == 0)); then return 0; fi
    reason="$(cannot_install)"
    if [[ -n $reason || $round == 3 ]]; then
      echo "missing: ${missing[*]} (Debian package names)" >&2
      if [[ -n $reason ]]; then
        echo "they cannot be installed here: $reason" >&2
      else
        echo "apt-get installed them, and still they are missing" >&2
      fi
      echo "install them (on Debian or Ubuntu: sudo apt-get install ${missing[*]}), then run" \
        "the test command again" >&2
      return 1
    fi
    echo "installing: ${missing[*]}"
    local sudo=()
    if ((EUID != 0)); then sudo=(sudo); fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q || return 1
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" || return 1
  done
}

# ---------------------------------------------------------------------------------------------
# Engine (C++)

# engine_configure_and_build DIR CMAKE_ARGS...: the engine with warnings as errors, built in DIR.
# The build runs only after the configure succeeded, also under `quietly`, where errexit is off.
engine_configure_and_build() {
  local dir="$1"
  shift
  cmake -S "$ENGINE" -B "$dir" -DQUORVEX_WERROR=ON "$@" && cmake --build "$dir" -j "$JOBS"
}

engine_build_and_test() {
  local dir="$ENGINE_BUILD/$1"
  shift
  engine_configure_and_build "$dir" "$@"
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS"
}

# LeakSanitizer is what sees memory an expansion keeps past its arena. It is asked for by name, after
# whatever the caller's ASAN_OPTIONS say, so that neither a platform's default nor the environment
# turns it off.
engine_sanitized_build_and_test() {
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1"
  engine_build_and_test "$@"
}

# The engine's suites against the very archive the build script makes, with the flags and
# units users get. The viewer's archive holds the engine too; the tests are compiled with
# -DNDEBUG as well, since what they expect of the engine's assertions depends on it.
engine_as_shipped() {
  local out_dir
  out_dir="$(cargo build --offline -p quorvex-expand --message-format=json | python3 -c '
import json, sys
for line in sys.stdin:
    message = json.loads(line)
    if message.get("reason") == "build-script-executed" and "quorvex-expand" in message["package_id"]:
        print(message["out_dir"])')"
  engine_build_and_test shipped -DCMAKE_CXX_COMPILER=g++ -DCMAKE_CXX_FLAGS=-DNDEBUG \
    -DQUORVEX_ENGINE_ARCHIVE="$out_dir/libquorvex_viewer.a"
}

# Every engine source in one translation unit: the build script's units put sources together in
# groups that change with their costs, so a clash of internal names must fail here first.
engine_single_unit() {
  local unit="$ENGINE_BUILD/single-unit.cpp"
  mkdir -p "$ENGINE_BUILD"
  (cd "$ENGINE" && printf '#include "%s"\n' platform/*/*.cpp derive/*.cpp capi/*.cpp lexer/*.cpp \
    viewer/*.cpp) >"$unit"
  for compiler in g++ clang++; do
    echo "$compiler: $(wc -l <"$unit") sources in one unit"
    "$compiler" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I "$ENGINE" "$unit"
  done
}

engine_format_check() {
  find "$ENGINE" \( -path "$ENGINE/build*" -prune \) -o \( -name '*.h' -o -name '*.cpp' \) -print0 |
    xargs -0 clang-format --style=file --dry-run --Werror
}

# ---------------------------------------------------------------------------------------------
# Engine on other hosts: big-endian, 32-bit and Windows. Each is cross-compiled with the toolchain
# file scripts/cross/HOST.cmake, optimised as users get the engine (-O1) with its assertions kept,
# against GoogleTest built for it from Debian's sources, and its tests run under the emulator the
# toolchain file names, if any.

cross_engine_build() {
  local dir="$ROOT/target/cross/$1"
  local toolchain="-DCMAKE_TOOLCHAIN_FILE=$ROOT/scripts/cross/$1.cmake"
  quietly cmake -S /usr/src/googletest -B "$dir/googletest-build" "$toolchain" -DBUILD_GMOCK=OFF \
    -DCMAKE_INSTALL_PREFIX="$dir/googletest"
  quietly cmake --build "$dir/googletest-build" -j "$JOBS"
  quietly cmake --install "$dir/googletest-build"
  engine_configure_and_build "$dir/engine" "$toolchain" -DCMAKE_CXX_FLAGS=-O1 \
    -DGTest_DIR="$dir/googletest/lib/cmake/GTest"
}

# How many engine tests the native build (engine-gcc's, brought up to date) holds.
native_engine_test_count() {
  local dir="$ENGINE_BUILD/gcc"
  quietly engine_configure_and_build "$dir" -DCMAKE_CXX_COMPILER=g++ >&2
  ctest --test-dir "$dir" -N | sed -n 's/^Total Tests: //p'
}

# cross_engine_test HOST [TEST...]: runs HOST's engine tests, and fails unless every test of the
# native build ran and passed there, but for the TESTs named, which must skip themselves there
# (each says why). The counts go into the summary.
cross_engine_test() {
  local host="$1" dir="$ROOT/target/cross/$1/engine" log
  shift
  log="$(mktemp)"
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS" | tee "$log"
  local total skipped native
  total="$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$log")"
  skipped="$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$log" | sort | tr '\n' ' ')"
  rm -f "$log"
  native="$(native_engine_test_count)"
  local ran=$((total - $(wc -w <<<"$skipped")))
  echo "$ran engine tests ran and passed on $host, of $native natively"
  if [[ -n $skipped ]]; then
    echo "skipped there: $skipped"
    grep -h -A 1 ': Skipped$' "$dir/Testing/Temporary/LastTest.log" | grep -v -e ': Skipped$' -e '^--$'
  fi
  echo "$ran of $native engine tests${skipped:+; skipped there: ${skipped% }}" >"$STAGE_NOTE"
  local expected
  expected="$(printf '%s\n' "$@" | sort | tr '\n' ' ')"
  if [[ $skipped != "${expected# }" ]]; then
    echo "expected to skip there: ${*:-none}" >&2
    return 1
  fi
  ((total == native))
}

cross_linux() {
  cross_engine_build "$1"
  cross_engine_test "$1"
}

# The i686 tests run on this machine's processor; a kernel without 32-bit support cannot run them.
cross_i686_linux() {
  local host=i686-linux-gnu
  cross_engine_build "$host"
  if ! "$ROOT/target/cross/$host/engine/engine_tests" --gtest_list_tests >/dev/null; then
    echo "the i686 tests did not start: they need a kernel that runs 32-bit x86 programs" \
      "(IA32 emulation)" >&2
    return 1
  fi
  cross_engine_test "$host"
}

# Under wine, in a prefix of its own made for this run and removed after it, with no display;
# its server stays up for the run so that each test does not start one.
cross_windows() {
  local host=x86_64-w64-mingw32
  cross_engine_build "$host"
  WINEPREFIX="$(mktemp -d)"
  # No offer to install Mono or Gecko, which would wait for an answer.
  export WINEPREFIX WINEDLLOVERRIDES="mscoree,mshtml="
  trap '"$WINE_DIR/wineserver" -k || true; rm -rf "$WINEPREFIX"' EXIT
  WINEDEBUG=-all "$WINE_DIR/wineserver" -p
  quietly "$ROOT/scripts/cross/wine-run.sh" wineboot --init
  # Windows' threads take only the size of the stack their caller gives them, not its memory.
  cross_engine_test "$host" Pathological.NestingAtTheLimitFitsASmallStack
}

# ---------------------------------------------------------------------------------------------
# Rust workspace

# The `no_std` crates are a workspace of their own.
rustfmt_check() {
  cargo fmt --all --check
  cargo fmt --all --check --manifest-path tests/no-std/Cargo.toml
}

# The backtrace tests compile to nothing where the feature probe fails; a run that executed no
# test would pass without checking anything.
backtrace_tests() {
  local log
  log="$(mktemp)"
  RUSTC_BOOTSTRAP=1 CARGO_TARGET_DIR="$BOOTSTRAP_TARGET" \
    cargo test --offline -p quorvex-consumer --test backtrace --test report 2>&1 | tee "$log"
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

# The oldest Rust the manifests declare (rust-version), checked with clippy's incompatible_msrv
# lint, as no toolchain of that version can be installed here: no standard-library item newer than
# it in the shipped crates (clippy reads their manifests), nor in the code the derive generates
# (the consumer crate, which declares no version of its own, is given the same). Language syntax
# and Cargo features newer than it go unseen.
msrv_check() {
  local msrv conf status=0
  msrv="$(sed -n 's/^rust-version = "\(.*\)"$/\1/p' Cargo.toml)"
  local lint=(-- -A clippy::all -D clippy::incompatible_msrv)
  echo "rust-version $msrv"
  cargo clippy --offline -p quorvex -p quorvex-derive -p quorvex-expand --all-targets "${lint[@]}"
  conf="$(mktemp -d)"
  printf 'msrv = "%s"\n' "$msrv" >"$conf/clippy.toml"
  CLIPPY_CONF_DIR="$conf" cargo clippy --offline -p quorvex-consumer --lib "${lint[@]}" || status=$?
  rm -rf "$conf"
  echo "Rust $msrv: the standard library's items, by clippy" >"$STAGE_NOTE"
  return "$status"
}

# Without the backtrace settings, which would add a backtrace to each report the tour prints.
tour_output() {
  env -u RUST_BACKTRACE -u RUST_LIB_BACKTRACE cargo run --offline -q -p quorvex --example tour |
    diff -u quorvex/examples/tour.stdout -
}

# The derive's page links into the crate page by plain relative links, which rustdoc leaves
# unchecked.
doc_links() {
  RUSTDOCFLAGS="-D warnings" cargo doc --offline -q --no-deps --workspace
  python3 quorvex/docs/check_links.py
}

# `no_std` crates (tests/no-std, a workspace of its own so that each build picks quorvex's
# features by itself): built without `std` for the host, and for a bare target where its `core`
# is installed; the firmware static library fails to build if anything links `std` in. Then the
# same crates in a build where another crate turns `std` on, with their behaviour checked.
NO_STD_TARGET="$ROOT/target/no-std"
BARE_TARGET=thumbv7em-none-eabihf

no_std_crates() {
  local crates=(-p no-std-core-errors -p no-std-alloc-errors -p no-std-firmware)
  (
    cd tests/no-std
    export CARGO_TARGET_DIR="$NO_STD_TARGET"
    cargo build --offline "${crates[@]}"
    if [[ -d "$(rustc --print sysroot)/lib/rustlib/$BARE_TARGET" ]]; then
      cargo build --offline --target "$BARE_TARGET" "${crates[@]}"
    else
      echo "not built for $BARE_TARGET: its core is not installed (rustup target add $BARE_TARGET)"
    fi
    cargo test --offline -p no-std-with-std
  )
}

# The published crates, as `cargo package` makes them, each built from its package alone against
# the others' packages: an `include` list that misses a file fails here, not at a user's build.
# The README each package ships must link nothing that exists only in the repository.
packages_build() {
  local version package="$ROOT/target/package/package"
  version="$(sed -n 's/^version = "\(.*\)"$/\1/p' Cargo.toml)"
  cargo package --offline --allow-dirty -p quorvex-bridge -p quorvex-derive -p quorvex \
    --target-dir "$ROOT/target/package"
  python3 scripts/check-package-readmes.py \
    "$package/quorvex-bridge-$version.crate" "$package/quorvex-derive-$version.crate" \
    "$package/quorvex-$version.crate"
}

# ---------------------------------------------------------------------------------------------
# The test command itself

# Run where apt-get and clang-format are not on PATH, the test command names what is missing and
# how to install it, and fails with its summary line.
test_command_without_tools() {
  local bin log dir tool
  bin="$(mktemp -d)"
  log="$(mktemp)"
  local IFS=:
  for dir in $PATH; do
    [[ -d $dir ]] || continue
    for tool in "$dir"/*; do
      local name="${tool##*/}"
      if [[ $name != apt-get && $name != clang-format && ! -e $bin/$name ]]; then
        ln -s "$tool" "$bin/$name" 2>/dev/null || true
      fi
    done
  done
  unset IFS
  local status=0 ok=yes line
  PATH="$bin" bash "$ROOT/scripts/test.sh" rustfmt >"$log" 2>&1 || status=$?
  sed 's/^/  | /' "$log"
  rm -rf "$bin"
  local expected=("missing: clang-format" "they cannot be installed here: apt-get is not on PATH"
    "sudo apt-get install clang-format" "0 passed, 1 failed")
  for line in "${expected[@]}"; do
    if ! grep -q -F -- "$line" "$log"; then
      echo "expected \"$line\" in the output above" >&2
      ok=no
    fi
  done
  rm -f "$log"
  if ((status == 0)); then echo "the test command succeeded" >&2; fi
  [[ $ok == yes ]] && ((status != 0))
}

# ---------------------------------------------------------------------------------------------
# The stages, in the order they run

declare_stages() {
  stage engine-gcc "engine: g++, warnings as errors, ctest" \
    engine_build_and_test gcc -DCMAKE_CXX_COMPILER=g++
  stage engine-clang "engine: clang++, warnings as errors, ctest" \
    engine_build_and_test clang -DCMAKE_CXX_COMPILER=clang++
  stage engine-sanitize \
    "engine: AddressSanitizer (leaks included) + UndefinedBehaviorSanitizer, ctest" \
    engine_sanitized_build_and_test sanitize -DCMAKE_CXX_COMPILER=g++ -DQUORVEX_SANITIZE=ON
  stage engine-shipped "engine: ctest against the build script's archive (the shipped flags)" \
    engine_as_shipped
  stage engine-single-unit "engine: all sources as one unit (no clash of internal names)" \
    engine_single_unit
  stage engine-format "engine: clang-format" engine_format_check
  stage cross-s390x-linux "engine on s390x Linux (big-endian, 64-bit) under qemu-user, ctest" \
    cross_linux s390x-linux-gnu
  stage cross-i686-linux "engine on i686 Linux (32-bit pointers and size_t), ctest" \
    cross_i686_linux
  stage cross-x86-64-windows \
    "engine on x86_64 Windows (LLP64, mingw-w64 and the Windows C runtime) under wine, ctest" \
    cross_windows
  stage engine-includes "engine: no include up a folder, no circle of includes" \
    python3 scripts/check-engine-includes.py
  stage rustfmt "rustfmt" rustfmt_check

  stage cargo-build "cargo build" cargo build --offline --workspace
  stage cargo-test "cargo test (workspace, doctests and the build script's logic included)" \
    cargo test --offline --workspace
  stage build-settings "the derive built for real under users' compiler settings" \
    bash scripts/check-build-settings.sh
  stage backtrace "backtrace provision (RUSTC_BOOTSTRAP=1)" backtrace_tests
  stage lint-silence "silence of generated code (rustc and clippy lints)" lint_silence
  stage msrv "the declared rust-version: no newer std item, in our crates or generated code" \
    msrv_check
  stage compile-fail "compile-fail cases" cargo run --offline -q -p quorvex-ui
  # Crates of edition 2015, 2018, 2021 and 2024 (the last needs Rust 1.85): one table of cases,
  # run in each.
  stage editions-diagnostics "every edition: each diagnostic with its message at its place" \
    cargo run --offline -q -p quorvex-ui -- --editions diagnostics
  stage editions-shapes "every edition: valid shapes build and print (RUSTC_BOOTSTRAP=1)" \
    cargo run --offline -q -p quorvex-ui -- --editions shapes names_2015 without_extern_crate
  stage no-std "no_std crates: without std, with alloc, and beside a crate that turns std on" \
    no_std_crates
  stage cargo-doc "cargo doc" env RUSTDOCFLAGS="-D warnings" cargo doc --offline --no-deps --workspace
  stage doc-links "the documentation's relative links resolve" doc_links
  stage package "the published crates package and build from their packages" packages_build

  # What a user meets first: the tour, the documentation's examples, editors' macro expansion.
  stage tour "tour example prints what the README shows" tour_output
  stage doctests-backtrace "doctests with backtrace provision (RUSTC_BOOTSTRAP=1)" \
    env RUSTC_BOOTSTRAP=1 CARGO_TARGET_DIR="$BOOTSTRAP_TARGET" cargo test --offline --doc -p quorvex
  stage diagnostics-page "diagnostics page: each example fails with its own message" \
    python3 quorvex/docs/check_diagnostics.py
  stage rust-analyzer "rust-analyzer's proc-macro server expands like the compiler" \
    python3 scripts/ra-proc-macro-srv-check.py
  stage oracle "the expansion viewer's impls are the compiler's (rustc -Zunpretty=expanded), file by file and for a crate under cargo's settings" \
    cargo test --offline -q -p quorvex-expand --test oracle -- --ignored

  # Fuzzing: each target replays its committed corpus and regressions once, deterministically.
  local target
  for target in wire source structured; do
    stage "fuzz-$target" "fuzz: $target, the committed inputs replayed" \
      quietly env QUORVEX_FUZZ_BUILD="$ROOT/target/fuzz" QUORVEX_FUZZ_JOBS="$JOBS" \
      bash "$ENGINE/fuzz/run.sh" "$target"
  done

  stage test-command "the test command names what it cannot install" test_command_without_tools

  # Benchmarks: stages that build and run the engine's benchmarks go here (measured and
  # reported, never asserted).
}

# ---------------------------------------------------------------------------------------------
# Main

if [[ ${1:-} == --list ]]; then
  MODE=list
  SELECTED=()
  declare_stages
  exit 0
fi

MODE=check
declare_stages
for pattern in "${SELECTED[@]}"; do
  found=no
  for name in "${KNOWN[@]}"; do
    # shellcheck disable=SC2053
    [[ $name == $pattern ]] && found=yes
  done
  if [[ $found == no ]]; then
    echo "test.sh: no stage is named '$pattern'; \`bash scripts/test.sh --list\` lists them" >&2
    exit 2
  fi
done

start=$SECONDS
if ! install_missing_packages || ! command -v cargo >/dev/null; then
  command -v cargo >/dev/null ||
    echo "cargo is not installed: the Rust toolchain has to be on PATH (or in ~/.cargo/bin)" >&2
  record 1 "$((SECONDS - start))" "system packages: something the stages need is missing"
  summary || exit 1
fi

MODE=run
declare_stages
summary
