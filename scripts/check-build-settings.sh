#!/usr/bin/env bash
# Builds the derive for real under the compiler settings users have, and checks that each one
# either builds a derive that works (the tour prints what the README shows) or fails with its one
# clear message, printed once. Run by scripts/test.sh (stage build-settings); needs g++, clang++,
# ccache, mingw-w64's g++ and cargo.
#
#   bash scripts/check-build-settings.sh
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WORK="$ROOT/target/build-settings"
BIN="$WORK/bin"
export CARGO_TARGET_DIR="$WORK/target"
HOST="$(rustc -vV | sed -n 's/^host: //p')"
mkdir -p "$BIN"
cd "$ROOT"

# Stands in for a compiler older than C++20: it refuses -std=c++20 as g++ 9 does.
cat >"$BIN/old-c++" <<'EOF'
#!/bin/sh
for arg in "$@"; do
  case $arg in
    --version) echo "g++ (GCC) 9.5.0"; exit 0 ;;
    -std=c++20)
      echo "g++: error: unrecognized command-line option '-std=c++20'; did you mean '-std=c++2a'?" >&2
      exit 1 ;;
  esac
done
exec g++ "$@"
EOF
# A compiler set up to optimise at link time whatever the flags say.
cat >"$BIN/lto-c++" <<'EOF'
#!/bin/sh
exec g++ -flto "$@"
EOF
# Notes when each compile starts and ends, to see how many run at once.
cat >"$BIN/logging-c++" <<'EOF'
#!/bin/sh
echo start >>"$QUORVEX_COMPILE_LOG"
g++ "$@"
status=$?
echo end >>"$QUORVEX_COMPILE_LOG"
exit $status
EOF
# A compiler that reports success without writing its object.
printf '#!/bin/sh\nexit 0\n' >"$BIN/silent-c++"
chmod +x "$BIN"/*
# A PATH with cargo, rustc and the linker, and no C++ compiler.
NO_CXX="$WORK/no-c++"
mkdir -p "$NO_CXX"
for tool in cargo rustc cc; do ln -sf "$(command -v "$tool")" "$NO_CXX/$tool"; done

FAILURES=0
fail() {
  echo "FAILED: $*"
  FAILURES=$((FAILURES + 1))
}

# builds DESCRIPTION [VAR=VALUE...]: the tour, built and run with these variables, prints what it
# should. MANIFEST chooses the checkout.
MANIFEST="$ROOT/Cargo.toml"
builds() {
  local description=$1
  shift
  echo "--- builds: $description"
  if ! env "$@" cargo run --offline --manifest-path "$MANIFEST" -p quorvex --example tour \
    >"$WORK/stdout" 2>"$WORK/stderr"; then
    cat "$WORK/stderr"
    fail "$description: the build failed"
  elif ! diff -u "$ROOT/quorvex/examples/tour.stdout" "$WORK/stdout"; then
    fail "$description: the tour printed something else"
  fi
}

# warns TEXT: the last build's one warning holds TEXT.
warns() {
  local count
  count=$(grep -c -F -- "$1" "$WORK/stderr" || true)
  if ((count != 1)); then
    cat "$WORK/stderr"
    fail "expected the warning \"$1\" once, found it $count times"
  fi
}

# fails_with DESCRIPTION MESSAGE [VAR=VALUE...]: building the derive with these variables fails,
# and its output holds MESSAGE exactly once, in a few lines rather than pages of C++ errors.
fails_with() {
  local description=$1 message=$2
  shift 2
  echo "--- fails with one message: $description"
  if env "$@" cargo build --offline -q -p quorvex-derive >"$WORK/stdout" 2>"$WORK/stderr"; then
    fail "$description: the build succeeded"
    return
  fi
  local count lines
  count=$(grep -c -F -- "$message" "$WORK/stderr" || true)
  lines=$(wc -l <"$WORK/stderr")
  if ((count != 1 || lines > 15)); then
    cat "$WORK/stderr"
    fail "$description: expected \"$message\" once in a short message, found it $count times in $lines lines"
  fi
}

builds "a wrapper with arguments in CXX" CXX="env LC_ALL=C g++"
builds "CXX_$HOST chosen over a CXX that names a missing program" \
  "CXX_$HOST=g++" CXX=/nonexistent/c++
builds "CXX_${HOST//-/_} chosen over HOST_CXX" "CXX_${HOST//-/_}=g++" HOST_CXX=/nonexistent/c++
builds "HOST_CXX chosen over CXX" HOST_CXX=g++ CXX=/nonexistent/c++
builds "CXXFLAGS with LTO and a sanitizer, which are left out" \
  CXXFLAGS="-flto=auto -fsanitize=address"
warns "built without -flto=auto -fsanitize=address from CXXFLAGS"
# Flags are treated alike wherever they are set: -fno-rtti works, -fno-exceptions is left out.
builds "-fno-exceptions and -fno-rtti in CXXFLAGS" CXXFLAGS="-fno-exceptions -fno-rtti"
warns "built without -fno-exceptions from CXXFLAGS: the engine catches every exception"
builds "-fno-exceptions and -flto given with the compiler in CXX" CXX="g++ -fno-exceptions -flto"
warns "built without -flto from CXX: it is a static library inside a proc macro"
warns "; and without -fno-exceptions from CXX: the engine catches every exception"
# Coverage and profiling instrumentation calls a runtime that the compiler's process, which loads
# the proc macro, does not have: each flag is left out, with the warning, and the derive loads.
# (compiler, flag)
for instrumented in "g++ --coverage" "g++ -fprofile-generate" \
  "clang++ -fsanitize-coverage=trace-pc-guard"; do
  read -r cxx flag <<<"$instrumented"
  builds "$flag in CXXFLAGS with $cxx, which is left out" CXX="$cxx" CXXFLAGS="$flag"
  warns "built without $flag from CXXFLAGS: it is a static library inside a proc macro"
done

fails_with "a compiler without C++20" \
  "quorvex needs a C++20 compiler, and \`$BIN/old-c++\` (from CXX) does not compile C++20" \
  CXX="$BIN/old-c++"
grep -q -F "its version: g++ (GCC) 9.5.0" "$WORK/stderr" ||
  fail "the message on a compiler without C++20 does not show its version"
fails_with "CXXFLAGS asking for C++17" "remove -std=c++17 from CXXFLAGS" CXXFLAGS=-std=c++17
fails_with "CXX asking for C++17" "remove -std=c++17 from CXX" CXX="g++ -std=c++17"
fails_with "a compiler that optimises at link time by itself" \
  "only as link-time-optimisation code (-flto), not machine code" CXX="$BIN/lto-c++"
fails_with "a compiler that does not exist" \
  "cannot find the C++ compiler \`/nonexistent/c++\` (from CXX)" CXX=/nonexistent/c++
fails_with "a wrapper that does not exist" \
  "cannot find the program \`/nonexistent/ccache\`, which wraps the C++ compiler" \
  CXX="/nonexistent/ccache g++"
fails_with "no C++ compiler installed" \
  "cannot find the C++ compiler \`c++\`" PATH="$NO_CXX"
grep -q -F "on Debian or Ubuntu \`apt install g++\`" "$WORK/stderr" ||
  fail "the message on a missing compiler does not say how to install one"
# The previous builds left objects in the same OUT_DIR: they must not pass for this build's.
fails_with "a compiler that writes no object" \
  "\`$BIN/silent-c++\` (from CXX) reported success but wrote no" CXX="$BIN/silent-c++"

# most_at_once LOG: the most compilers the log shows running at once.
most_at_once() {
  awk '$1 == "start" { if (++running > most) most = running } $1 == "end" { running-- }
    END { print most + 0 }' "$1"
}

# compilers_at_once DESCRIPTION EXPECTED COMMAND...: a clean build of the derive by COMMAND (a
# cargo build with its options, perhaps under taskset) runs at most EXPECTED compilers at a time,
# and that many at some point.
compilers_at_once() {
  local description=$1 expected=$2
  shift 2
  echo "--- $description: $expected compilers at a time"
  rm -f "$WORK/compiles.log"
  cargo clean --offline -q -p quorvex-derive
  if ! CXX="$BIN/logging-c++" QUORVEX_COMPILE_LOG="$WORK/compiles.log" \
    "$@" --offline -q -p quorvex-derive 2>"$WORK/stderr"; then
    cat "$WORK/stderr"
    fail "$description: the build failed"
    return
  fi
  local most
  most=$(most_at_once "$WORK/compiles.log")
  if ((most != expected)); then
    cat "$WORK/compiles.log"
    fail "$description: $most compilers ran at once, not $expected"
  fi
}

# Cargo's job count, NUM_JOBS: one compiler with -j1; on 2 cores, where cargo's default is -j2, 2.
compilers_at_once "cargo -j1" 1 cargo build -j1
if (($(nproc) >= 2)); then
  two_cores=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')
  compilers_at_once "cargo on 2 cores" 2 env -u CARGO_BUILD_JOBS taskset -c "$two_cores" cargo build
fi

# A compiler cache: a clean build finds every unit in it, here and in a second checkout in
# another folder with a target folder of its own, as the compiler sees the same text and
# arguments but for the object's path.
echo "--- a clean build with a warm compiler cache, here and in a second checkout"
export CCACHE_DIR="$WORK/ccache"
rm -rf "$CCACHE_DIR"
second="$WORK/second checkout/quorvex"
rm -rf "$WORK/second checkout"
mkdir -p "$second"
tar -C "$ROOT" --exclude=./target --exclude=./.git -cf - . | tar -C "$second" -xf -
# (round, manifest, target folder)
for round in "cold|$ROOT|$CARGO_TARGET_DIR" "warm|$ROOT|$CARGO_TARGET_DIR" \
  "second checkout|$second|$second/target"; do
  IFS='|' read -r name checkout target <<<"$round"
  CARGO_TARGET_DIR="$target" cargo clean --offline -q -p quorvex-derive \
    --manifest-path "$checkout/Cargo.toml"
  ccache --zero-stats >/dev/null
  if ! CXX="ccache g++" CARGO_TARGET_DIR="$target" cargo build --offline -q -p quorvex-derive \
    --manifest-path "$checkout/Cargo.toml" 2>"$WORK/stderr"; then
    cat "$WORK/stderr"
    fail "ccache, $name: the build failed"
  fi
  if [[ $name != cold ]]; then
    stats=$(ccache --print-stats)
    hits=$(awk '$1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { n += $2 } END { print n + 0 }' <<<"$stats")
    misses=$(awk '$1 == "cache_miss" { print $2 }' <<<"$stats")
    units=$(find "$target"/debug/build/quorvex-derive-*/out -name 'unit*.o' | wc -l)
    if ((hits == 0 || hits != units || misses != 0)); then
      echo "$stats"
      fail "ccache, $name: $hits hits and $misses misses for $units units"
    fi
  fi
