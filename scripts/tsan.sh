#!/usr/bin/env bash
# Builds the tests of the threaded parts under ThreadSanitizer in a build
# folder of its own (TSAN_BUILD_DIR, default build-tsan) and runs them: the
# audio thread, the render workers, the stream manager's fetching threads, the
# effect slots and their loader, the hub (devices, quiesce guard, recorder,
# auditions), the bank edit commands beside the render, the DSP preview and
# the views' meter and light threads share state only through atomics, locks and
# queues.
# Every program runs, whatever the ones before it found, and each is reported
# at the end; the script fails when any of them did (the test command runs it).
# Extra arguments go to the test programs (e.g. a gtest filter). TSAN_TARGETS
# narrows the programs built and run (e.g. "test_engine test_samples").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${TSAN_BUILD_DIR:-$root/build-tsan}")
targets=${TSAN_TARGETS:-"test_os test_engine test_samples test_host test_commands test_dsp test_views test_app"}
cmake -S "$root" -B "$build" -G Ninja -DTARROW_TSAN=ON -DTARROW_BUILD_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" --parallel "${TSAN_JOBS:-4}" --target $targets
mkdir -p "$build/test-tmp"
export TARROW_TEST_TMP="$build/test-tmp"
# libjack, built without the sanitizer, hands bytes over in ways it cannot see
# (scripts/tsan.supp names its functions; the port buffers the server hands
# from one client's cycle to the next are shown to it by os/OsJackHandOver.h).
supp=$root/scripts/tsan.supp
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$supp ${TSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
# Some systems map memory where ThreadSanitizer cannot shadow it; without
# address-space randomisation it always can.
run() { if setarch "$(uname -m)" -R true 2>/dev/null; then setarch "$(uname -m)" -R "$@"; else "$@"; fi; }
filter=${TSAN_FILTER:-"*"}
has() { [[ " $targets " == *" $1 "* ]]; }
failed=()
report=()
# One program (its name first, then what runs it): its result is kept and the
# next one runs.
check() {
  local name=$1 start=$SECONDS rc=0
  shift
  echo "== $name" >&2
  run "$@" || rc=$?
  report+=("$(printf '%-34s %s (%d s)' "$name" "$([[ $rc == 0 ]] && echo passed || echo "FAILED, exit $rc")" $((SECONDS - start)))")
  [[ $rc == 0 ]] || failed+=("$name")
}
cd "$build"
has test_os && check test_os ./test_os --gtest_filter="$filter" "$@"
# The JACK tests start servers of their own (tests/support/JackServerScope.h),
# synchronous in this build: its clients often miss a period, and a server
# that runs on without them drops or repeats what their MIDI ports carry.
has test_engine && check test_engine ./test_engine --gtest_filter="$filter" "$@"
has test_samples && check test_samples ./test_samples --gtest_filter="$filter" "$@"
# The renders of every effect before and after its rest run on the test's
# thread alone, for minutes under the sanitizer: they are left to the other runs.
has test_host && check test_host ./test_host --gtest_filter="${TSAN_FILTER:-*:-EffectRest/*}" "$@"
# The bank edit commands with their undo and redo, beside a rendering thread.
has test_commands && check test_commands ./test_commands --gtest_filter="$filter" "$@"
has test_dsp && check test_dsp ./test_dsp --gtest_filter="${TSAN_FILTER:-Centrisol*:*Preview*:Tonegrab*}" "$@"
# The views: the meter and light threads beside the window. Qt is built
# without the sanitizer and paints through a thread pool of its own, whose
# hand-overs it cannot see.
views_options="$TSAN_OPTIONS ignore_noninstrumented_modules=1"
has test_views && TSAN_OPTIONS="$views_options" \
  check test_views ./test_views --gtest_filter="${TSAN_FILTER:-Multisetup*:*Meter*:-MultisetupInTheProgram.*}" "$@"
# The program tests start the whole program, which hands its file types to the
# desktop's database tools: with none on its path it starts no process, as
# after a fork of a threaded process the sanitizer loses track of its locks.
has test_views && [[ -z "${TSAN_FILTER:-}" ]] && TSAN_OPTIONS="$views_options" \
  check "test_views (the program)" env PATH=/nonexistent ./test_views --gtest_filter="MultisetupInTheProgram.*" "$@"
# The program's own JACK session: the engine, its MIDI input and the server's
# restarts, beside the window. Its path holds jackd alone, for the servers the
# tests start. Qt's hand-overs are left out by its libraries' names, not as
# the views' are by leaving out every module built without the sanitizer:
# libjack's threads end by cancellation inside its own calls, which that
# leaves ignoring for good.
if has test_app; then
  mkdir -p "$build/tsan-path"
  if jackd=$(command -v jackd); then ln -sf "$jackd" "$build/tsan-path/jackd"; fi
  { cat "$supp"; printf 'called_from_lib:%s\n' libQt6Core.so libQt6Gui.so libQt6Widgets.so; } \
    >"$build/tsan-qt.supp"
  TSAN_OPTIONS="${TSAN_OPTIONS/suppressions=$supp/suppressions=$build/tsan-qt.supp}" \
    check test_app env PATH="$build/tsan-path" ./test_app --gtest_filter="${TSAN_FILTER:-ProgramJack.*}" "$@"
fi
echo "ThreadSanitizer:" >&2
printf '  %s\n' "${report[@]}" >&2
if ((${#failed[@]})); then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
