#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, when missing.
# Safe to run again: it does nothing once everything is there.
#
#   scripts/setup.sh [--with-fluidsynth]
#
# --with-fluidsynth adds FluidSynth, which only bench/compare_fluidsynth.py
# needs (it asks for it itself); the build and the tests never do.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  qt6-base-dev libxerces-c-dev libsqlite3-dev
  libasound2-dev libjack-jackd2-dev jackd2 librtmidi-dev libmpg123-dev
  sox lame python3-mido python3
  poppler-utils  # reads the user's guide back in its test
  shared-mime-info
  xvfb libx11-dev qt6-qpa-plugins
  clang libclang-rt-14-dev
  ardour  # the plug-in's test in a real host (73 packages, about 49 MB)
  qtbase5-dev libxtst-dev  # the plug-in's test in a Qt 5 host of the tests' own
)
if [ "${1:-}" = "--with-fluidsynth" ]; then
  packages+=(fluidsynth)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo -E)
fi
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable real-time priority; answer it up front.
echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo[@]}" debconf-set-selections 2>/dev/null || true
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