done
rm -rf "$WORK/second checkout"
unset CCACHE_DIR

# The derive's build script itself, as cargo built it, for the runs by hand below.
script=$(find "$CARGO_TARGET_DIR"/debug/build/quorvex-derive-* -name build-script-build | head -n 1)

# The build script on a Windows host with mingw-w64 (run by hand with that host's variables, as
# cargo would run it there): the COFF archive it makes passes its entry-point check.
echo "--- the build script on a mingw-w64 Windows host"
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  mingw_out="$WORK/mingw-out"
  rm -rf "$mingw_out"
  mkdir -p "$mingw_out"
  if ! (cd "$ROOT/quorvex-derive" && env OUT_DIR="$mingw_out" NUM_JOBS=4 \
    HOST=x86_64-pc-windows-gnu TARGET=x86_64-pc-windows-gnu \
    CXX_x86_64-pc-windows-gnu=x86_64-w64-mingw32-g++-posix \
    AR_x86_64-pc-windows-gnu=x86_64-w64-mingw32-ar "$script") >"$WORK/stdout" 2>"$WORK/stderr"; then
    cat "$WORK/stderr"
    fail "mingw-w64: the build script failed"
  elif ! grep -q -x "cargo:rustc-link-lib=static=quorvex_engine" "$WORK/stdout"; then
    cat "$WORK/stdout"
    fail "mingw-w64: the build script did not link the engine"
  fi
