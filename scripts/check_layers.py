#!/usr/bin/env python3
"""Fails when a quoted #include runs against the layer order of the tree.

Each folder of the layout is one library and may use only the folders below
it; inside engine/ the same holds for its floors. The effect plug-in ABI
header and the undo framework are interfaces that every folder above os/ may
include; they themselves use nothing above platform/.

Usage: check_layers.py [ROOT]   (default: the repository holding this script)
Prints one line per wrong include and exits 1 when there is any.
"""
import os
import re
import sys

# Folder rows, lowest first. Folders of one row may not include each other,
# except in rows marked open, whose folders are one floor of peers.
ROWS = [
    (["os"], False),
    (["platform"], False),
    (["samples"], False),
    (["model"], False),
    (["engine", "effects"], False),
    (["host"], False),
    (["commands", "dsp", "librarian"], True),
    # The program's texts and pictures are data the application shows as well
    # as the windows, so they sit below the application.
    (["resources"], False),
    (["app"], False),
    (["vsti"], False),
    (["browser", "controls", "views", "dialogs"], True),
]
RANK = {folder: (rank, is_open) for rank, (folders, is_open) in enumerate(ROWS) for folder in folders}

# Interfaces every layer above os/ may include.
INTERFACES = ("effects/FxPlugin.h", "commands/framework/")
INTERFACE_MAY_USE = ("os", "platform")

# The floors of engine/, lowest first; folders of one floor are independent.
ENGINE_FLOORS = [["base"], ["filter", "osc", "mod"], ["voice"], ["fx"], ["core"]]
ENGINE_FLOOR = {sub: floor for floor, subs in enumerate(ENGINE_FLOORS) for sub in subs}

# What the check leaves alone: the tests and benchmarks use every layer.
SKIPPED = ("tests", "bench", "build", "scripts", "cmake")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = (".h", ".hpp", ".cpp", ".c", ".cc")


def is_interface(path):
    return any(path == i or (i.endswith("/") and path.startswith(i)) for i in INTERFACES)


def problem(source, target):
    """Why source may not include target, or None when it may."""
    src_top, tgt_top = source.split("/")[0], target.split("/")[0]
    if tgt_top not in RANK:
        return None  # a system or generated header
    if is_interface(source):
        if is_interface(target) or tgt_top in INTERFACE_MAY_USE:
            return None
        return "an interface may use only os/ and platform/"
    if is_interface(target):
        return "os/ is below the interfaces" if src_top == "os" else None
    if src_top == tgt_top:
        if src_top != "engine":
            return None
        src_parts, tgt_parts = source.split("/"), target.split("/")
        if len(src_parts) < 3 or len(tgt_parts) < 3:
            return "engine sources live in one of its floors"
        src_sub, tgt_sub = src_parts[1], tgt_parts[1]
        if src_sub == tgt_sub:
            return None
        if src_sub not in ENGINE_FLOOR or tgt_sub not in ENGINE_FLOOR:
            return "engine/%s is no floor of the engine" % (src_sub if src_sub not in ENGINE_FLOOR else tgt_sub)
        if ENGINE_FLOOR[tgt_sub] < ENGINE_FLOOR[src_sub]:
            return None
        return "engine/%s is not below engine/%s" % (tgt_sub, src_sub)
    src_rank, src_open = RANK[src_top]
    tgt_rank, _ = RANK[tgt_top]
    if tgt_rank < src_rank or (tgt_rank == src_rank and src_open):
        return None
    return "%s/ is not below %s/" % (tgt_top, src_top)


def check(root):
    errors = []
    for folder in sorted(os.listdir(root)):
        if folder in SKIPPED or folder.startswith(".") or folder not in RANK:
            continue
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(base, name)
                source = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        why = problem(source, m.group(1))
                        if why:
                            errors.append('%s:%d: includes "%s": %s' % (source, number, m.group(1), why))
    return errors


def main_for(root):
    errors = check(root)
    for e in errors:
        print(e)
    if errors:
        print("%d include(s) against the layer order" % len(errors))
        return 1
    return 0


if __name__ == "__main__":
    default_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    sys.exit(main_for(sys.argv[1] if len(sys.argv) > 1 else default_root))
