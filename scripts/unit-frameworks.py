#!/usr/bin/env python3
"""For scripts/check-units.sh: which test frameworks a unit includes itself.

Reads source paths (relative to the checkout) on standard input and prints
"qtest <path>" for a unit whose own includes reach both <gtest/gtest.h> and
<QTest>, "gtest <path>" for one that reaches only GoogleTest, nothing for the
rest. Quoted includes are followed through the checkout (from the root, as
the build's include root, or from the including file's folder); an include
counts wherever it stands, #if blocks included.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
reached = {}


def frameworks(path, stack=()):
    if path in reached:
        return reached[path]
    if path in stack:
        return set()
    found = set()
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return found
    for kind, name in INCLUDE.findall(text):
        if kind == "<":
            if name == "gtest/gtest.h":
                found.add("gtest")
            elif name == "QTest":
                found.add("qtest")
            continue
        for base in (root, os.path.dirname(path)):
            candidate = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(candidate):
                found |= frameworks(candidate, stack + (path,))
                break
    reached[path] = found
    return found


for line in sys.stdin:
    unit = line.strip()
    if not unit:
        continue
    found = frameworks(os.path.join(root, unit))
    if {"gtest", "qtest"} <= found:
        print("qtest", unit)
    elif "gtest" in found:
        print("gtest", unit)
