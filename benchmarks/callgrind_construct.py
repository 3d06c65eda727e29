"""Constructs one class N times from one text, for callgrind:

    valgrind --tool=callgrind --toggle-collect='*semver_new*' \
        python benchmarks/callgrind_construct.py SemVer 1.2.3-rc.1+build.5 1000

Only the construction slot is collected, so the totals divided by N are the
cost of one construction (deallocation not included).
"""
import sys

import vorel

cls = getattr(vorel.package.version, sys.argv[1])
text = sys.argv[2]
n = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
cls(text)  # warm up: class objects, caches
keep = [None] * n
for i in range(n):
    keep[i] = cls(text)
