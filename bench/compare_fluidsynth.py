#!/usr/bin/python3
"""The engine against FluidSynth, side by side, on one core.

Builds the same material for both renderers in a work folder: looped stereo
saw multisamples as WAV files (one an octave, each root covering the keys a
tritone around it), a SoundFont 2 of them for FluidSynth, a bank of them for
the bench renderer (made by make_bank), and MIDI files of two kinds: 0, 32, 64,
128 and 256 stereo notes held from the first frame and an arpeggio, and the
same counts in chords at millisecond times and the arpeggio a few milliseconds
later, whose notes start inside blocks as a host's MIDI reaches the plug-in. Each file is rendered offline at 48 kHz
by both, pinned to one core with OMP_NUM_THREADS=1, runs interleaved, and the
CPU time (user + system of the child) is taken. The engine plays through its
8-tap interpolation and a 2-pole low-pass in each voice; FluidSynth through its
7-point interpolation and its default low-pass, reverb and chorus off.

Prints, per file, the median CPU time of each per second of the song and their
ratio engine / FluidSynth, then for each kind the cost of one note (CPU above
the silent file's, per note) from 32 to 256 notes. The numbers are only as good as
the machine is quiet: on a loaded machine take them as indicative.

The files chords 64, chords 256 and arpeggio ms are rendered three more ways
by the engine, each against its plain render: from a bank of the same saws
with 2-second loops, once in
memory and once streamed from disk (the least preload in memory, the rest read
by the disk streamer), and through fx_reverb in master slot 1 with every part
sending to it and the limiter off (FluidSynth through its own reverb beside it).
Streamed and in memory are compared by the CPU time of the render alone, as
render_bank reports it: the in-memory load reads every frame first, and with it
whole-process times would make streaming look cheaper than it renders.

    bench/compare_fluidsynth.py [--build DIR] [--work DIR] [--runs N]
                                [--seconds S] [--core C] [--keep]

FluidSynth comes from Debian's fluidsynth package; when it is missing the
script installs it through scripts/setup.sh --with-fluidsynth.

Idle cost of the program (engine running, nothing playing), by hand:
    perf stat -e task-clock,context-switches -p PID -- sleep 10
(task-clock over 10 s: msec / 10000 is the share of one core), or without
perf, from /proc: utime + stime (fields 14 and 15 of /proc/PID/stat, in
clock ticks of getconf CLK_TCK) read twice 10 s apart; per thread under
/proc/PID/task/TID/stat, and wake-ups per second from the growth of
voluntary_ctxt_switches in /proc/PID/task/TID/status.
"""
import argparse
import math
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile

RATE = 48000
BLOCK = 128
ROOTS = [24, 36, 48, 60, 72, 84, 96, 108]
NOTE_COUNTS = [0, 32, 64, 128, 256]
NOTES_PER_CHANNEL = 64
# The loop of the saws the streamed render reads: far longer than the least
# preload a stream keeps in memory (22050 frames).
LONG_LOOP_SECONDS = 2.0
# The files that are also rendered streamed and through a reverb.
EXTRA_FILES = ("chords 64", "chords 256", "arpeggio ms")
LOWEST_KEY = 32
VELOCITY = 100
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# ---- Material ---------------------------------------------------------------

