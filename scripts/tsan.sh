#!/usr/bin/env bash
# Builds the tests of the threaded parts under ThreadSanitizer in a build
# folder of its own (TSAN_BUILD_DIR, default build-tsan) and runs them: the
# audio thread, the render workers, the stream manager's fetching threads, the
# effect slots and their loader, the hub (devices, quiesce guard, recorder,
# auditions), the bank edit commands beside the render, the DSP preview and
# the views' meter and light threads share state only through atomics, locks and
# queues.
# Extra arguments go to the test programs (e.g. a gtest filter). Not part of
# the test command: it takes a while. TSAN_TARGETS narrows the programs built
# and run (e.g. "test_engine test_samples").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${TSAN_BUILD_DIR:-$root/build-tsan}")
targets=${TSAN_TARGETS:-"test_engine test_samples test_host test_commands test_dsp test_views"}
cmake -S "$root" -B "$build" -G Ninja -DTARROW_TSAN=ON -DTARROW_BUILD_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" --parallel "${TSAN_JOBS:-4}" --target $targets
mkdir -p "$build/test-tmp"
export TARROW_TEST_TMP="$build/test-tmp"
# libjack, built without the sanitizer, hands bytes over in ways it cannot see.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp ${TSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
# Some systems map memory where ThreadSanitizer cannot shadow it; without
# address-space randomisation it always can.
run() { if setarch "$(uname -m)" -R true 2>/dev/null; then setarch "$(uname -m)" -R "$@"; else "$@"; fi; }
filter=${TSAN_FILTER:-"*"}
has() { [[ " $targets " == *" $1 "* ]]; }
cd "$build"
# The JACK tests start servers of their own (tests/support/JackServerScope.h),
# synchronous in this build: its clients often miss a period, and a server
# that runs on without them drops or repeats what their MIDI ports carry.
has test_engine && run ./test_engine --gtest_filter="$filter" "$@"
has test_samples && run ./test_samples --gtest_filter="$filter" "$@"
has test_host && run ./test_host --gtest_filter="$filter" "$@"
# The bank edit commands with their undo and redo, beside a rendering thread.
has test_commands && run ./test_commands --gtest_filter="$filter" "$@"
has test_dsp && run ./test_dsp --gtest_filter="${TSAN_FILTER:-Centrisol*:*Preview*:Tonegrab*}" "$@"
# The views: the meter and light threads beside the window. Qt is built
# without the sanitizer and paints through a thread pool of its own, whose
# hand-overs it cannot see.
views_options="$TSAN_OPTIONS ignore_noninstrumented_modules=1"
has test_views && TSAN_OPTIONS="$views_options" \
  run ./test_views --gtest_filter="${TSAN_FILTER:-Multisetup*:*Meter*:-MultisetupInTheProgram.*}" "$@"
# The program test starts the whole program, which hands its file types to the
# desktop's database tools: with none on its path it starts no process, as
# after a fork of a threaded process the sanitizer loses track of its locks.
has test_views && [[ -z "${TSAN_FILTER:-}" ]] && TSAN_OPTIONS="$views_options" \
  run env PATH=/nonexistent ./test_views --gtest_filter="MultisetupInTheProgram.*" "$@"
exit 0
