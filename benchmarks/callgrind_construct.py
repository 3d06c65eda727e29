"""Constructs one class N times, for callgrind:

    valgrind --tool=callgrind --toggle-collect='*semver_new*' \
        python benchmarks/callgrind_construct.py SemVer 1.2.3-rc.1+build.5 1000

TEXT "@kw" uses the keyword form, "@copy" copies an instance of the class.
Only the construction slot is collected, so the totals divided by N are the
cost of one construction (deallocation not included).
"""
import sys

import vorel

V = vorel.package.version
KEYWORDS = {
    "SemVer": dict(major=1, minor=2, patch=3, rc=["rc", "1"], meta=["build", "5"]),
    "DotSeparated": dict(parts=["1", "2", "3", "4"]),
    "Other": dict(value="abc"),
}
SOURCE = {"Version": "1.2.3-rc.1+build.5", "SemVer": "1.2.3-rc.1+build.5", "DotSeparated": "1.2.3.4",
          "Other": "abc"}

name, text = sys.argv[1], sys.argv[2]
n = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
cls = getattr(V, name)
if text == "@kw":
    kwargs = KEYWORDS[name]
    make = lambda: cls(**kwargs)  # noqa: E731
elif text == "@copy":
    src = cls(SOURCE[name])
    make = lambda: cls(src)  # noqa: E731
else:
    make = lambda: cls(text)  # noqa: E731
make()  # warm up: class objects, caches
keep = [None] * n
for i in range(n):
    keep[i] = make()
