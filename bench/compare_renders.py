#!/usr/bin/python3
"""Two builds of the bench renderer, sample by sample, on the same material.

A check for changes that must not be heard (speed work, layout, refactoring):
builds the material of compare_fluidsynth.py (looped stereo saw multisamples,
a bank of them, MIDI files with 0..256 held stereo notes and an arpeggio),
renders every file with render_bank of the reference build and of the build
under test as 32-bit float WAV, and prints per file the number of samples that
differ, the largest difference and its level in dB against full scale.
Identical renders print "identical". Fails (exit 1) when any difference is
above the limit (-120 dB unless told otherwise) or the lengths differ.
--streamed renders from the bank of long-looped saws streamed from disk,
--reverb through fx_reverb in master slot 1 (both builds the same way), so
that changes to those paths are checked as well.

    bench/compare_renders.py --reference BUILD_A --build BUILD_B
                             [--work DIR] [--seconds S] [--limit-db DB]
                             [--streamed] [--reverb]
"""
import argparse
import array
import math
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_fluidsynth as material  # noqa: E402


def float_samples(path):
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise ValueError("%s is no WAV file" % path)
    p, bits, data = 12, 0, None
    while p + 8 <= len(raw):
        tag, size = raw[p:p + 4], struct.unpack("<I", raw[p + 4:p + 8])[0]
        if tag == b"fmt ":
            bits = struct.unpack("<HHIIHH", raw[p + 8:p + 24])[5]
        elif tag == b"data":
            data = raw[p + 8:p + 8 + size]
        p += 8 + size + (size & 1)
    if data is None or bits != 32:
        raise ValueError("%s: not 32-bit float" % path)
    a = array.array("f")
    a.frombytes(data[:len(data) // 4 * 4])
    if sys.byteorder != "little":
        a.byteswap()
    return a


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--reference", required=True, help="build folder of the reference render_bank")
    parser.add_argument("--build", required=True, help="build folder of the render_bank under test")
    parser.add_argument("--work", help="folder for the material and renders (default: a temporary one)")
    parser.add_argument("--seconds", type=float, default=3.0, help="length of each MIDI file")
    parser.add_argument("--limit-db", type=float, default=-120.0, help="largest difference allowed, dB FS")
    parser.add_argument("--streamed", action="store_true", help="render the long-looped saws streamed from disk")
    parser.add_argument("--reverb", action="store_true", help="render through fx_reverb in master slot 1")
    args = parser.parse_args()

    work = args.work or tempfile.mkdtemp(prefix="compare-renders-")
    os.makedirs(work, exist_ok=True)
    bank, _, songs = material.build_material(work, args.reference, args.seconds)
    if args.streamed:
        bank = material.build_long_bank(work, args.reference)

    def options(build):
        return (material.streamed_options() if args.streamed else []) + \
            (material.reverb_options(build) if args.reverb else [])
    failed = False
    for label, _, song in songs:
        renders = []
        for tag, build in (("reference", args.reference), ("test", args.build)):
            out = os.path.join(work, "%s-%s.wav" % (os.path.basename(song)[:-4], tag))
            subprocess.run(material.engine_command(build, bank, song, out, options(build)), check=True,
                           stdout=subprocess.DEVNULL)
            renders.append(float_samples(out))
        a, b = renders
        if len(a) != len(b):
            print("%-10s lengths differ: %d and %d samples" % (label, len(a), len(b)))
            failed = True
            continue
        differing, largest = 0, 0.0
        for x, y in zip(a, b):
            if x != y:
                differing += 1
                largest = max(largest, abs(x - y))
        if differing == 0:
            print("%-10s identical (%d samples)" % (label, len(a)))
            continue
        db = 20 * math.log10(largest)
        print("%-10s %d of %d samples differ, largest %.3g (%.1f dB FS)" % (label, differing, len(a), largest, db))
        failed = failed or db > args.limit_db
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