else
  fail "mingw-w64's g++ is missing (Debian: g++-mingw-w64-x86-64-posix)"
fi

# The build script run by hand without an OUT_DIR, or with an empty one, in a copy of its package:
# one clear error, and nothing written, not even into the package's own folder.
echo "--- the build script without an OUT_DIR"
package="$WORK/no-out-dir/quorvex-derive"
rm -rf "$WORK/no-out-dir"
mkdir -p "$package"
cp -r "$ROOT/quorvex-derive/engine" "$package"
listing() { (cd "$package" && find . | sort); }
before=$(listing)
# (how env sets OUT_DIR, the message)
for unset_or_empty in "-u OUT_DIR|OUT_DIR is not set" \
  "OUT_DIR=|OUT_DIR is set to nothing, and the engine is built only in the folder that cargo names there"; do
  IFS='|' read -r setting message <<<"$unset_or_empty"
  # shellcheck disable=SC2086 # the option and its argument are two words
  if (cd "$package" && env $setting HOST="$HOST" TARGET="$HOST" NUM_JOBS=2 "$script") \
    >"$WORK/stdout" 2>"$WORK/stderr"; then
    fail "env $setting: the build script succeeded"
  elif [[ $(cat "$WORK/stderr") != "error: quorvex-derive could not build its C++ engine: $message" ]]; then
    cat "$WORK/stderr"
    fail "env $setting: the build script failed with another message"
  fi
  if [[ $(listing) != "$before" ]]; then
    diff <(echo "$before") <(listing) || true
    fail "env $setting: the build script wrote into its package's folder"
  fi
done
rm -rf "$WORK/no-out-dir"

# A checkout whose path holds a double quote, a backslash and a space.
checkout="$WORK/a \"quoted\" back\\slash"
rm -rf "$checkout"
mkdir -p "$checkout"
tar -C "$ROOT" --exclude=./target --exclude=./.git -cf - . | tar -C "$checkout" -xf -
MANIFEST="$checkout/Cargo.toml" builds "a checkout path with \", \\ and a space" \
  CARGO_TARGET_DIR="$checkout/target"
rm -rf "$checkout"

if ((FAILURES > 0)); then
  echo "$FAILURES build settings failed"
  exit 1
fi
echo "every build setting builds or fails as it should"