def saw_frames(root, loop_seconds=0.25):
    """A stereo saw at the root's pitch whose second half is an exact loop
    of about loop_seconds.

    The loop holds a whole number of cycles in a whole number of frames, the
    pitch nudged (well under a hundredth of a cent) to make it so; the right
    channel runs a quarter cycle ahead. PolyBLEP edges keep the aliasing down.
    Returns (left, right, loop_start, loop_end) with loop_end exclusive.
    """
    hz = 440.0 * 2 ** ((root - 69) / 12)
    cycles = max(1, round(loop_seconds * hz))
    length = round(cycles * RATE / hz)
    total = 2 * length + 8  # the guard frames continue the loop
    step = cycles / length

    def channel(offset):
        out = []
        for n in range(total):
            # phase kept exact in integers: n * cycles / length, fractional part
            t = ((n * cycles + offset) % length) / length
            v = 2 * t - 1
            if t < step:
                x = t / step
                v -= x + x - x * x - 1
            elif t > 1 - step:
                x = (t - 1) / step
                v -= x * x + x + x + 1
            out.append(int(round(0.5 * 32767 * v)))
        return out

    return channel(0), channel(length // 4), length, 2 * length


def write_wav(path, left, right, root, loop_start, loop_end):
    """16-bit stereo WAV with a sampler chunk: unity note and one forward loop."""
    data = bytearray()
    for a, b in zip(left, right):
        data += struct.pack("<hh", a, b)
    fmt = struct.pack("<HHIIHH", 1, 2, RATE, RATE * 4, 4, 16)
    smpl = struct.pack("<9I", 0, 0, 1000000000 // RATE, root, 0, 0, 0, 1, 0)
    smpl += struct.pack("<6I", 0, 0, loop_start, loop_end - 1, 0, 0)  # the end is the loop's last frame
    body = b"WAVE" + chunk(b"fmt ", fmt) + chunk(b"smpl", smpl) + chunk(b"data", bytes(data))
    with open(path, "wb") as f:
        f.write(chunk(b"RIFF", body))


def chunk(tag, body):
    pad = b"\0" if len(body) & 1 else b""
    return tag + struct.pack("<I", len(body)) + body + pad


def name20(text):
    return text.encode("ascii")[:19].ljust(20, b"\0")


def zstr(text):
    raw = text.encode("ascii") + b"\0"
    return raw + (b"\0" if len(raw) & 1 else b"")


def write_sf2(path, samples):
    """A minimal SoundFont 2.01: one preset (bank 0, program 0) on one
    instrument, two zones a key range (the left and right samples of a root,
    panned hard apart and linked), each looped continuously.

    samples: (name, root, low_key, high_key, left, right, loop_start, loop_end).
    """
    smpl = bytearray()
    shdr = bytearray()
    igen = bytearray()
    ibag = bytearray()
    gen_count = 0
    index = 0
    for name, root, low, high, left, right, loop_start, loop_end in samples:
        for side, frames, pan, sample_type, link in (
                ("L", left, -500, 4, index + 1), ("R", right, 500, 2, index)):
            start = len(smpl) // 2
            smpl += struct.pack("<%dh" % len(frames), *frames)
            smpl += bytes(2 * 46)  # the zero points every sample is followed by
            end = start + len(frames)
            shdr += name20(name + side) + struct.pack(
                "<5IBbHH", start, end, start + loop_start, start + loop_end, RATE, root, 0, link, sample_type)
            ibag += struct.pack("<HH", gen_count, 0)
            gens = [(43, struct.pack("<BB", low, high)),   # key range comes first
                    (17, struct.pack("<h", pan)),
                    (54, struct.pack("<H", 1)),            # loop continuously
                    (53, struct.pack("<H", index))]        # sample ID comes last
            for oper, amount in gens:
                igen += struct.pack("<H", oper) + amount
            gen_count += len(gens)
            index += 1
    ibag += struct.pack("<HH", gen_count, 0)
    igen += bytes(4)
    shdr += name20("EOS") + bytes(26)
    zones = 2 * len(samples)

    info = b"INFO" + chunk(b"ifil", struct.pack("<HH", 2, 1)) + chunk(b"isng", zstr("EMU8000")) + \
        chunk(b"INAM", zstr("Saw multisample"))
    sdta = b"sdta" + chunk(b"smpl", bytes(smpl))
    pdta = b"pdta"
    pdta += chunk(b"phdr", name20("Saw") + struct.pack("<HHHIII", 0, 0, 0, 0, 0, 0) +
                  name20("EOP") + struct.pack("<HHHIII", 0, 0, 1, 0, 0, 0))
    pdta += chunk(b"pbag", struct.pack("<HHHH", 0, 0, 1, 0))
    pdta += chunk(b"pmod", bytes(10))
    pdta += chunk(b"pgen", struct.pack("<HH", 41, 0) + bytes(4))  # instrument 0
    pdta += chunk(b"inst", name20("Saw") + struct.pack("<H", 0) + name20("EOI") + struct.pack("<H", zones))
    pdta += chunk(b"ibag", bytes(ibag))
    pdta += chunk(b"imod", bytes(10))
    pdta += chunk(b"igen", bytes(igen))
    pdta += chunk(b"shdr", bytes(shdr))
    body = b"sfbk" + chunk(b"LIST", info) + chunk(b"LIST", sdta) + chunk(b"LIST", pdta)
    with open(path, "wb") as f:
        f.write(chunk(b"RIFF", body))


def key_ranges():
    """Each root from a tritone below to just under a tritone above, the
    outermost zones out to the ends of the keyboard."""
    out = []
    for i, root in enumerate(ROOTS):
        low = 0 if i == 0 else root - 6
        high = 127 if i == len(ROOTS) - 1 else root + 5
        out.append((root, low, high))
    return out


def write_midi(path, events, seconds):
    """events: (seconds, mido message); the file ends at `seconds`."""
    import mido
    song = mido.MidiFile(type=0, ticks_per_beat=480)
    track = mido.MidiTrack()
    song.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))  # 960 ticks a second
    for ch in range(16):
        if ch != 9:
            track.append(mido.Message("program_change", channel=ch, program=0, time=0))
    now = 0
    for at, message in sorted(events, key=lambda e: e[0]) + [(seconds, mido.Message("control_change", control=1))]:
        tick = round(at * 960)
        track.append(message.copy(time=tick - now))
        now = tick
    track.append(mido.MetaMessage("end_of_track", time=0))
    song.save(path)


