#!/usr/bin/env bash
# Sets up the machine, builds the program (with its effects, plug-in and
# user's guide; the tests are left to test.sh) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
BUILD_TARGET=program bash "$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
if [ -x "$build/Tarrow" ]; then
  exec "$build/Tarrow" "$@"
fi
echo "The build in $build has no Tarrow program." >&2
exit 1
