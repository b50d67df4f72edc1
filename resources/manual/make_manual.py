#!/usr/bin/env python3
"""Typesets the user's guide as a PDF: make_manual.py SOURCE TARGET.

The source is plain text: '# ' a title, '## ' a heading, anything else a
paragraph (lines joined until a blank line). The PDF uses the viewer's own
Helvetica, so nothing needs embedding and the file stays small; lines are
broken by Helvetica's advance widths. The target is written beside itself
and renamed when complete.
"""
import os
import sys

# Helvetica's advance widths (thousandths of an em) for ASCII 32..126.
WIDTHS = [
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,
]
PAGE_W, PAGE_H = 595, 842  # A4 in points
MARGIN = 64
BODY, HEADING, TITLE = 11, 15, 22


def width(text, size, bold=False):
    w = sum(WIDTHS[ord(c) - 32] if 32 <= ord(c) < 127 else 556 for c in text)
    return w * size / 1000.0 * (1.06 if bold else 1.0)


def wrap(text, size, bold=False):
    lines, line = [], ""
    for word in text.split():
        trial = word if not line else line + " " + word
        if line and width(trial, size, bold) > PAGE_W - 2 * MARGIN:
            lines.append(line)
            line = word
        else:
            line = trial
    if line:
        lines.append(line)
    return lines


def blocks(source):
    out, para = [], []
    for raw in source.splitlines():
        line = raw.strip()
        if line.startswith("#"):
            if para:
                out.append(("p", " ".join(para)))
                para = []
            level = len(line) - len(line.lstrip("#"))
            out.append(("title" if level == 1 else "h", line.lstrip("#").strip()))
        elif not line:
            if para:
                out.append(("p", " ".join(para)))
                para = []
        else:
            para.append(line)
    if para:
        out.append(("p", " ".join(para)))
    return out


def escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def typeset(source):
    """The content streams of the pages, one list of drawing lines each."""
    pages, ops = [], []
    y = PAGE_H - MARGIN
    for kind, text in blocks(source):
        size, font, before, after = {
            "title": (TITLE, "F2", 0, 10),
            "h": (HEADING, "F2", 14, 4),
            "p": (BODY, "F1", 0, 8),
        }[kind]
        lines = wrap(text, size, font == "F2")
        leading = size * 1.3
        need = before + leading * min(len(lines), 2)
        if y - need < MARGIN:
            pages.append(ops)
            ops, y = [], PAGE_H - MARGIN
        elif ops:
            y -= before
        for line in lines:
            if y - leading < MARGIN:
                pages.append(ops)
                ops, y = [], PAGE_H - MARGIN
            y -= leading
            ops.append("BT /%s %d Tf %d %.1f Td (%s) Tj ET" % (font, size, MARGIN, y, escape(line)))
        y -= after
    if ops:
        pages.append(ops)
    return pages


def pdf(pages, title):
    objects = []  # bodies; object n is objects[n - 1]

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    tree = add(None)
    regular = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    bold = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>")
    kids = []
    for number, ops in enumerate(pages, 1):
        ops = ops + ["BT /F1 9 Tf %d %d Td (%d) Tj ET" % (PAGE_W // 2 - 4, MARGIN // 2, number)]
        stream = "\n".join(ops).encode("latin-1")
        content = add(b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream")
        kids.append(add(("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R "
                         "/Resources << /Font << /F1 %d 0 R /F2 %d 0 R >> >> >>"
                         % (tree, PAGE_W, PAGE_H, content, regular, bold)).encode()))
    objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % tree
    objects[tree - 1] = ("<< /Type /Pages /Kids [%s] /Count %d >>"
                         % (" ".join("%d 0 R" % k for k in kids), len(kids))).encode()
    info = add(("<< /Title (%s) /Producer (Tarrow) >>" % escape(title)).encode("latin-1"))

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root %d 0 R /Info %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, catalog, info, xref)
    return bytes(out)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_manual.py SOURCE TARGET")
    with open(sys.argv[1], encoding="ascii") as f:
        source = f.read()
    title = next((t for k, t in blocks(source) if k == "title"), "Tarrow")
    data = pdf(typeset(source), title)
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[2])), exist_ok=True)
    partial = sys.argv[2] + ".partial"
    with open(partial, "wb") as f:
        f.write(data)
    os.replace(partial, sys.argv[2])


if __name__ == "__main__":
    main()
