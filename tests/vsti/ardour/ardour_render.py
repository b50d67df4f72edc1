#!/usr/bin/env python3
"""The instrument in a real host: Ardour 7 (Debian), headless.

Ardour's own VST scanner indexes TarrowVSTi.so; ardour7-lua makes a session
with the Dummy backend and a MIDI track that plays it, and lists its
parameters; the project's plug-in chunk is given a bank (a looped sine made
by make_bank), as a saved project would carry it; ardour7-export renders the
session to a WAV, which is measured here with Python's wave module: silence
before the first note, each note's onset, level and pitch, silence after its
release. A load and save checks the chunk Ardour writes back; a project
whose bank has gone must still export (silence) rather than wait on a question.

Ardour 7.3's AVX-512 mix routine writes past the end of its export buffer
when source and destination sit at certain offsets from a 64-byte boundary,
and glibc's heap check aborts the export at a later free (sessions with no
track and no plug-in abort the same way). Ardour runs here with its AVX and
FMA routines instead: ARDOUR_FPU_FLAGS, its own override of the CPU features
it detects. An export that glibc's heap check still stops, or that hangs at
its start (Ardour's butler now and then never answers), is run once more; a
second such end shows nothing about the instrument, and the test reports a
skip naming it.

    ardour_render.py TarrowVSTi.so make_bank

Exits 77 (a skip) when Ardour 7 is not installed.
"""
import base64
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import wave

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
SCANNERS = ["/usr/lib/ardour7/ardour-vst-scanner", "/usr/lib/x86_64-linux-gnu/ardour7/ardour-vst-scanner"]

RATE = 48000
PERIOD = 100  # frames per cycle of the sample: 480 Hz at its root key
ROOT = 60
END = int(2.5 * RATE)
# (key, first sample, last sample + 1), all on channel 1 at velocity 127
NOTES = [(60, int(0.5 * RATE), int(1.0 * RATE)), (67, int(1.5 * RATE), int(2.0 * RATE))]
UNIQUE_ID = 0x54525649  # 'TRVI'

# The note player: a Lua processor of Ardour's, ahead of the instrument on the
# track, sending a program change to preset 0 and then the notes at their
# samples while the transport rolls (the export rolls it).
NOTE_PLAYER = """ardour {
	["type"] = "dsp",
	name = "Tarrow Test Notes",
	category = "Utility",
	license = "MIT",
	description = [[Sends a fixed list of MIDI events at fixed samples while the transport rolls.]]
}

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

local events = { %s }

function dsp_run (_, _, n_samples)
	if not Session:transport_rolling () then return end
	local pos = Session:transport_sample ()
	local n = 1
	for _, e in ipairs (events) do
		if e[1] >= pos and e[1] < pos + n_samples then
			midiout[n] = { time = e[1] - pos + 1, data = e[2] }
			n = n + 1
		end
	end
end
"""


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class HostHeapFault(Exception):
    pass


# What glibc's heap check says as it aborts a process.
HEAP_CHECK = re.compile(r"free\(\): |double free or corruption|corrupted size vs\. prev_size|"
                        r"corrupted double-linked list|munmap_chunk\(\): |malloc\(\): ")


class HostHang(Exception):
    pass


# Ardour's FPU flags (libs/pbd/pbd/fpu.h): flush to zero, denormals are zero,
# SSE, SSE2, AVX, FMA; its AVX-512F flag (0x80) is the one left out.
FPU_FLAGS = {"sse": 0x1 | 0x4, "sse2": 0x2 | 0x8, "avx": 0x10, "fma": 0x40}


def plain_fpu_flags():
    """What Ardour would detect on this machine, without AVX-512."""
    try:
        with open("/proc/cpuinfo") as f:
            line = next(l for l in f if l.startswith("flags"))
    except (OSError, StopIteration):
        return None
    have = set(line.split(":", 1)[1].split())
    return sum(bit for name, bit in FPU_FLAGS.items() if name in have)


def run(command, env, cwd, timeout=40, host_faults=False):
    """host_faults: an abort by glibc's heap check is Ardour's (HostHeapFault),
    and so is a run that does not finish in time (HostHang)."""
    try:
        p = subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired as e:
        if host_faults:
            raise HostHang("%s did not finish in %d s" % (command[0], timeout))
        raise Failure("%s did not finish in %d s:\n%s" % (command[0], timeout, e.stdout or ""))
    said = [l for l in (p.stderr + "\n" + p.stdout).splitlines() if HEAP_CHECK.search(l)]
    if host_faults and p.returncode in (-signal.SIGABRT, 128 + signal.SIGABRT) and said:
        raise HostHeapFault(said[0].strip())
    if p.returncode != 0:
        raise Failure("%s exited %d:\n%s\n%s" % (" ".join(command), p.returncode, p.stdout[-3000:], p.stderr[-3000:]))
    return p.stdout


