#!/usr/bin/env bash
# Builds the engine, sample and hub tests under ThreadSanitizer in a build
# folder of their own (TSAN_BUILD_DIR, default build-tsan) and runs them: the
# effect loader, the render workers, the stream manager's fetching threads and
# the audio thread share state only through atomics, locks and queues.
# Extra arguments go to the test programs (e.g. a gtest filter). Not part of
# the test command: it takes a few minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TSAN_BUILD_DIR:-$root/build-tsan}
cmake -S "$root" -B "$build" -G Ninja -DTARROW_TSAN=ON -DTARROW_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "${TSAN_JOBS:-8}" --target test_engine test_samples test_host
mkdir -p "$build/test-tmp"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# Some systems map memory where ThreadSanitizer cannot shadow it; without
# address-space randomisation it always can.
run() { if setarch "$(uname -m)" -R true 2>/dev/null; then setarch "$(uname -m)" -R "$@"; else "$@"; fi; }
# Left out until they are mended, as they stop the run: the filter sweep test
# edits the bank's plain filter field on its own thread while the audio thread
# reads it (a race of the test's design), and the pause handshake test's
# 2000 ms wait is too short for a block under the sanitizer.
known="Engine.PauseHandshakeKeepsAudioThreadOff:ParameterQueue.FilterSweepWhileRenderingSkipsNoBlock"
filter=${TSAN_FILTER:-"-$known"}
cd "$build"
run ./test_engine --gtest_filter="$filter" "$@"
run ./test_samples --gtest_filter="$filter" "$@"
# The hub's device tests need a JACK server of their own; the effect hosting
# ones run here.
run ./test_host --gtest_filter='Effect*' "$@"
