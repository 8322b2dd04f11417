#!/usr/bin/env python3
"""Rewrites the driver's quoted includes so that each names its folder:
driver headers relative to KsAsioDriver/, test and bench headers relative to
tests/ and bench/. Each run of quoted includes is kept in alphabetical order,
a source file's own header first.

Usage: rewrite-driver-includes.py [--check]
With --check nothing is written; the includes that still name a bare or
stale path are listed and the exit status is 1 when there are any.
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Each include root and the folders below it whose headers are named from it.
HEADER_ROOTS = {
    "KsAsioDriver": ["KsAsioDriver"],
    "tests": ["tests/driver", "tests/simulated-devices/ks-device", "tests/simulated-devices/ks-device-dll"],
    "bench": ["bench/driver"],
}
SOURCE_DIRS = [d for folders in HEADER_ROOTS.values() for d in folders]
SOURCE_SUFFIXES = (".h", ".cpp", ".rc")
INCLUDE = re.compile(r'^(\s*#\s*include\s+)"([^"]+)"', re.M)


def headers_by_name():
    found = {}
    for root, folders in HEADER_ROOTS.items():
        base = os.path.join(ROOT, root)
        for top in folders:
            for folder, _, files in os.walk(os.path.join(ROOT, top)):
                for name in files:
                    if name.endswith(".h"):
                        rel = os.path.relpath(os.path.join(folder, name), base).replace(os.sep, "/")
                        if name in found and found[name] != rel:
                            sys.exit("two headers named %s: %s and %s" % (name, found[name], rel))
                        found[name] = rel
    return found


def sources():
    for d in SOURCE_DIRS:
        for folder, _, files in os.walk(os.path.join(ROOT, d)):
            for name in files:
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(folder, name)


def sorted_runs(path, text):
    own = os.path.splitext(os.path.basename(path))[0] + ".h"
    lines = text.split("\n")
    out, run = [], []

    def flush():
        first = [l for l in run if l.split('"')[1].endswith("/" + own) or l.split('"')[1] == own]
        out.extend(first + sorted(l for l in run if l not in first))
        run.clear()

    for line in lines:
        if re.match(r'#include "', line):
            run.append(line)
            continue
        flush()
        out.append(line)
    flush()
    return "\n".join(out)


def main():
    check = "--check" in sys.argv[1:]
    names = headers_by_name()
    stale = []
    for path in sources():
        with open(path, encoding="utf-8") as f:
            text = f.read()

        def fix(match):
            wanted = names.get(os.path.basename(match.group(2)))
            if wanted is None or wanted == match.group(2):
                return match.group(0)
            stale.append("%s: %s" % (os.path.relpath(path, ROOT), match.group(2)))
            return match.group(1) + '"' + wanted + '"'

        new = sorted_runs(path, INCLUDE.sub(fix, text))
        if new != text and check and not stale[-1:] == [path]:
            stale.append("%s: includes out of order" % os.path.relpath(path, ROOT))
        if new != text and not check:
            with open(path, "w", encoding="utf-8") as f:
                f.write(new)
    if check:
        print("\n".join(stale))
        return 1 if stale else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
