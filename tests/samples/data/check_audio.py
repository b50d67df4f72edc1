#!/usr/bin/env python3
"""Independent reading of a WAV or AIFF file: prints key=value lines.

WAV through the wave module plus a walk for the smpl chunk; AIFF through the
aifc module (markers) plus a walk for the INST chunk."""
import struct
import sys
import warnings

warnings.simplefilter("ignore", DeprecationWarning)


def chunks(data, start, end, big):
    pos = start
    fmt = ">I" if big else "<I"
    while pos + 8 <= end:
        tag = data[pos:pos + 4].decode("latin-1")
        (size,) = struct.unpack(fmt, data[pos + 4:pos + 8])
        yield tag, data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)


def wav(path):
    import wave
    with wave.open(path, "rb") as w:
        print("rate=%d" % w.getframerate())
        print("channels=%d" % w.getnchannels())
        print("frames=%d" % w.getnframes())
        print("bits=%d" % (8 * w.getsampwidth()))
    data = open(path, "rb").read()
    for tag, body in chunks(data, 12, len(data), False):
        if tag == "smpl":
            f = struct.unpack("<9I", body[:36])
            print("unity=%d" % f[3])
            print("loops=%d" % f[7])
            if f[7]:
                loop = struct.unpack("<6I", body[36:60])
                print("loop_type=%d" % loop[1])
                print("loop_start=%d" % loop[2])
                print("loop_end=%d" % loop[3])


def aiff(path):
    import aifc
    with aifc.open(path, "rb") as a:
        print("rate=%d" % a.getframerate())
        print("channels=%d" % a.getnchannels())
        print("frames=%d" % a.getnframes())
        print("bits=%d" % (8 * a.getsampwidth()))
        for mid, pos, name in a.getmarkers() or []:
            print("marker%d=%d:%s" % (mid, pos, name.decode("latin-1").rstrip("\0")))
    data = open(path, "rb").read()
    for tag, body in chunks(data, 12, len(data), True):
        if tag == "INST":
            base = body[0]
            sustain = struct.unpack(">3H", body[8:14])
            release = struct.unpack(">3H", body[14:20])
            print("base_note=%d" % base)
            print("sustain=%d,%d,%d" % sustain)
            print("release=%d,%d,%d" % release)


if __name__ == "__main__":
    p = sys.argv[1]
    head = open(p, "rb").read(4)
    (wav if head == b"RIFF" else aiff)(p)
