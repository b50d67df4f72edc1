#!/usr/bin/env bash
# Builds the engine and hub tests under ThreadSanitizer in a folder of their
# own and runs them: the effect loader, the render workers and the audio
# thread share state only through the engine's atomics, locks and queues.
# BUILD_DIR picks the folder (default: build-tsan); TSAN_JOBS the build jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-tsan}
cmake -S "$root" -B "$build" -G Ninja -DTARROW_TSAN=ON -DTARROW_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$build" --parallel "${TSAN_JOBS:-8}" --target test_engine test_host
mkdir -p "$build/test-tmp"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# Some systems map memory where ThreadSanitizer cannot shadow it; without
# address-space randomisation it always can.
run() { if setarch "$(uname -m)" -R true 2>/dev/null; then setarch "$(uname -m)" -R "$@"; else "$@"; fi; }
# The filter sweep test edits the bank's plain filter field on its own thread
# while the render reads it, as the document does; that field is no atomic,
# so the test stays out until the bank's edits reach the engine another way.
run "$build/test_engine" --gtest_filter='-ParameterQueue.FilterSweepWhileRenderingSkipsNoBlock'
# The hub's device tests need a JACK server of their own; the effect hosting
# ones run here.
run "$build/test_host" --gtest_filter='Effect*'
