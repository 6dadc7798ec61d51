#!/usr/bin/env bash
# Builds the derive for real under the compiler settings users have, and checks that each one
# either builds a derive that works (the tour prints what the README shows) or fails with its one
# clear message, printed once. Run by scripts/test.sh (stage build-settings); needs g++ and cargo.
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
chmod +x "$BIN"/*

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
if ! grep -q -F "built without -flto=auto -fsanitize=address from CXXFLAGS" "$WORK/stderr"; then
  cat "$WORK/stderr"
  fail "the build did not warn that it left the flags out"
fi

fails_with "a compiler without C++20" \
  "quorvex needs a C++20 compiler, and \`$BIN/old-c++\` (from CXX) does not compile C++20" \
  CXX="$BIN/old-c++"
grep -q -F "its version: g++ (GCC) 9.5.0" "$WORK/stderr" ||
  fail "the message on a compiler without C++20 does not show its version"
fails_with "CXXFLAGS asking for C++17" "remove -std=c++17 from CXXFLAGS" CXXFLAGS=-std=c++17
fails_with "a compiler that optimises at link time by itself" \
  "only as link-time-optimisation code (-flto), not machine code" CXX="$BIN/lto-c++"
fails_with "a compiler that does not exist" \
  "cannot run the C++ compiler \`/nonexistent/c++\` (from CXX)" CXX=/nonexistent/c++

# Cargo's job count: with -j1, one compiler at a time.
rm -f "$WORK/compiles.log"
echo "--- cargo -j1 runs one compiler at a time"
if CXX="$BIN/logging-c++" QUORVEX_COMPILE_LOG="$WORK/compiles.log" \
  cargo build --offline -q -j1 -p quorvex-derive 2>"$WORK/stderr"; then
  if grep -q . "$WORK/compiles.log" && uniq "$WORK/compiles.log" | cmp -s - "$WORK/compiles.log"; then
    :
  else
    cat "$WORK/compiles.log"
    fail "cargo -j1: compilers overlapped (two starts in a row above) or none ran"
  fi
else
  cat "$WORK/stderr"
  fail "cargo -j1: the build failed"
fi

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