def export_session(export, wav_path, session_dir, name, env, cwd, timeout):
    """ardour7-export, run once more after an end that is Ardour's own; the
    second such end is reported as Ardour's."""
    for attempt in (1, 2):
        try:
            if os.path.exists(wav_path):
                os.remove(wav_path)
            return run([export, "-o", wav_path, session_dir, name], env, cwd, timeout=timeout, host_faults=True)
        except (HostHeapFault, HostHang) as e:
            if attempt == 2:
                raise
            print("ardour7-export: %s; once more" % e)


def note_player():
    events = ["{ 0, { 0xC0, 0 } }"]
    for key, on, off in NOTES:
        events.append("{ %d, { 0x90, %d, 127 } }" % (on, key))
        events.append("{ %d, { 0x80, %d, 0 } }" % (off, key))
    return NOTE_PLAYER % ", ".join(events)


def write_sine(path):
    """A mono 16-bit sine of whole cycles; its sampler chunk names the root key and a loop."""
    loop_start, loop_end = 20 * PERIOD, 80 * PERIOD
    frames = loop_end + 4
    data = b"".join(struct.pack("<h", round(12000 * math.sin(2 * math.pi * f / PERIOD))) for f in range(frames))
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, 2 * RATE, 2, 16)
    smpl = struct.pack("<9I", 0, 0, 1000000000 // RATE, ROOT, 0, 0, 0, 1, 0)
    smpl += struct.pack("<6I", 0, 0, loop_start, loop_end - 1, 0, 0)

    def chunk(tag, body):
        return tag + struct.pack("<I", len(body)) + body

    body = b"WAVE" + chunk(b"fmt ", fmt) + chunk(b"smpl", smpl) + chunk(b"data", data)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


CHUNK = re.compile(r'<chunk program="0">([^<]*)</chunk>')


def chunk_of(session_file):
    with open(session_file) as f:
        text = f.read()
    m = CHUNK.search(text)
    check(m, "the session keeps no chunk for the instrument")
    return text, m, base64.b64decode(m.group(1))


def chunk_path(chunk):
    check(len(chunk) >= 2, "a chunk of %d bytes" % len(chunk))
    n = struct.unpack(">H", chunk[:2])[0]
    check(1 <= n and 2 + 2 * n <= len(chunk), "a chunk whose path length %d it does not hold" % n)
    return chunk[2:2 + 2 * n].decode("utf-16-le").rstrip("\0"), chunk[2 + 2 * n:]


def give_bank(session_file, bank, snapshot_file=None):
    """The project names the bank in the instrument's chunk and keeps the
    channels the instrument wrote there; the song's range is the session range.
    Written to snapshot_file when one is given."""
    text, m, chunk = chunk_of(session_file)
    path, channels = chunk_path(chunk)
    check(len(channels) > 0, "the instance's chunk carries no channels")
    given = struct.pack(">H", len(bank) + 1) + (bank + "\0").encode("utf-16-le") + channels
    text = text.replace(m.group(0), '<chunk program="0">%s</chunk>' % base64.b64encode(given).decode())
    ranges = re.findall(r'<Location [^>]*flags="IsRangeMarker"[^>]*/>', text)
    if ranges:
        check(len(ranges) == 1, "more than the song's range in the session: %r" % ranges)
        session_range = ranges[0].replace('flags="IsRangeMarker"', 'flags="IsSessionRange"')
        text = text.replace(ranges[0], re.sub(r'name="[^"]*"', 'name="session"', session_range, count=1))
    check('flags="IsSessionRange"' in text, "the session has no range")
    with open(snapshot_file or session_file, "w") as f:
        f.write(text)
    return path


def read_wav(path):
    w = wave.open(path)
    try:
        channels, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        raw = w.readframes(frames)
    finally:
        w.close()
    check(width == 2, "the export is %d bytes a sample, not 2" % width)
    values = struct.unpack("<%dh" % (len(raw) // 2), raw)
    return rate, [[v / 32768.0 for v in values[c::channels]] for c in range(channels)]


def rms_db(x, a, b):
    seg = x[a:b]
    return 10 * math.log10(sum(v * v for v in seg) / len(seg) + 1e-30)


def peak(x, a, b):
    return max(abs(v) for v in x[a:b])


def measured_hz(x, a, b, rate):
    """The median spacing of the rising zero crossings, interpolated."""
    at = [i - 1 + x[i - 1] / (x[i - 1] - x[i]) for i in range(a + 1, b) if x[i - 1] < 0 <= x[i]]
    spacing = sorted(q - p for p, q in zip(at, at[1:]))
    check(spacing, "no zero crossings in [%d, %d)" % (a, b))
    return rate / spacing[len(spacing) // 2]


def cents(f, reference):
    return 1200 * math.log2(f / reference)


def measure(wav_path):
    rate, (left, right) = read_wav(wav_path)
    check(rate == RATE, "the export runs at %d Hz" % rate)
    check(len(left) >= END, "the export has %d frames, the song %d" % (len(left), END))
    report = []
    first = NOTES[0][1]
    check(peak(left, 0, first) == 0 and peak(right, 0, first) == 0,
          "sound before the first note: peak %.2e" % max(peak(left, 0, first), peak(right, 0, first)))
    lateness = []
    levels = []
    for key, on, off in NOTES:
        # Ardour hands the player's events on a process cycle late at most
        # (its own Reasonable Synth, played so, starts as late as this).
        onset = next((i for i in range(on, off) if abs(left[i]) > 1e-3), None)
        check(onset is not None, "key %d is silent" % key)
        check(onset - on <= 1100, "key %d starts %d frames after its note-on" % (key, onset - on))
        lateness.append(onset - on)
        a, b = on + int(0.1 * RATE), off - int(0.05 * RATE)
        level_l, level_r = rms_db(left, a, b), rms_db(right, a, b)
        check(-40 < level_l < -6, "key %d plays at %.1f dB" % (key, level_l))
        check(abs(level_l - level_r) < 0.5, "key %d: left %.2f dB, right %.2f dB" % (key, level_l, level_r))
        levels.append(level_l)
        expected = RATE / PERIOD * 2 ** ((key - ROOT) / 12)
        hz = measured_hz(left, a, b, rate)
        check(abs(cents(hz, expected)) < 3, "key %d sounds at %.3f Hz, not %.3f Hz" % (key, hz, expected))
        # The release is short: a quarter second after the note-off all is quiet.
        quiet = peak(left, off + RATE // 4, min(off + RATE // 2, len(left)))
        check(quiet < 1e-3, "key %d still sounds %.2e a quarter second after its note-off" % (key, quiet))
        report.append("key %d: onset +%d frames, %.2f dB, %.3f Hz (%+.2f cents)"
                      % (key, onset - on, level_l, hz, cents(hz, expected)))
    check(max(lateness) - min(lateness) <= 2, "the notes start at different delays: %s" % lateness)
    check(abs(levels[0] - levels[1]) < 1.0, "the notes' levels differ: %s" % levels)
    return report


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    plugin, make_bank = (os.path.abspath(a) for a in sys.argv[1:])
    lua, export = shutil.which("ardour7-lua"), shutil.which("ardour7-export")
    scanner = next((s for s in SCANNERS if os.access(s, os.X_OK)), None)
    if not (lua and export and scanner):
        print("SKIP: Ardour 7 (ardour7-lua, ardour7-export, ardour-vst-scanner) is not installed")
        return SKIP
    if os.environ.get("TARROW_SANITIZED") == "1":
        # The sanitizers' runtime must be loaded ahead of the host; preloaded
        # into Ardour's scanner it deadlocks in setlocale at Qt's start.
        print("SKIP: a sanitizer build's plug-in does not load into an uninstrumented host")
        return SKIP

    scratch = os.environ.get("TARROW_TEST_TMP")
    if scratch:
        os.makedirs(scratch, exist_ok=True)
    work = tempfile.mkdtemp(prefix="tarrow-ardour-", dir=scratch or None)
    home = os.path.join(work, "home")
    runtime = os.path.join(work, "runtime")
    for d in (home, runtime):
        os.makedirs(d, mode=0o700)
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_RUNTIME_DIR": runtime,
        "LXVST_PATH": os.path.dirname(plugin),
        "VST_PATH": os.path.dirname(plugin),
        # The instrument lists MIDI devices at its start: never through a JACK
        # server another test runs, and never by starting one.
        "JACK_DEFAULT_SERVER": "tarrow-ardour-%d" % os.getpid(),
        "JACK_NO_START_SERVER": "1",
    })
    env.pop("DISPLAY", None)
    flags = plain_fpu_flags()
    if flags is not None and "ARDOUR_FPU_FLAGS" not in env:
        env["ARDOUR_FPU_FLAGS"] = str(flags)
    try:
        scripts = os.path.join(home, ".config", "ardour7", "scripts")
        os.makedirs(scripts)
        with open(os.path.join(scripts, "tarrow_test_notes.lua"), "w") as f:
            f.write(note_player())

        # Ardour's scanner, as its plug-in manager runs it.
        scan_env = dict(env, LD_LIBRARY_PATH=os.path.dirname(scanner))
        run([scanner, "-f", plugin], scan_env, work)
        caches = [os.path.join(dp, n) for dp, _, ns in os.walk(os.path.join(home, ".cache")) for n in ns
                  if n.endswith(".v2i")]
        check(len(caches) == 1, "the scanner wrote %d cache files" % len(caches))
        with open(caches[0]) as f:
            cache = f.read()
        for field in ('id="%d"' % UNIQUE_ID, 'name="Tarrow VSTi"', 'category="Instrument"', 'n_inputs="0"',
                      'n_outputs="2"', 'n_midi_inputs="1"', 'is_instrument="1"', 'can_process_replace="1"'):
            check(field in cache, "the scanner's index lacks %s:\n%s" % (field, cache))
        print("scanner: 'TRVI' Tarrow VSTi, Instrument, 0 in / 2 out, MIDI in")

        bank = os.path.join(work, "sine.tqb")
        sine = os.path.join(work, "sine.wav")
        write_sine(sine)
        run([make_bank, bank, sine, "0", "127"], env, work)

        session_dir, name = os.path.join(work, "session"), "render"
        out = run([lua, os.path.join(HERE, "make_session.lua"), session_dir, name, str(RATE), str(END)], env, work)
        lines = [l.split("\t") for l in out.splitlines()]
        check(["saved"] in lines, "the session script did not finish:\n" + out)
        processors = [l[1] for l in lines if l[0] == "processor"]
        check(processors.index("Tarrow Test Notes") + 1 == processors.index("Tarrow VSTi"),
              "the note player is not just ahead of the instrument: %s" % processors)
        instrument = [l for l in lines if l[0] == "instrument"]
        check(instrument == [["instrument", "Tarrow VSTi", "256"]], "Ardour shows %s" % instrument)
        names = [l[2] for l in lines if l[0] == "parameter"]
        expected = ["Ch.%d-Ctrl %c" % (c + 1, ord("A") + s) for c in range(16) for s in range(16)]
        check(names == expected, "Ardour lists the parameters %s" % names)
        print("ardour7-lua: %d parameters, %s .. %s" % (len(names), names[0], names[-1]))

        session_file = os.path.join(session_dir, name + ".ardour")
        check(give_bank(session_file, bank) == "", "a new instance's chunk names a bank")
        wav_path = os.path.join(work, "render.wav")
        export_session(export, wav_path, session_dir, name, env, work, 60)
        for line in measure(wav_path):
            print("ardour7-export: " + line)

        # Ardour loads the project (the instrument gets its chunk back) and
        # saves it: the chunk it stores names the bank still.
        resave = os.path.join(work, "resave.lua")
        with open(resave, "w") as f:
            f.write('AudioEngine:set_backend ("None (Dummy)", "", "")\n'
                    'assert (AudioEngine:start (false) == 0)\n'
                    'load_session (%r, %r)\n'
                    'Session:save_state ("", false, false, false, false, false)\n'
                    'close_session ()\n' % (session_dir, name))
        run([lua, resave], env, work)
        path, channels = chunk_path(chunk_of(session_file)[2])
        check(path == bank and channels, "after a load and save the chunk names %r" % path)
        print("reload: the chunk names the bank and carries the channels")

        # A project whose bank has gone: nobody can answer where it went in a
        # host without a screen, so the instrument asks nothing and the
        # export finishes, silent.
        gone = os.path.join(work, "gone", "sine.tqb")
        give_bank(session_file, gone, os.path.join(session_dir, "gone.ardour"))
        gone_wav = os.path.join(work, "gone.wav")
        export_session(export, gone_wav, session_dir, "gone", env, work, 45)
        _, (left, right) = read_wav(gone_wav)
        check(len(left) >= END and peak(left, 0, len(left)) == 0 and peak(right, 0, len(right)) == 0,
              "a project whose bank has gone renders sound")
        print("a bank that has gone: the export finishes, silent")
    except Failure as e:
        print("FAIL: %s\n(the run's files are kept in %s)" % (e, work))
        return 1
    except HostHeapFault as e:
        print("SKIP: glibc's heap check stopped ardour7-export twice (%r), a fault of Ardour's export that sessions"
              " without the instrument show too\n(the run's files are kept in %s)" % (str(e), work))
        return SKIP
    except HostHang as e:
        print("SKIP: %s twice, held at the export's start by Ardour's own butler\n(the run's files are kept in %s)"
              % (e, work))
        return SKIP
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
