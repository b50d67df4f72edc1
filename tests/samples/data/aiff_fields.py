#!/usr/bin/env python3
"""Reads an AIFF file without the program's code: prints key=value lines.

The format, frames and markers come from the aifc module; the INST chunk and
the raw MARK records from a chunk walk of our own."""
import struct
import sys
import warnings

warnings.simplefilter("ignore", DeprecationWarning)
import aifc  # noqa: E402


def main(path):
    with aifc.open(path, "rb") as a:
        channels, width, rate, frames = a.getnchannels(), a.getsampwidth(), a.getframerate(), a.getnframes()
        print("channels=%d" % channels)
        print("bits=%d" % (8 * width))
        print("rate=%d" % rate)
        print("frames=%d" % frames)
        print("markers=%s" % ";".join("%d:%d:%s" % (i, p, n.decode("latin-1").replace("\x00", "\\0")) for i, p, n in (a.getmarkers() or [])))
        data = a.readframes(frames)
    values = []
    for k in range(0, len(data), width):
        values.append(int.from_bytes(data[k:k + width], "big", signed=True))
    # First and last frame of every channel.
    if values:
        print("first=%s" % ",".join(str(v) for v in values[:channels]))
        print("last=%s" % ",".join(str(v) for v in values[-channels:]))

    raw = open(path, "rb").read()
    pos = 12
    order = []
    while pos + 8 <= len(raw):
        tag = raw[pos:pos + 4].decode("latin-1")
        (size,) = struct.unpack(">I", raw[pos + 4:pos + 8])
        body = raw[pos + 8:pos + 8 + size]
        order.append(tag)
        if tag == "INST":
            print("inst=%s" % ",".join(str(v) for v in struct.unpack(">6Bh6H", body[:20])))
        if tag == "MARK":
            (count,) = struct.unpack(">H", body[:2])
            at, recs = 2, []
            for _ in range(count):
                mid, mpos, n = struct.unpack(">HIB", body[at:at + 7])
                recs.append("%d:%d:%d" % (mid, mpos, n))
                at += 7 + n + (0 if n & 1 else 1)
            print("mark=%d/%s/%d" % (count, ";".join(recs), len(body)))
        pos += 8 + size + (size & 1)
    print("chunks=%s" % ",".join(order))
    print("end=%d" % pos)


if __name__ == "__main__":
    main(sys.argv[1])