def held_notes(count, seconds):
    """Notes spread over channels 0..3 by 64, keys 32..95, held for `seconds`."""
    import mido
    events = []
    for i in range(count):
        ch, key = i // NOTES_PER_CHANNEL, LOWEST_KEY + i % NOTES_PER_CHANNEL
        events.append((0.0, mido.Message("note_on", channel=ch, note=key, velocity=VELOCITY)))
        events.append((seconds - 0.05, mido.Message("note_off", channel=ch, note=key, velocity=0)))
    return events


def timed_chords(count, seconds):
    """The notes of held_notes in chords of eight, each chord starting at its
    own whole millisecond, none on a block edge, as a host's MIDI reaches the
    plug-in; each chord ends at a millisecond of its own too."""
    import mido
    events = []
    for i in range(count):
        ch, key = i // NOTES_PER_CHANNEL, LOWEST_KEY + i % NOTES_PER_CHANNEL
        chord = i // 8
        events.append((off_edge_ms(1 + 13 * chord), mido.Message("note_on", channel=ch, note=key, velocity=VELOCITY)))
        events.append((seconds - 0.05 - off_edge_ms(1 + 7 * (chord % 5)),
                       mido.Message("note_off", channel=ch, note=key, velocity=0)))
    return events


def off_edge_ms(ms):
    """ms seconds as a whole number of milliseconds that falls inside a block."""
    while round(ms * RATE / 1000) % BLOCK == 0:
        ms += 1
    return ms / 1000.0


def arpeggio(seconds, start=0.0):
    """Sixteenths up and down a four-octave minor-seventh arpeggio, each held
    for half a second, so that about four notes sound at once; from `start`
    seconds on."""
    import mido
    shape = [0, 3, 7, 10]
    keys = [36 + 12 * o + s for o in range(4) for s in shape]
    keys = keys + keys[-2:0:-1]
    events = []
    step, length = 0.125, 0.5
    t, i = start, 0
    while t + length < seconds - 0.05:
        key = keys[i % len(keys)]
        events.append((t, mido.Message("note_on", channel=0, note=key, velocity=VELOCITY)))
        events.append((t + length, mido.Message("note_off", channel=0, note=key, velocity=0)))
        t += step
        i += 1
    return events


