"""A short tour of vorel: parse, kinds, compare, sort, the error report."""
import vorel
from vorel import package

V = package.version

# Version tries SemVer, then DotSeparated, then Other.
for text in ["1.2.3-rc.1+build.5", "v2.0.0", "1.2", "latest", "ébc"]:
    v = V.Version(text)
    print(f"{text!r:22} -> {v!r}")

# Kinds order SemVer < DotSeparated < Other; parts compare as bytes.
versions = [V.Version(t) for t in ["1.10", "a_b", "1.2.3", "1.2.3-rc.1", "1.9"]]
print("sorted:", [str(v) for v in sorted(versions)])
print("1.2.3 == 1.2.3+meta:", V.Version("1.2.3") == V.Version("1.2.3+meta"))

# Text that does not parse raises RuntimeError carrying the report.
try:
    V.Version("1.2.3 beta")
except RuntimeError as e:
    print(e, end="")

vorel.test_function(V.Version("1.2.3"))
