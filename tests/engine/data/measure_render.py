#!/usr/bin/python3
"""Reads a rendered WAV file with the standard wave module and measures it.

Prints "format FRAMES RATE CHANNELS BYTES" and then, for each sounding
stretch of the left channel, "note ONSET_SECONDS FREQUENCY_HZ": the onset is
the first frame above 2 % of the file's peak after at least 50 ms of silence;
the frequency comes from the interpolated zero crossings of the 150 ms that
begin 30 ms after the onset.
"""
import sys
import wave


def frames_of(path):
    with wave.open(path, "rb") as w:
        channels, width, rate, count = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        raw = w.readframes(count)
    step = channels * width
    left = []
    scale = float(1 << (8 * width - 1))
    for i in range(0, len(raw) - step + 1, step):
        v = int.from_bytes(raw[i:i + width], "little", signed=True)
        left.append(v / scale)
    return channels, width, rate, count, left


def crossings_frequency(x, rate):
    ups = []
    for i in range(1, len(x)):
        if x[i - 1] < 0 <= x[i]:
            ups.append(i - 1 + (-x[i - 1]) / (x[i] - x[i - 1]))
    if len(ups) < 3:
        return 0.0
    return (len(ups) - 1) * rate / (ups[-1] - ups[0])


def main():
    channels, width, rate, count, left = frames_of(sys.argv[1])
    print("format", count, rate, channels, width)
    peak = max((abs(v) for v in left), default=0.0)
    if peak == 0:
        return
    threshold = 0.02 * peak
    quiet_needed = int(0.05 * rate)
    quiet = quiet_needed
    for i, v in enumerate(left):
        if abs(v) > threshold:
            if quiet >= quiet_needed:
                start = i + int(0.03 * rate)
                window = left[start:start + int(0.15 * rate)]
                print("note %.6f %.4f" % (i / rate, crossings_frequency(window, rate)))
            quiet = 0
        else:
            quiet += 1


main()
