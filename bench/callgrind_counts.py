#!/usr/bin/python3
"""Instruction counts of the engine and FluidSynth under callgrind.

The same material and renders as compare_fluidsynth.py, each run once under
valgrind --tool=callgrind, which counts the instructions the whole process
ran: repeatable on a loaded machine and on one without hardware counters,
where CPU times are not. Prints per file both counts and their ratio engine /
FluidSynth (whole process, and above each renderer's silent file), the cost of
a note from 32 to 256 notes for both kinds of file, and the engine's streamed
render against the in-memory one and its render through fx_reverb against the
dry one.

    bench/callgrind_counts.py [--build DIR] [--work DIR] [--seconds S] [--jobs N]
                              [--files LABEL,LABEL,...]
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_fluidsynth as material  # noqa: E402

COLLECTED = re.compile(r"Collected\s*:\s*(\d+)")


def instructions(command, out_file, log):
    """The instructions callgrind collected over the command's whole run."""
    full = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file] + command
    # One OpenMP thread, as the timed runs have it: FluidSynth's idle OpenMP
    # workers spin, and their spinning would count, differently every run.
    env = dict(os.environ, OMP_NUM_THREADS="1")
    with open(log, "w") as f:
        p = subprocess.run(full, stdout=subprocess.DEVNULL, stderr=f, env=env)
    with open(log) as f:
        text = f.read()
    found = COLLECTED.findall(text)
    if p.returncode != 0 or not found:
        sys.exit("%s failed under callgrind (%d):\n%s" % (command[0], p.returncode, text[-2000:]))
    return int(found[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(material.REPO, "build"),
                        help="build folder holding render_bank and make_bank (a Release build)")
    parser.add_argument("--work", help="folder for the material and renders (default: a temporary one)")
    parser.add_argument("--seconds", type=float, default=3.0, help="length of each MIDI file")
    parser.add_argument("--jobs", type=int, default=2, help="renders under callgrind at once")
    parser.add_argument("--files", help="only these files (labels as printed, comma-separated; held 0 always)")
    args = parser.parse_args()

    material.ensure_fluidsynth()
    work = args.work or tempfile.mkdtemp(prefix="callgrind-counts-")
    os.makedirs(work, exist_ok=True)
    bank, sf2, songs = material.build_material(work, args.build, args.seconds)
    long_bank = material.build_long_bank(work, args.build)
    config = os.path.join(work, "fluidsynth.cfg")
    with open(config, "w") as f:
        f.write("interp 7\n")
    if args.files:
        wanted = set(args.files.split(",")) | {"held 0"}
        songs = [s for s in songs if s[0] in wanted]

    jobs = {}
    for label, _, song in songs:
        runs = {
            "engine": material.engine_command(args.build, bank, song, None),
            "fluidsynth": material.fluidsynth_command(sf2, song, None, config),
        }
        if label in material.EXTRA_FILES:
            runs["memory"] = material.engine_command(args.build, long_bank, song, None)
            runs["streamed"] = material.engine_command(args.build, long_bank, song, None, material.streamed_options())
            runs["engine reverb"] = material.engine_command(args.build, bank, song, None,
                                                            material.reverb_options(args.build))
        for renderer, command in runs.items():
            stem = os.path.join(work, "%s-%s" % (os.path.basename(song)[:-4], renderer.replace(" ", "-")))
            command = [stem + ".wav" if c is None else c for c in command]
            jobs[(label, renderer)] = (command, stem + ".callgrind", stem + ".log")

    counts = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {pool.submit(instructions, *job): key for key, job in jobs.items()}
        for future in concurrent.futures.as_completed(futures):
            counts[futures[future]] = future.result()
            print("%s %s: %d" % (*futures[future], counts[futures[future]]), file=sys.stderr, flush=True)

    print("\ninstructions (millions) of the whole process, %.1f s files" % args.seconds)
    print("%-12s %10s %11s %8s %14s" % ("file", "engine", "fluidsynth", "ratio", "above silence"))
    e0, f0 = counts[("held 0", "engine")], counts[("held 0", "fluidsynth")]
    for label, _, _ in songs:
        e, f = counts[(label, "engine")], counts[(label, "fluidsynth")]
        net = "%13.3fx" % ((e - e0) / (f - f0)) if label != "held 0" and f > f0 else "%14s" % "-"
        print("%-12s %10.1f %11.1f %7.3fx %s" % (label, e / 1e6, f / 1e6, e / f, net))

    for kind in ("held", "chords"):
        notes = {n: label for label, n, _ in songs if n and label.startswith(kind + " ")}
        if 32 not in notes or 256 not in notes:
            continue
        for renderer, silent in (("engine", e0), ("fluidsynth", f0)):
            per_note = {n: (counts[(label, renderer)] - silent) / n for n, label in notes.items()}
            print("%-7s %-10s instructions a note: %s; at 256 / at 32: %.3f" % (
                kind, renderer, "  ".join("%d: %.2f M" % (n, per_note[n] / 1e6) for n in sorted(per_note)),
                per_note[256] / per_note[32]))

    print("\nstreamed against in memory (saws of %.1f s loops), and through fx_reverb" % material.LONG_LOOP_SECONDS)
    for label in material.EXTRA_FILES:
        if (label, "memory") not in counts:
            continue
        m, s = counts[(label, "memory")], counts[(label, "streamed")]
        r, d = counts[(label, "engine reverb")], counts[(label, "engine")]
        print("%-12s memory %.1f M, streamed %.1f M: %.3fx; reverb %.1f M against dry %.1f M: %.3fx" % (
            label, m / 1e6, s / 1e6, s / m, r / 1e6, d / 1e6, r / d))
    if not args.work:
        shutil.rmtree(work)
    else:
        print("material, renders and callgrind files in", work)


if __name__ == "__main__":
    main()
