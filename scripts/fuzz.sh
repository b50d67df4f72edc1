#!/usr/bin/env bash
# Builds the fuzz targets with clang (in their own build folder) and runs
# them, each from the inputs the program's writers make plus the inputs that
# once broke a reader (tests/*/data/hostile).
#
#   scripts/fuzz.sh TARGET SECONDS   one target, e.g. scripts/fuzz.sh sample_chunk 3600
#   scripts/fuzz.sh all SECONDS      every target in turn
#   scripts/fuzz.sh list             the targets
#
# FUZZ_BUILD_DIR picks the build folder (default: build-fuzz). New inputs that
# widen coverage collect in its corpus/<target>; a crash, hang or sanitizer
# report stops the run with status 1 and leaves the input in crashes/ (rerun
# it with: $FUZZ_BUILD_DIR/tests/fuzz/fuzz_<target> FILE).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
targets=(bank_memory bank_file pool_file romset_file sample_chunk preset_chunk voice_chunk multisetup_chunk
         wav aiff mp3 midi_file engine_midi)

if [ "${1:-}" = list ]; then
  printf '%s\n' "${targets[@]}"
  exit 0
fi
if [ $# -ne 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 TARGET|all SECONDS   (or: $0 list)" >&2
  exit 2
fi
chosen=("$1")
[ "$1" = all ] && chosen=("${targets[@]}")
for t in "${chosen[@]}"; do
  if ! printf '%s\n' "${targets[@]}" | grep -qx "$t"; then
    echo "fuzz.sh: no target $t (see: $0 list)" >&2
    exit 2
  fi
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARROW_FUZZ=ON -DTARROW_BUILD_TESTS=OFF -DTARROW_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "${FUZZ_JOBS:-8}" --target fuzz_seeds "${chosen[@]/#/fuzz_}"

seeds=$build/seeds
rm -rf "$seeds"
"$build/tests/fuzz/fuzz_seeds" "$seeds" >/dev/null
hostile() {  # the reproducing inputs of earlier faults, as the targets take them
  local data=$root/tests
  mkdir -p "$seeds/sample_chunk" "$seeds/pool_file" "$seeds/romset_file" "$seeds/bank_file" "$seeds/bank_memory"
  for f in "$data"/samples/data/hostile/sample-chunk-*.bin; do
    for mode in 00 01 03; do { printf "\x$mode"; cat "$f"; } >"$seeds/sample_chunk/$(basename "$f")-$mode"; done
  done
  for f in "$data"/model/data/hostile/pool-file-*; do { printf '\x00'; cat "$f"; } >"$seeds/pool_file/$(basename "$f")"; done
  for f in "$data"/model/data/hostile/romset-file-*; do { printf '\x00'; cat "$f"; } >"$seeds/romset_file/$(basename "$f")"; done
  for f in "$data"/model/data/hostile/bank-*; do
    { printf '\x05'; cat "$f"; } >"$seeds/bank_file/$(basename "$f")"
    { printf '\x01'; cat "$f"; } >"$seeds/bank_memory/$(basename "$f")"
  done
}
hostile
# No writer of the program makes MPEG audio: lame makes a little, when it is there.
if command -v sox >/dev/null && command -v lame >/dev/null; then
  tmp=$(mktemp -d)
  sox -n -r 22050 -c 1 -b 16 "$tmp/t.wav" synth 0.1 sine 440 2>/dev/null &&
    lame --quiet "$tmp/t.wav" "$tmp/t.mp3" 2>/dev/null &&
    { printf '\x00'; cat "$tmp/t.mp3"; } >"$seeds/mp3/tone.mp3" || true
  rm -rf "$tmp"
fi

status=0
for t in "${chosen[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/crashes"
  echo "fuzz.sh: $t for $2 s"
  if ! "$build/tests/fuzz/fuzz_$t" -max_total_time="$2" -timeout=25 -rss_limit_mb=3072 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$t-" "$build/corpus/$t" "$seeds/$t" >"$build/$t.log" 2>&1; then
    echo "fuzz.sh: $t FAILED, see $build/$t.log and $build/crashes/" >&2
    tail -40 "$build/$t.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$build/$t.log" | sed "s/^/  /" || true
  fi
done
exit $status
