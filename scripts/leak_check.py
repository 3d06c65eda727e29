#!/usr/bin/env python3
"""Runs every kind of call the module offers many times and fails when memory
or references grow.

    python scripts/leak_check.py              # full run, ~2 million calls, ~10 s
    python scripts/leak_check.py --rounds 500 # short run (the test suite's)

After a warm-up it measures, before and after the main run: tracemalloc
(Python's allocators), the C heap in use (glibc mallinfo2, where the module's
own strings live), RSS (/proc/self/statm), sys.gettotalrefcount on debug
builds, else the count of gc-tracked objects, and the reference counts of the
classes, of interned objects and of the arguments used throughout. Exits 1
when any of them grows beyond its threshold.
"""

import argparse
import gc
import os
import sys
import tracemalloc

import vorel

# The C heap probe the benchmarks use.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "benchmarks"))
from c_heap import c_heap_probe  # noqa: E402

V = vorel.package.version
Version, SemVer, DotSeparated, Other = V.Version, V.SemVer, V.DotSeparated, V.Other

# Long-lived arguments: a reference leaked on any of them shows in its count.
TEXT_SEMVER = "1.2.3-rc.1+build.5"
TEXT_DOT = "1.2.3.4"
TEXT_OTHER = "abc_1"
TEXT_BAD = "1..2 x"
TEXT_SURROGATE = "1.2.\udc80"
SRC_SEMVER = SemVer(TEXT_SEMVER)
SRC_DOT = DotSeparated(TEXT_DOT)
SRC_OTHER = Other(TEXT_OTHER)
SRC_VERSION = Version(TEXT_SEMVER)
PARTS = ["a", "b", "c"]
BIG = 2**32
NUMBER = 7
KWARGS_SEMVER = {"major": 1, "minor": 2, "patch": 3, "rc": PARTS, "meta": PARTS}
WATCHED = {
    "Version": Version,
    "SemVer": SemVer,
    "DotSeparated": DotSeparated,
    "Other": Other,
    "None": None,
    "True": True,
    "False": False,
    "NotImplemented": NotImplemented,
    "TEXT_SEMVER": TEXT_SEMVER,
    "TEXT_BAD": TEXT_BAD,
    "TEXT_SURROGATE": TEXT_SURROGATE,
    "SRC_SEMVER": SRC_SEMVER,
    "SRC_DOT": SRC_DOT,
    "SRC_OTHER": SRC_OTHER,
    "SRC_VERSION": SRC_VERSION,
    "PARTS": PARTS,
    "BIG": BIG,
    "KWARGS_SEMVER": KWARGS_SEMVER,
    "RuntimeError": RuntimeError,
    "TypeError": TypeError,
    "ValueError": ValueError,
}


class Index:
    def __index__(self):
        return 5


class BadIndex:
    def __index__(self):
        raise ZeroDivisionError("index")


class BadSeq:
    def __len__(self):
        raise ZeroDivisionError("len")

    def __getitem__(self, i):
        raise ZeroDivisionError("item")


def expect(exc, fn, *args, **kwargs):
    try:
        # f(*a, **{}) hands the constructor an empty dict, which counts as
        # keywords; call without one when there are none.
        fn(*args, **kwargs) if kwargs else fn(*args)
    except exc:
        return
    raise AssertionError(f"{fn!r}{args} did not raise {exc.__name__}")


def set_attr(obj, name, value):
    setattr(obj, name, value)


def del_attr(obj, name):
    delattr(obj, name)