def build_material(work, build, seconds):
    waves = []
    sf2_samples = []
    for root, low, high in key_ranges():
        left, right, loop_start, loop_end = saw_frames(root)
        path = os.path.join(work, "saw%03d.wav" % root)
        write_wav(path, left, right, root, loop_start, loop_end)
        waves += [path, str(low), str(high)]
        sf2_samples.append(("saw%03d" % root, root, low, high, left, right, loop_start, loop_end))
    sf2 = os.path.join(work, "saw.sf2")
    write_sf2(sf2, sf2_samples)
    bank = os.path.join(work, "saw.tqb")
    subprocess.run([os.path.join(build, "make_bank"), bank] + waves, check=True)
    # Two kinds of file: every note held from the first frame, and chords and
    # an arpeggio at millisecond times, whose notes start inside blocks.
    songs = []
    for n in NOTE_COUNTS:
        path = os.path.join(work, "held%03d.mid" % n)
        write_midi(path, held_notes(n, seconds), seconds)
        songs.append(("held %d" % n, n, path))
    path = os.path.join(work, "arpeggio.mid")
    write_midi(path, arpeggio(seconds), seconds)
    songs.append(("arpeggio", None, path))
    for n in NOTE_COUNTS[1:]:
        path = os.path.join(work, "chords%03d.mid" % n)
        write_midi(path, timed_chords(n, seconds), seconds)
        songs.append(("chords %d" % n, n, path))
    path = os.path.join(work, "arpeggio-ms.mid")
    write_midi(path, arpeggio(seconds, off_edge_ms(3)), seconds)
    songs.append(("arpeggio ms", None, path))
    return bank, sf2, songs


def build_long_bank(work, build, loop_seconds=LONG_LOOP_SECONDS):
    """The same saws with loops of loop_seconds, so that a streamed load
    keeps only the preload of each in memory and reads the rest from disk."""
    waves = []
    for root, low, high in key_ranges():
        left, right, loop_start, loop_end = saw_frames(root, loop_seconds)
        path = os.path.join(work, "long%03d.wav" % root)
        write_wav(path, left, right, root, loop_start, loop_end)
        waves += [path, str(low), str(high)]
    bank = os.path.join(work, "saw-long.tqb")
    subprocess.run([os.path.join(build, "make_bank"), bank] + waves, check=True)
    return bank


# ---- Renders ----------------------------------------------------------------

def ensure_fluidsynth():
    if shutil.which("fluidsynth"):
        return
    print("fluidsynth is missing: installing it", flush=True)
    subprocess.run(["bash", os.path.join(REPO, "scripts", "setup.sh"), "--with-fluidsynth"], check=True)
    if not shutil.which("fluidsynth"):
        sys.exit("fluidsynth could not be installed")


def timed(command, core, log):
    """Runs the command pinned to one core; the child's user + system seconds."""
    env = dict(os.environ, OMP_NUM_THREADS="1")
    with open(log, "w") as out:
        p = subprocess.Popen(["taskset", "-c", str(core)] + command, stdout=out, stderr=subprocess.STDOUT, env=env)
        _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        with open(log) as f:
            sys.exit("%s failed (%d):\n%s" % (command[0], p.returncode, f.read()))
    return usage.ru_utime + usage.ru_stime


RENDER_CPU = re.compile(r"render CPU time ([0-9.]+) s")


def render_cpu(log):
    """The CPU seconds render_bank reports for its render alone, without the
    load of the bank: an in-memory load reads every frame before the render,
    a streamed one little, so whole-process times would flatter streaming."""
    with open(log) as f:
        found = RENDER_CPU.findall(f.read())
    if not found:
        sys.exit("%s reports no render CPU time" % log)
    return float(found[-1])


def engine_command(build, bank, song, out, extra=()):
    return [os.path.join(build, "render_bank"), bank, song, out, "--rate", str(RATE), "--block", str(BLOCK),
            "--tail", "0", "--float"] + list(extra)


def streamed_options():
    """A streamed load keeping the least preload in memory."""
    return ["--stream", "--preload", "0"]


