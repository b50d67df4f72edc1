#!/usr/bin/env bash
# Configures and builds everything with Ninja on all cores.
# BUILD_DIR picks the build folder (default: build); BUILD_TARGET one target
# to build instead of everything (run.sh: "program"); extra arguments go to cmake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