def one_round(panic_type):
    """About 130 calls into the module; returns their count."""
    # Constructions from text, instances and keywords.
    s = SemVer(TEXT_SEMVER)
    d = DotSeparated(TEXT_DOT)
    o = Other(TEXT_OTHER)
    v = Version(TEXT_SEMVER)
    vd = Version(TEXT_DOT)
    vo = Version(TEXT_OTHER)
    copies = (
        SemVer(SRC_SEMVER),
        SemVer(SRC_VERSION),
        DotSeparated(SRC_DOT),
        DotSeparated(vd),
        Other(SRC_OTHER),
        Other(vo),
        Version(SRC_SEMVER),
        Version(SRC_DOT),
        Version(SRC_OTHER),
        Version(SRC_VERSION),
    )
    kw = (
        SemVer(**KWARGS_SEMVER),
        SemVer(major=NUMBER, minor=Index(), patch=0),
        DotSeparated(parts=PARTS),
        DotSeparated(parts=()),
        Other(value=TEXT_OTHER),
    )
    # Failed constructions.
    for cls in (Version, SemVer, DotSeparated, Other):
        expect(RuntimeError, cls, TEXT_BAD)
        expect(UnicodeEncodeError, cls, TEXT_SURROGATE)
        expect(TypeError, cls, NUMBER)
        expect(ValueError, cls)
    expect(TypeError, Version, TEXT_SEMVER, x=1)
    expect(TypeError, SemVer, TEXT_SEMVER, major=1)
    expect(TypeError, SemVer, Version(TEXT_DOT))
    expect(TypeError, DotSeparated, SRC_VERSION)
    expect(TypeError, Other, SRC_VERSION)
    expect(TypeError, SemVer, minor=1)
    expect(OverflowError, SemVer, major=BIG, minor=0, patch=0)
    expect(ValueError, SemVer, major=1, minor=2, patch=3, extra=1)
    expect(ValueError, DotSeparated, parts=PARTS, extra=1)
    expect(TypeError, DotSeparated, parts=[TEXT_OTHER, NUMBER])
    expect(ZeroDivisionError, DotSeparated, parts=BadSeq())
    expect(ValueError, Other, value=TEXT_OTHER, extra=1)
    expect(panic_type, SemVer, TEXT_SEMVER, TEXT_SEMVER)
    # Comparisons, the declined ones included.
    for a, b in ((s, copies[0]), (d, copies[2]), (o, copies[4]), (v, vd), (vd, vo), (v, v)):
        _ = (a == b, a != b, a < b, a <= b, a > b, a >= b)
    _ = (s == v, v != s, o == TEXT_OTHER)
    expect(TypeError, lambda: v < s)
    # Property reads and writes, failed writes included.
    _ = (s.major, s.minor, s.patch, s.rc, s.meta, d.parts, o.value)
    s.major, s.minor, s.patch = NUMBER, Index(), 2**32 - 1
    s.rc, s.meta = PARTS, None
    d.parts = PARTS
    o.value = TEXT_OTHER
    expect(OverflowError, set_attr, s, "major", BIG)
    expect(OverflowError, set_attr, s, "major", -1)
    expect(TypeError, set_attr, s, "minor", TEXT_OTHER)
    expect(ZeroDivisionError, set_attr, s, "patch", BadIndex())
    expect(TypeError, set_attr, s, "rc", TEXT_OTHER)
    expect(TypeError, set_attr, d, "parts", [NUMBER])
    expect(ZeroDivisionError, set_attr, d, "parts", BadSeq())
    expect(UnicodeEncodeError, set_attr, o, "value", TEXT_SURROGATE)
    expect(AttributeError, del_attr, o, "value")
    # Text forms.
    for x in (s, d, o, v, vd, vo) + copies + kw:
        _ = (repr(x), str(x))
    # The module functions (descriptor 1 goes to /dev/null meanwhile); every
    # init_tracing after the first builds a subscriber and drops it.
    vorel.test_function(v)
    vorel.test_function(version=vd)
    expect(TypeError, vorel.test_function, s)
    expect(TypeError, vorel.test_function)
    expect(TypeError, vorel.test_function, v, version=v)
    expect(TypeError, vorel.test_function, ver=v)
    expect(RuntimeError, vorel.init_tracing)
    return 133


