"""A short tour of vorel: parse, kinds, compare, sort, the error report,
keyword construction, properties and the two module functions."""

import sys

import vorel

V = vorel.package.version

# Version tries SemVer, then DotSeparated, then Other.
for text in ["1.2.3-rc.1+build.5", "v2.0.0", "1.2", "latest", "ébc"]:
    print(f"{text!r:22} -> {V.Version(text)!r}")

# Kinds order SemVer < DotSeparated < Other; parts compare as bytes.
versions = [V.Version(t) for t in ["1.10", "a_b", "1.2.3", "1.2.3-rc.1", "1.9"]]
print("sorted:", [str(v) for v in sorted(versions)])
print("1.2.3 == 1.2.3+meta:", V.Version("1.2.3") == V.Version("1.2.3+meta"))

# Text that does not parse raises RuntimeError carrying the report.
try:
    V.Version("1.2.3 beta")
except RuntimeError as e:
    print(e, end="")

# Each kind has its own class, built from text, another instance or keywords.
s = V.SemVer(major=1, minor=2, patch=3, rc=["rc", "1"])
print(s, s.major, s.rc)
s.patch = 4
s.rc = None
print(s, repr(V.SemVer(V.Version("1.0.0"))))
d = V.DotSeparated("2024.01")
d.parts = d.parts + ["1"]
print(d, V.Other(value="anything goes").value)

# test_function writes to file descriptor 1, not through sys.stdout, so
# flush what print() may still hold or its line can come out first.
sys.stdout.flush()
vorel.test_function(V.Version("1.2.3"))