def reverb_options(build):
    """fx_reverb in master slot 1, the parts sending to it, the limiter off."""
    return ["--master-effect", os.path.join(build, "effects", "fx_reverb.so"), "--send", "0.3", "--no-limiter"]


def fluidsynth_command(sf2, song, out, config, reverb=False):
    return ["fluidsynth", "-n", "-i", "-q", "-R", "1" if reverb else "0", "-C", "0", "-r", str(RATE), "-g", "0.2",
            "-o", "synth.polyphony=1024", "-o", "synth.cpu-cores=1",
            "-T", "wav", "-O", "float", "-F", out, "-f", config, sf2, song]


def float_wav_stats(path):
    """Frames, rate and peak of a 32-bit float WAV file."""
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise ValueError("%s is no WAV file" % path)
    p, channels, rate, bits, data = 12, 0, 0, 0, None
    while p + 8 <= len(raw):
        tag, size = raw[p:p + 4], struct.unpack("<I", raw[p + 4:p + 8])[0]
        body = raw[p + 8:p + 8 + size]
        if tag == b"fmt ":
            _, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            data = body
        p += 8 + size + (size & 1)
    if data is None or bits != 32 or channels != 2:
        raise ValueError("%s: not stereo 32-bit float" % path)
    count = len(data) // 4
    values = struct.unpack("<%df" % count, data[:4 * count])
    peak = max((abs(v) for v in values[::7]), default=0.0)
    return count // 2, rate, peak


