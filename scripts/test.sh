#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$@"
build=${BUILD_DIR:-$root/build}
mkdir -p "$build/test-tmp"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
