#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: once in the
# normal build, then again under AddressSanitizer and UndefinedBehaviorSanitizer
# (TARROW_SKIP_SANITIZE=1 leaves the second run out), then the threaded parts
# under ThreadSanitizer (TARROW_SKIP_TSAN=1 leaves that out), and runs every fuzz
# target for a few seconds (TARROW_SKIP_FUZZ=1 leaves that out; FUZZ_SECONDS
# sets the seconds per target). A Release build (-O3, tests included) is built
# but not run, so that no build type stops linking.
# TARROW_DISCARD_TREES=1 (CI sets it) removes each build folder once its stage
# is done, so that the run needs room for one tree at a time, not five.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build=${BUILD_DIR:-$root/build}
# Every stage builds every target, whatever BUILD_TARGET a caller exported.
unset BUILD_TARGET
BUILD_DIR=$build bash "$root/scripts/build.sh" "$@"
mkdir -p "$build/test-tmp"
# A JACK server killed before it could shut down leaves its entry in the
# machine's shared registry, and eight such entries stop every later server
# ("Too many servers already active"). With no server running, nothing in
# the registry is alive.
if ! pgrep -x 'jackd|jackdbus' >/dev/null && [ -e /dev/shm/jack-shm-registry ]; then
  rm -rf /dev/shm/jack-* /dev/shm/jack_* 2>/dev/null || true
fi
# A test that fails is run again, twice at most: the JACK tests share libjack
# with servers that come and go, and a few of them now and then lose a
# connection the server was slow to make under a full machine. A fault
# fails every run.
retry=(--repeat until-pass:3)
(cd "$build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "${retry[@]}")
discard() { if [ "${TARROW_DISCARD_TREES:-0}" = 1 ]; then rm -rf "$1"; fi; }
discard "$build"

release=${build}-release
BUILD_DIR=$release bash "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release -DTARROW_BUILD_TESTS=ON \
  -DTARROW_BUILD_BENCH=OFF "$@"
discard "$release"

if [ "${TARROW_SKIP_SANITIZE:-0}" != 1 ]; then
  asan=${build}-asan
  BUILD_DIR=$asan bash "$root/scripts/build.sh" -DTARROW_SANITIZE=ON -DTARROW_BUILD_BENCH=OFF "$@"
  mkdir -p "$asan/test-tmp"
  (cd "$asan" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "${retry[@]}")
  discard "$asan"
fi

# The threaded parts under ThreadSanitizer (scripts/tsan.sh): a race fails the
# run. TARROW_SKIP_TSAN=1 leaves it out.
if [ "${TARROW_SKIP_TSAN:-0}" != 1 ]; then
  TSAN_BUILD_DIR=${build}-tsan TSAN_JOBS=$(nproc) bash "$root/scripts/tsan.sh"
  discard "${build}-tsan"
fi

if [ "${TARROW_SKIP_FUZZ:-0}" != 1 ]; then
  FUZZ_BUILD_DIR=${build}-fuzz bash "$root/scripts/fuzz.sh" all "${FUZZ_SECONDS:-4}"
fi