# ---- Main -------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build"),
                        help="build folder holding render_bank and make_bank (a Release or RelWithDebInfo build)")
    parser.add_argument("--work", help="folder for the material and renders (default: a temporary one)")
    parser.add_argument("--runs", type=int, default=5, help="interleaved runs of each file and renderer")
    parser.add_argument("--seconds", type=float, default=6.0, help="length of each MIDI file")
    parser.add_argument("--core", type=int, default=min(os.sched_getaffinity(0)),
                        help="the core both renderers are pinned to")
    parser.add_argument("--keep", action="store_true", help="keep the temporary work folder")
    args = parser.parse_args()

    ensure_fluidsynth()
    work = args.work or tempfile.mkdtemp(prefix="compare-fluidsynth-")
    os.makedirs(work, exist_ok=True)
    bank, sf2, songs = build_material(work, args.build, args.seconds)
    long_bank = build_long_bank(work, args.build)
    config = os.path.join(work, "fluidsynth.cfg")
    with open(config, "w") as f:
        f.write("interp 7\n")

    # Each renderer of a file as a command for its output file. The extra
    # files are rendered from the bank of long saws in memory and streamed,
    # and through a reverb by both.
    def commands(label, song):
        out = {
            "engine": lambda o: engine_command(args.build, bank, song, o),
            "fluidsynth": lambda o: fluidsynth_command(sf2, song, o, config),
        }
        if label in EXTRA_FILES:
            out.update({
                "memory": lambda o: engine_command(args.build, long_bank, song, o),
                "streamed": lambda o: engine_command(args.build, long_bank, song, o, streamed_options()),
                "engine reverb": lambda o: engine_command(args.build, bank, song, o, reverb_options(args.build)),
                "fluid reverb": lambda o: fluidsynth_command(sf2, song, o, config, reverb=True),
            })
        return out

    cpu = {}
    render = {}  # the render loop's CPU seconds, of the renders streamed and in memory
    lengths = {}
    for run in range(args.runs):
        for label, _, song in songs:
            renderers = commands(label, song)
            order = list(renderers) if run % 2 == 0 else list(reversed(renderers))
            for renderer in order:
                out = os.path.join(work, "%s-%s.wav" % (os.path.basename(song)[:-4], renderer.replace(" ", "-")))
                cpu.setdefault((label, renderer), []).append(timed(renderers[renderer](out), args.core, out + ".log"))
                if renderer in ("memory", "streamed"):
                    render.setdefault((label, renderer), []).append(render_cpu(out + ".log"))
                if run == 0:
                    lengths[(label, renderer)] = float_wav_stats(out)
        print("run %d of %d done" % (run + 1, args.runs), file=sys.stderr, flush=True)

    # CPU seconds per second of the song, median of the runs. Both render the
    # same song, but not the same length: FluidSynth's fast render goes on
    # past the end of the song in silence. "ratio" is of the whole process;
    # "above silence" takes off each renderer's cost of the silent file
    # (start-up, tables, silent frames, writing the file), leaving the notes.
    per_second = {}
    print("\nCPU seconds per second of the song (median of %d runs)" % args.runs)
    print("%-10s %11s %11s %12s %11s %9s %14s" % ("file", "engine", "fluidsynth", "engine peak", "fluid peak",
                                                 "ratio", "above silence"))
    for label, _, _ in songs:
        row = []
        for renderer in ("engine", "fluidsynth"):
            _, _, peak = lengths[(label, renderer)]
            per_second[(label, renderer)] = statistics.median(cpu[(label, renderer)]) / args.seconds
            row.append(peak)
        e, f = per_second[(label, "engine")], per_second[(label, "fluidsynth")]
        e0, f0 = per_second[("held 0", "engine")], per_second[("held 0", "fluidsynth")]
        net = (e - e0) / (f - f0) if label != "held 0" and f > f0 else math.nan
        print("%-10s %11.4f %11.4f %12.3f %11.3f %8.2fx %13.2fx" % (label, e, f, row[0], row[1],
                                                                 e / f if f else math.nan, net))

    block_seconds = BLOCK / RATE
    for kind, title in (("held", "held from the first frame"), ("chords", "in chords at millisecond times")):
        print("\ncost of one stereo note %s, above the silent file, in us per %d-frame block:" % (title, BLOCK))
        cost = {}
        for renderer in ("engine", "fluidsynth"):
            silent = per_second[("held 0", renderer)]
            for label, n, _ in songs:
                if n and label.startswith(kind + " "):
                    cost[(n, renderer)] = (per_second[(label, renderer)] - silent) / n * block_seconds * 1e6
            print("  %-10s" % renderer + "  ".join("%d: %.3f" % (n, cost[(n, renderer)])
                                                    for n in NOTE_COUNTS if n))
        for renderer in ("engine", "fluidsynth"):
            print("  %-10s cost a note at 256 / at 32: %.2f" % (renderer,
                                                               cost[(256, renderer)] / cost[(32, renderer)]))

    def median(label, renderer):
        return statistics.median(cpu[(label, renderer)]) / args.seconds

    print("\nstreamed against in memory (saws of %.1f s loops; the render's own CPU time, the load of the bank"
          " left out), and through fx_reverb in master slot 1" % LONG_LOOP_SECONDS)
    print("%-12s %9s %9s %9s %9s %9s %11s %11s" % ("file", "memory", "streamed", "ratio", "reverb", "/ dry",
                                                   "fluid rev", "eng / fluid"))
    for label in EXTRA_FILES:
        if (label, "memory") not in cpu:
            continue
        m = statistics.median(render[(label, "memory")]) / args.seconds
        st = statistics.median(render[(label, "streamed")]) / args.seconds
        # Each run's ratio too: this machine's speed may change between runs.
        pairs = statistics.median(s / r for s, r in zip(render[(label, "streamed")], render[(label, "memory")]))
        r, d, fr = median(label, "engine reverb"), median(label, "engine"), median(label, "fluid reverb")
        print("%-12s %9.4f %9.4f %8.3fx %9.4f %8.2fx %11.4f %10.2fx   (median of the runs' ratios %.3fx)" % (
            label, m, st, st / m, r, r / d, fr, r / fr, pairs))
    print("\nraw CPU seconds of each run: " + "; ".join(
        "%s %s %s" % (label, r, ",".join("%.3f" % c for c in runs)) for (label, r), runs in cpu.items()))
    if not args.work and not args.keep:
        shutil.rmtree(work)
    else:
        print("material and renders in", work)


if __name__ == "__main__":
    main()