def measure(mallinfo):
    gc.collect()
    page = os.sysconf("SC_PAGESIZE")
    with open("/proc/self/statm") as f:
        rss = int(f.read().split()[1]) * page
    out = {"C heap": mallinfo() if mallinfo else 0, "RSS": rss}
    if hasattr(sys, "gettotalrefcount"):
        out["total refcount"] = sys.gettotalrefcount()
    else:
        out["gc objects"] = len(gc.get_objects())
    for name, obj in WATCHED.items():
        out[f"refcount {name}"] = sys.getrefcount(obj)
    return out


def run(rounds, panic_type):
    calls = 0
    for _ in range(rounds):
        calls += one_round(panic_type)
    return calls


def panic_exception_type():
    try:
        SemVer(TEXT_SEMVER, TEXT_SEMVER)
    except BaseException as e:  # the panic exception is no Exception
        return type(e)
    raise AssertionError("two positional arguments must fail")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=8000, help="rounds of ~130 calls each")
    ap.add_argument("--warmup", type=int, default=None)
    opts = ap.parse_args()
    warmup = opts.warmup if opts.warmup is not None else max(200, opts.rounds // 10)

    # The panic path writes a failure report to stderr on every call, and
    # test_function a line to descriptor 1.
    saved = {fd: os.dup(fd) for fd in (1, 2)}
    sys.stdout.flush()
    devnull = os.open(os.devnull, os.O_WRONLY)
    for fd in saved:
        os.dup2(devnull, fd)
    try:
        panic_type = panic_exception_type()
        mallinfo = c_heap_probe()
        try:
            vorel.init_tracing()
        except RuntimeError:
            pass  # installed already
        # Pass 1 without tracing: tracemalloc's own records live in the C
        # heap and would hide or fake growth there.
        run(warmup, panic_type)
        before = measure(mallinfo)
        calls = run(opts.rounds, panic_type)
        after = measure(mallinfo)
        # Pass 2 traced: Python's allocators only.
        tracemalloc.start()
        run(warmup, panic_type)
        gc.collect()
        before["tracemalloc"] = tracemalloc.get_traced_memory()[0]
        calls += run(opts.rounds, panic_type)
        gc.collect()
        after["tracemalloc"] = tracemalloc.get_traced_memory()[0]
        tracemalloc.stop()
    finally:
        for fd, copy in saved.items():
            os.dup2(copy, fd)
            os.close(copy)
        os.close(devnull)

    # Allowed growth: a few stray objects of the interpreter's own, nothing
    # that scales with the number of calls. The singletons' counts move by a
    # few dozen through the interpreter's caches (seen: -51 on 3.11, not
    # growing with the rounds); a missed or extra release in any one kind of
    # call moves them by at least the number of rounds.
    limits = {
        "tracemalloc": 64 * 1024,
        "C heap": 64 * 1024,
        "RSS": 2 * 1024 * 1024,
        "total refcount": 50,
        "gc objects": 50,
    }
    singletons = {f"refcount {n}" for n in ("None", "True", "False", "NotImplemented")}
    failed = []
    print(f"{calls} calls in 2 x {opts.rounds} rounds (each after {warmup} warm-up rounds)")
    for key in before:
        delta = after[key] - before[key]
        if key in limits:
            limit, bad = limits[key], delta > limits[key]
        elif key in singletons:
            limit, bad = 100, abs(delta) > 100
        else:
            limit, bad = 0, delta != 0
        if bad:
            failed.append(key)
        if bad or key in limits or key in singletons:
            print(
                f"  {key:<28} {before[key]:>14} -> {after[key]:>14}  ({delta:+d}, limit {limit})"
                f"{'  GROWTH' if bad else ''}"
            )
    if not mallinfo:
        print("  (C heap not measured: no mallinfo2)")
    if failed:
        print("FAIL: growth in " + ", ".join(failed))
        return 1
    exact = len(before) - len(limits.keys() & before.keys()) - len(singletons)
    print(f"OK: no growth; {exact} other reference counts unchanged")
    return 0


if __name__ == "__main__":
    sys.exit(main())
