#!/usr/bin/env bash
# Starts or stops the dummy JACK server the audio and MIDI tests play through.
# usage: jackd_fixture.sh start|stop SERVER_NAME STATE_DIR
set -u
cmd=$1 name=$2 dir=$3
pidfile="$dir/jackd-$name.pid"
mkdir -p "$dir"
export JACK_DEFAULT_SERVER=$name
# Under CI jackd is part of the machine (scripts/setup.sh installs it): its
# absence fails the run instead of skipping the JACK tests.
missing=0
[ "${CI:-}" = true ] && missing=1
case $cmd in
  start)
    if ! command -v jackd >/dev/null; then
      echo "jackd is not installed: the JACK tests will skip (under CI: fail)"; exit $missing
    fi
    jackd --no-realtime -d dummy -r 48000 -p 256 >"$dir/jackd-$name.log" 2>&1 &
    echo $! >"$pidfile"
    # A loaded machine may take several seconds to bring the server up.
    for _ in $(seq 1 100); do
      if timeout 2 jack_lsp >/dev/null 2>&1; then echo "jackd $name is running"; exit 0; fi
      kill -0 "$(cat "$pidfile")" 2>/dev/null || break
      sleep 0.1
    done
    echo "jackd did not start: the JACK tests will skip (under CI: fail)"; cat "$dir/jackd-$name.log"
    kill "$(cat "$pidfile")" 2>/dev/null; rm -f "$pidfile"; exit $missing
    ;;
  stop)
    [ -f "$pidfile" ] || exit 0
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
    rm -f "$pidfile"; exit 0
    ;;
esac
