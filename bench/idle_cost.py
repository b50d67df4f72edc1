#!/usr/bin/python3
"""What the program costs when it runs and nothing plays, per thread.

Starts build/Tarrow as a user's machine runs it, but headless and with fresh
settings: a JACK dummy server of the script's own name, an X server of its
own (Xvfb; or Qt's offscreen platform with --offscreen), and a temporary HOME
and XDG folders. The stored sample rate is set to the server's rate first, so
the start asks nothing (a first start on a server at another rate than the
stored one stops at a question, and a program waiting on it costs nothing).

After a settling time it reads, for every thread of the program, the time it
ran (/proc/PID/task/TID/schedstat, in nanoseconds) and how often it woke
(voluntary + involuntary context switches, /proc/PID/task/TID/status) twice,
--seconds apart, and prints the share of one core and the wake-ups a second
of each thread (named by the program) and their sum. JACK's own server is
not counted: its period clock runs whether the program is there or not.

    bench/idle_cost.py [--build DIR] [--seconds S] [--settle S] [--rate R]
                       [--period P] [--offscreen] [--keep] [--hold S] [--floor]
                       [--midi-source] [--cpu N] [--callgrind] [--bank FILE]

With --floor a JACK client that does nothing but clear two ports each period
(bench/jack_floor_client.c, built with cc) runs beside the program over the
same seconds: its cost is the least any client pays on this server at this
period, the floor under the program's audio thread.

With --midi-source a MIDI source that sends nothing (the same program as
"keys", port keys:midi_out) runs from before the start and is named in
"MIDI Input 0", as on a user's rig where a keyboard is connected. With
--cpu N the program and the floor client run on core N only.

With --bank the program opens that bank at its start, as a user's last
bank opens: a bank's multisetup (its aux buses, their effects, the meters of
the view shown) is part of what an idle program pays for.

With --callgrind the program (and the floor client, with --floor) runs
under valgrind's callgrind, its counters zeroed after the settling time and
dumped --seconds later: the instructions each thread ran per second of idle,
which a loaded machine does not change (there are no hardware counters here).
Give it a longer --settle: the start under valgrind is slow. The engine's
blocks run many times slower there, so the CPU meter shows load and the
main window's status tick does not sleep as it does at full speed: take the
audio thread's count, and the main thread's from the timed run.

Run by hand; on a loaded machine take the times as indicative.
"""

import argparse
import os
import re
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FILETIME_1970 = 116444736000000000


def seed_settings(config_home, rate, midi_input=None):
    """Writes the settings a fresh start needs into the settings store."""
    folder = os.path.join(config_home, "Tarrow")
    os.makedirs(folder, exist_ok=True)
    db = sqlite3.connect(os.path.join(folder, "registry.db"))
    db.executescript(
        "CREATE TABLE IF NOT EXISTS keys("
        " id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
        " written INTEGER NOT NULL, UNIQUE(parent, name));"
        "CREATE TABLE IF NOT EXISTS vals("
        " id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
        " type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, name));")
    parent = 0
    written = FILETIME_1970 + int(time.time() * 10_000_000)
    for part in ("Software", "Quenfor Professional", "Tarrow", "Settings"):
        row = db.execute("SELECT id FROM keys WHERE parent=? AND name=?", (parent, part)).fetchone()
        if row is None:
            parent = db.execute("INSERT INTO keys(parent, name, written) VALUES(?,?,?)",
                                (parent, part, written)).lastrowid
        else:
            parent = row[0]
    dword = 4
    db.execute("INSERT OR REPLACE INTO vals(key, name, type, data) VALUES(?,?,?,?)",
               (parent, "Sample Rate", dword, struct.pack("<I", rate)))
    if midi_input:
        string = 1  # UTF-16 with its terminating zero
        db.execute("INSERT OR REPLACE INTO vals(key, name, type, data) VALUES(?,?,?,?)",
                   (parent, "MIDI Input 0", string, (midi_input + "\0").encode("utf-16-le")))
    db.commit()
    db.close()


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return False


