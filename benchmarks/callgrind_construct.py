"""Constructs one class N times, for callgrind:

    valgrind --tool=callgrind --toggle-collect='*semver_new*' \
        python benchmarks/callgrind_construct.py SemVer 1.2.3-rc.1+build.5 1000

TEXT "@kw" uses the keyword form, "@copy" copies an instance of the class.
Only the construction entry is collected (for Version '*version_vectorcall*',
which a call reaches without argument packs), so the totals divided by N are
the cost of one construction (deallocation not included).

With --stmt it runs one Python statement N times inside eval() instead:

    valgrind --tool=callgrind --toggle-collect=builtin_eval \
        python benchmarks/callgrind_construct.py --stmt 'a < b' 1000

Collecting builtin_eval (which nothing else here calls: imports run their
code by exec) counts the whole statement as the interpreter runs it
(the call and its argument packs, the slot, dropping the result) plus the
loop; the statement "pass" measures the loop alone. Names the statements can
use: V, a and b (Versions 1.2.3 and 1.2.4), s (SemVer 1.2.3-rc.1), d
(DotSeparated 2024.01), o (Other abc), kw (SemVer fields) and vals (the
corpus's Versions, shuffled the same way every run).
"""

import os
import random
import sys

import vorel

V = vorel.package.version
KEYWORDS = {
    "SemVer": dict(major=1, minor=2, patch=3, rc=["rc", "1"], meta=["build", "5"]),
    "DotSeparated": dict(parts=["1", "2", "3", "4"]),
    "Other": dict(value="abc"),
}
SOURCE = {"Version": "1.2.3-rc.1+build.5", "SemVer": "1.2.3-rc.1+build.5", "DotSeparated": "1.2.3.4", "Other": "abc"}
CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "corpus", "real-versions.txt")


def corpus_versions():
    out = []
    with open(CORPUS, encoding="utf-8") as f:
        for line in f:
            try:
                out.append(V.Version(line.rstrip("\n")))
            except RuntimeError:
                pass
    random.Random(1).shuffle(out)
    return out


def run_statement(stmt, n):
    names = dict(
        V=V,
        a=V.Version("1.2.3"),
        b=V.Version("1.2.4"),
        s=V.SemVer("1.2.3-rc.1"),
        d=V.DotSeparated("2024.01"),
        o=V.Other("abc"),
        kw=dict(major=1, minor=2, patch=3),
    )
    if "vals" in stmt:
        names["vals"] = corpus_versions()
    # Warm-up (class objects, caches, the specialising interpreter) through
    # exec, so that only the loop's eval is collected.
    exec(compile(stmt, "<stmt>", "exec"), names)
    loop = compile("for _ in range(%d):\n    %s\n" % (n, stmt), "<loop>", "exec")
    eval(loop, names)


def run_construction(name, text, n):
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


if sys.argv[1] == "--stmt":
    run_statement(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1000)
else:
    run_construction(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1000)
