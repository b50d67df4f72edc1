"""Reads a template file with Python's own XML parser and prints its tree:
one line per element, "path|attributes|text", paths joined by "/"."""
import sys
import xml.etree.ElementTree as E


def walk(el, path, out):
    here = path + "/" + el.tag if path else el.tag
    attrs = ",".join(k + "=" + v for k, v in sorted(el.attrib.items()))
    text = (el.text or "") if len(el) == 0 else ""
    out.append(here + "|" + attrs + "|" + text.strip("\r\n"))
    for child in el:
        walk(child, here, out)


raw = open(sys.argv[1], "rb").read()
lines = raw.split(b"\r\n")
# Every line ends in CR LF, nothing is indented, no byte-order mark.
assert raw.endswith(b"\r\n"), "last line has no CR LF"
assert b"\n" not in raw.replace(b"\r\n", b""), "a bare line feed"
assert not raw.startswith(b"\xef\xbb\xbf"), "byte-order mark"
assert all(not l.startswith((b" ", b"\t")) for l in lines), "indented line"
print(lines[0].decode())
out = []
walk(E.fromstring(raw), "", out)
print("\n".join(out))