def threads(pid):
    """{tid: (name, run ns, wake-ups)} of every thread alive now."""
    out = {}
    base = f"/proc/{pid}/task"
    for tid in os.listdir(base):
        try:
            with open(f"{base}/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"{base}/{tid}/schedstat") as f:
                ns = int(f.read().split()[0])
            wakes = 0
            with open(f"{base}/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        wakes += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            continue
        out[int(tid)] = (name, ns, wakes)
    return out


CALLGRIND_TOTAL = re.compile(r"^(?:summary|totals):\s*(\d+)", re.M)


def callgrind(out_file):
    """The prefix that runs a command under callgrind, one file per thread."""
    return ["valgrind", "--tool=callgrind", "--separate-threads=yes", "--dump-instr=no",
            f"--callgrind-out-file={out_file}"]


def callgrind_counts(pid, out_file, seconds):
    """{thread number: instructions} of the process over the next seconds."""
    subprocess.run(["callgrind_control", "--zero", str(pid)], capture_output=True, check=True)
    t0 = time.monotonic()
    time.sleep(seconds)
    subprocess.run(["callgrind_control", "--dump=idle", str(pid)], capture_output=True, check=True)
    span = time.monotonic() - t0
    counts = {}
    folder = os.path.dirname(out_file)
    for name in os.listdir(folder):
        m = re.match(re.escape(os.path.basename(out_file)) + r"\.1-(\d+)$", name)
        if not m:
            continue
        with open(os.path.join(folder, name)) as f:
            found = CALLGRIND_TOTAL.search(f.read())
        if found:
            counts[int(m.group(1))] = int(found.group(1))
    return counts, span


def report_callgrind(label, counts, span):
    total = sum(counts.values())
    print(f"{label}: {total / span / 1e6:.3f} M instructions a second over {span:.1f} s")
    for thread, n in sorted(counts.items(), key=lambda kv: -kv[1]):
        print(f"  thread {thread:>3}{n / span / 1e6:>12.3f} M/s")
    return total / span


def stop(proc):
    if proc and proc.poll() is None:
        proc.terminate()
        try:
            # A JACK server killed before its shutdown leaves its entry in the
            # machine's server registry, which holds eight: give it time.
            proc.wait(30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--settle", type=float, default=8.0)
    ap.add_argument("--rate", type=int, default=48000)
    ap.add_argument("--period", type=int, default=128)
    ap.add_argument("--offscreen", action="store_true", help="Qt's offscreen platform instead of Xvfb")
    ap.add_argument("--keep", action="store_true", help="keep the temporary folder")
    ap.add_argument("--hold", type=float, default=0.0,
                    help="keep the program running this many seconds after the measurement (for perf -p)")
    ap.add_argument("--floor", action="store_true", help="measure a client that does nothing beside the program")
    ap.add_argument("--midi-source", action="store_true",
                    help='a MIDI source named in "MIDI Input 0" runs from before the start')
    ap.add_argument("--cpu", type=int, help="run the program and the floor client on this core only")
    ap.add_argument("--bank", help="a bank the program opens at its start")
    ap.add_argument("--callgrind", action="store_true",
                    help="count instructions under callgrind instead of reading run times")
    args = ap.parse_args()

    program = os.path.join(args.build, "Tarrow")
    if not os.access(program, os.X_OK):
        sys.exit(f"no program at {program}: build the Tarrow target first")
    work = tempfile.mkdtemp(prefix="tarrow-idle-")
    home = os.path.join(work, "home")
    runtime = os.path.join(work, "run")
    os.makedirs(home)
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ)
    for v in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(v, None)
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_RUNTIME_DIR=runtime,
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_DOCUMENTS_DIR=os.path.join(home, "Documents"),
               JACK_DEFAULT_SERVER=f"tarrow-idle-{os.getpid()}")
    seed_settings(env["XDG_CONFIG_HOME"], args.rate, "keys:midi_out" if args.midi_source else None)
    pin = ["taskset", "-c", str(args.cpu)] if args.cpu is not None else []

    jack = xvfb = app = floor = keys = None
    logs = []
    try:
        def log(name):
            f = open(os.path.join(work, name + ".log"), "w")
            logs.append(f)
            return f
        jack = subprocess.Popen(["jackd", "--no-realtime", "-n", env["JACK_DEFAULT_SERVER"], "-d", "dummy",
                                 "-r", str(args.rate), "-p", str(args.period)],
                                env=env, stdout=log("jackd"), stderr=subprocess.STDOUT)
        if not wait_for(lambda: subprocess.run(["jack_lsp"], env=env, capture_output=True).returncode == 0, 10):
            sys.exit("the JACK dummy server did not start")
        if args.offscreen or not shutil.which("Xvfb"):
            # Qt's offscreen screen is 800 x 600 unless told otherwise, and the
            # program refuses a screen below 1024 x 768.
            screens = os.path.join(work, "screens.json")
            with open(screens, "w") as f:
                f.write('{"screens": [{"name": "idle", "x": 0, "y": 0, "width": 1600, "height": 1200}]}')
            env["QT_QPA_PLATFORM"] = f"offscreen:configfile={screens}"
        else:
            display = f":{100 + os.getpid() % 800}"
            xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
                                    stdout=log("xvfb"), stderr=subprocess.STDOUT)
            if not wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{display[1:]}"), 10):
                sys.exit("Xvfb did not start")
            env["DISPLAY"] = display
        floor_exe = os.path.join(work, "floor")
        if args.floor or args.midi_source:
            subprocess.run(["cc", "-O2", os.path.join(ROOT, "bench", "jack_floor_client.c"), "-o", floor_exe,
                            "-ljack"], check=True)
        if args.midi_source:
            keys = subprocess.Popen([floor_exe, "keys"], env=env, stdout=log("keys"), stderr=subprocess.STDOUT)
            if not wait_for(lambda: "keys:midi_out" in subprocess.run(["jack_lsp"], env=env, capture_output=True,
                                                                      text=True).stdout, 10):
                sys.exit("the MIDI source did not start")
        app_grind = floor_grind = []
        if args.callgrind:
            app_grind = callgrind(os.path.join(work, "grind-app", "callgrind.out"))
            floor_grind = callgrind(os.path.join(work, "grind-floor", "callgrind.out"))
            os.makedirs(os.path.join(work, "grind-app"))
            os.makedirs(os.path.join(work, "grind-floor"))
        bank = [os.path.abspath(args.bank)] if args.bank else []
        app = subprocess.Popen(pin + app_grind + [program] + bank, env=env, stdout=log("tarrow"), stderr=subprocess.STDOUT)
        time.sleep(args.settle)
        if app.poll() is not None:
            sys.exit(f"the program ended during start-up (status {app.returncode}); see {work}")
        ports = subprocess.run(["jack_lsp"], env=env, capture_output=True, text=True).stdout
        if "Tarrow:" not in ports:
            print("warning: the program has no JACK ports: it may be waiting on a question", file=sys.stderr)
        clients = sorted({p.split(":")[0] for p in ports.splitlines() if p.startswith("Tarrow")})
        print(f"the program's JACK clients: {', '.join(clients) or 'none'}")
        if args.midi_source:
            feeds = subprocess.run(["jack_lsp", "-c", "keys:midi_out"], env=env, capture_output=True, text=True).stdout
            print("keys:midi_out feeds " + (", ".join(l.strip() for l in feeds.splitlines()[1:]) or "nothing"))

        if args.floor:
            floor = subprocess.Popen(pin + floor_grind + [floor_exe], env=env, stdout=log("floor"), stderr=subprocess.STDOUT)
            if not wait_for(lambda: "floor:" in subprocess.run(["jack_lsp"], env=env, capture_output=True,
                                                                text=True).stdout, 10):
                sys.exit("the floor client did not start")
            time.sleep(1.0)
            floor_before = threads(floor.pid)

        if args.callgrind:
            # Both counted over the same seconds: the floor client in a thread of its own.
            import threading
            floor_result = {}
            if floor:
                t = threading.Thread(target=lambda: floor_result.update(
                    r=callgrind_counts(floor.pid, floor_grind[-1].split("=", 1)[1], args.seconds)))
                t.start()
            counts, span = callgrind_counts(app.pid, app_grind[-1].split("=", 1)[1], args.seconds)
            print(f"idle at {args.rate} Hz, period {args.period}, under callgrind")
            program_rate = report_callgrind("program", counts, span)
            if floor:
                t.join()
                floor_rate = report_callgrind("floor client", *floor_result["r"])
                if floor_rate > 0:
                    print(f"program / floor (instructions): {program_rate / floor_rate:.2f}")
            return

        before = threads(app.pid)
        t0 = time.monotonic()
        time.sleep(args.seconds)
        after = threads(app.pid)
        span = time.monotonic() - t0
        floor_after = threads(floor.pid) if floor else {}

        rows = []
        for tid, (name, ns, wakes) in after.items():
            _, ns0, wakes0 = before.get(tid, (name, 0, 0))
            rows.append((name, tid, (ns - ns0) / 1e9 / span * 100.0, (wakes - wakes0) / span))
        rows.sort(key=lambda r: (-r[2], -r[3]))
        print(f"idle over {span:.1f} s at {args.rate} Hz, period {args.period}")
        print(f"{'thread':<18}{'tid':>8}{'% core':>9}{'wake/s':>9}")
        for name, tid, share, wakes in rows:
            print(f"{name:<18}{tid:>8}{share:>9.3f}{wakes:>9.1f}")
        print(f"{'total':<18}{'':>8}{sum(r[2] for r in rows):>9.3f}{sum(r[3] for r in rows):>9.1f}")
        if floor:
            share = sum(ns - floor_before.get(tid, ("", 0, 0))[1] for tid, (_, ns, _) in floor_after.items())
            wakes = sum(w - floor_before.get(tid, ("", 0, 0))[2] for tid, (_, _, w) in floor_after.items())
            floor_share = share / 1e9 / span * 100.0
            print(f"{'floor client':<18}{floor.pid:>8}{floor_share:>9.3f}{wakes / span:>9.1f}"
                  "   (a JACK client that only clears two ports)")
            if floor_share > 0:
                print(f"program / floor: {sum(r[2] for r in rows) / floor_share:.2f}")
        if args.hold > 0:
            print(f"program {app.pid} runs on for {args.hold:.0f} s", flush=True)
            time.sleep(args.hold)
    finally:
        stop(floor)
        stop(app)
        stop(keys)
        stop(xvfb)
        stop(jack)
        for f in logs:
            f.close()
        if args.keep:
            print(f"kept {work}", file=sys.stderr)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
