#!/usr/bin/env bash
# Starts or stops the dummy JACK server the audio and MIDI tests play through.
# usage: jackd_fixture.sh start|stop SERVER_NAME STATE_DIR
set -u
cmd=$1 name=$2 dir=$3
pidfile="$dir/jackd-$name.pid"
mkdir -p "$dir"
export JACK_DEFAULT_SERVER=$name
case $cmd in
  start)
    if ! command -v jackd >/dev/null; then
      echo "jackd is not installed: the JACK tests will skip"; exit 0
    fi
    jackd --no-realtime -d dummy -r 48000 -p 256 >"$dir/jackd-$name.log" 2>&1 &
    echo $! >"$pidfile"
    for _ in $(seq 1 50); do
      if timeout 2 jack_lsp >/dev/null 2>&1; then echo "jackd $name is running"; exit 0; fi
      kill -0 "$(cat "$pidfile")" 2>/dev/null || break
      sleep 0.1
    done
    echo "jackd did not start: the JACK tests will skip"; cat "$dir/jackd-$name.log"
    kill "$(cat "$pidfile")" 2>/dev/null; rm -f "$pidfile"; exit 0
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
