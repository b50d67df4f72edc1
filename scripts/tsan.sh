#!/usr/bin/env bash
# Builds the engine and sample tests under ThreadSanitizer in a build folder of
# their own (TSAN_BUILD_DIR, default build-tsan) and runs them: the render
# workers, the stream manager's fetching threads and everything else those
# programs test. Extra arguments go to the test programs (e.g. a gtest filter).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TSAN_BUILD_DIR:-$root/build-tsan}
cmake -S "$root" -B "$build" -G Ninja -DTARROW_TSAN=ON -DTARROW_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "${TSAN_JOBS:-8}" --target test_engine test_samples
mkdir -p "$build/test-tmp"
# Real-time priority is refused under the sanitizer's interceptors on some
# systems; the threads then keep their own, which the tests allow.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
cd "$build"
./test_engine "$@"
./test_samples "$@"
