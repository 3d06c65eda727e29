"""Side-by-side timings of vorel against two widely used pure-Python version
libraries, on the same inputs, in one run.

    python benchmarks/bench_peers.py [--quick]

Every figure is the minimum over several timeit repeats, in nanoseconds per
operation. Each library is timed only on the inputs it accepts; a ratio row
compares two libraries on the inputs both accept.
"""
import argparse
import ctypes
import ctypes.util
import gc
import os
import platform
import random
import sys
import timeit
import tracemalloc

import packaging.version
import semver

import vorel

V = vorel.package.version

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "data", "corpus", "real-versions.txt")

SYNTHETIC = [
    "1.2.3",
    "v1.2.3",
    "0.0.1",
    "1.2.3-rc.1",
    "1.2.3-rc.1+build.5",
    "10.20.30-alpha.beta.1+exp.sha.5114f85",
    "1.0",
    "2024.01.15",
    "1.2.3.4.5",
    "1.0a1",
    "latest",
    "_x1",
    "abc",
]

PEER_PACKAGING = "packaging.version.Version"
PEER_SEMVER = "semver.Version.parse"


def load_inputs():
    with open(CORPUS, encoding="utf-8") as f:
        corpus = [line.rstrip("\n") for line in f]
    return corpus + SYNTHETIC


def accepted(make, inputs):
    out = []
    for s in inputs:
        try:
            make(s)
        except Exception:
            continue
        out.append(s)
    return out


def per_op_ns(stmt, n_ops, repeat, setup_globals):
    """Minimum over `repeat` runs of one pass of stmt, per operation."""
    t = timeit.Timer(stmt, globals=setup_globals)
    best = min(t.repeat(repeat=repeat, number=1))
    return best / n_ops * 1e9


def time_construction(make, inputs, repeat):
    return per_op_ns("for s in inputs: make(s)", len(inputs), repeat, {"make": make, "inputs": inputs})


def time_failing_construction(make, inputs, repeat):
    stmt = (
        "for s in inputs:\n"
        "    try:\n"
        "        make(s)\n"
        "    except Exception:\n"
        "        pass\n"
    )
    return per_op_ns(stmt, len(inputs), repeat, {"make": make, "inputs": inputs})


def cycled(values, n, seed):
    rng = random.Random(seed)
    out = [values[i % len(values)] for i in range(n)]
    rng.shuffle(out)
    return out


# ---------------------------------------------------------------- memory ---

class _MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks",
        "uordblks", "fordblks", "keepcost")]


def _mallinfo():
    """Bytes in use in the C heap (glibc), or None elsewhere. The native
    module's own strings and vectors live there, where tracemalloc cannot
    see them."""
    name = ctypes.util.find_library("c")
    if not name:
        return None
    libc = ctypes.CDLL(name)
    fn = getattr(libc, "mallinfo2", None)
    if fn is None:
        return None
    fn.restype = _MallInfo2
    def in_use():
        m = fn()
        return m.uordblks + m.hblkhd
    return in_use


MALLINFO = _mallinfo()


def memory_per_instance(make, inputs):
    """(tracemalloc bytes, tracemalloc + C heap bytes) per instance.

    Two passes: tracemalloc keeps its own records in the C heap, so the C heap
    is measured with tracing off."""
    n = len(inputs)
    holder = [None] * n
    gc.collect()
    tracemalloc.start()
    t0 = tracemalloc.get_traced_memory()[0]
    for i, s in enumerate(inputs):
        holder[i] = make(s)
    traced = (tracemalloc.get_traced_memory()[0] - t0) / n
    tracemalloc.stop()
    holder = [None] * n
    heap = float("nan")
    if MALLINFO:
        gc.collect()
        c0 = MALLINFO()
        for i, s in enumerate(inputs):
            holder[i] = make(s)
        # Blocks of Python's above 512 bytes would count twice; instances
        # here are far smaller.
        heap = max((MALLINFO() - c0) / n, 0.0)
    del holder
    return traced, traced + heap


# ----------------------------------------------------------------- table ---

class Table:
    def __init__(self):
        self.rows = []

    def section(self, title):
        self.rows.append(("section", title))

    def row(self, what, n, ns, ref_ns=None, ref_name=""):
        self.rows.append(("row", what, n, ns, ref_ns, ref_name))

    def text(self):
        lines = []
        head = f"{'operation':<52} {'inputs':>7} {'ns/op':>10} {'ratio':>8}  vs"
        lines.append(head)
        lines.append("-" * len(head) + "-" * 24)
        for r in self.rows:
            if r[0] == "section":
                lines.append(f"[{r[1]}]")
                continue
            _, what, n, ns, ref_ns, ref_name = r
            ratio = f"{ns / ref_ns:8.2f}" if ref_ns else " " * 8
            ns_text = f"{ns:10.1f}" if isinstance(ns, float) else f"{ns:>10}"
            lines.append(f"  {what:<50} {n:>7} {ns_text} {ratio}  {ref_name}")
        return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quick", action="store_true", help="fewer repeats and smaller sorts (smoke test)")
    opts = ap.parse_args()
    repeat = 2 if opts.quick else 5
    sort_n = 10_000 if opts.quick else 100_000

    inputs = load_inputs()
    ours = {
        "Version": V.Version,
        "SemVer": V.SemVer,
        "DotSeparated": V.DotSeparated,
        "Other": V.Other,
    }
    peers = {PEER_PACKAGING: packaging.version.Version, PEER_SEMVER: semver.Version.parse}
    makers = {**ours, **peers}
    acc = {name: accepted(make, inputs) for name, make in makers.items()}
    acc_set = {name: set(v) for name, v in acc.items()}

    def common(*names):
        keep = set.intersection(*(acc_set[n] for n in names))
        return [s for s in inputs if s in keep]

    print(f"python {platform.python_version()} ({sys.executable})")
    print(f"packaging {packaging.__version__}, semver {semver.__version__}")
    print(f"inputs: {len(inputs)} ({len(inputs) - len(SYNTHETIC)} corpus lines + {len(SYNTHETIC)} synthetic)")
    for name in makers:
        print(f"  accepted by {name:<28} {len(acc[name]):>6}")
    print()

    t = Table()
    floor = per_op_ns("for s in inputs: int(s)", 10_000, repeat,
                      {"inputs": ["12345"] * 10_000})
    t.section("floor")
    t.row("int('12345')", 1, floor)

    # Construction: each on what it accepts, then pairs on common inputs.
    t.section("construction from text, each on the inputs it accepts")
    ctor = {}
    for name, make in makers.items():
        ctor[name] = time_construction(make, acc[name], repeat)
        t.row(name, len(acc[name]), ctor[name], floor, "int()")

    t.section("construction, pairs on the inputs both accept")
    pairs = [
        ("Version", PEER_PACKAGING),
        ("DotSeparated", PEER_PACKAGING),
        ("SemVer", PEER_SEMVER),
        ("Version", PEER_SEMVER),
    ]
    for a, b in pairs:
        both = common(a, b)
        ta = time_construction(makers[a], both, repeat)
        tb = time_construction(makers[b], both, repeat)
        t.row(f"{a}", len(both), ta, tb, b)

    t.section("failed construction (inputs it rejects; ours render the report)")
    for name, make in makers.items():
        rejected = [s for s in inputs if s not in acc_set[name]]
        if len(rejected) > 3000:
            rejected = rejected[:3000]
        if rejected:
            t.row(name, len(rejected), time_failing_construction(make, rejected, repeat))

    # Sorting, == and <, str(): Version vs packaging, SemVer vs semver.
    groups = [
        ("Version", PEER_PACKAGING, common("Version", PEER_PACKAGING)),
        ("SemVer", PEER_SEMVER, common("SemVer", PEER_SEMVER)),
    ]
    t.section(f"sorted() of {sort_n} parsed values (shuffled, same order for both)")
    for a, b, both in groups:
        texts = cycled(both, sort_n, seed=1)
        va = [makers[a](s) for s in texts]
        vb = [makers[b](s) for s in texts]
        sa = per_op_ns("sorted(vals)", 1, repeat, {"vals": va}) / 1e6
        sb = per_op_ns("sorted(vals)", 1, repeat, {"vals": vb}) / 1e6
        t.row(f"{a} (ms per sort)", sort_n, sa, sb, f"{b} (ms)")
        # Our order must at least be a consistent total order on these.
        ordered = sorted(va)
        assert all(not (y < x) for x, y in zip(ordered, ordered[1:]))

    t.section("== and < on 20000 pairs (neighbours in a shuffled list)")
    for a, b, both in groups:
        texts = cycled(both, 20_001, seed=2)
        for op in ("==", "<"):
            stmt = f"for x, y in pairs: x {op} y"
            pa = list(zip([makers[a](s) for s in texts[:-1]], [makers[a](s) for s in texts[1:]]))
            pb = list(zip([makers[b](s) for s in texts[:-1]], [makers[b](s) for s in texts[1:]]))
            ta = per_op_ns(stmt, len(pa), repeat, {"pairs": pa})
            tb = per_op_ns(stmt, len(pb), repeat, {"pairs": pb})
            t.row(f"{a} {op}", len(pa), ta, tb, b)

    t.section("str() of parsed values")
    for a, b, both in groups:
        va = [makers[a](s) for s in both]
        vb = [makers[b](s) for s in both]
        ta = per_op_ns("for v in vals: str(v)", len(va), repeat, {"vals": va})
        tb = per_op_ns("for v in vals: str(v)", len(vb), repeat, {"vals": vb})
        t.row(f"str({a})", len(va), ta, tb, b)
    for name in ("DotSeparated", "Other"):
        va = [makers[name](s) for s in acc[name]]
        t.row(f"str({name})", len(va), per_op_ns("for v in vals: str(v)", len(va), repeat, {"vals": va}),
              floor, "int()")

    print(t.text())
    print()

    # Memory: bytes per live instance.
    print("memory per instance, bytes (tracemalloc sees Python's allocators only;")
    print("'+ C heap' adds glibc malloc bytes in use, where our strings and lists live)")
    print(f"  {'class':<30} {'inputs':>7} {'tracemalloc':>12} {'+ C heap':>10} {'ratio':>7}  vs")
    for a, b in [("Version", PEER_PACKAGING), ("DotSeparated", PEER_PACKAGING), ("SemVer", PEER_SEMVER),
                 ("Other", None)]:
        both = common(a, b) if b else acc[a]
        ma = memory_per_instance(makers[a], both)
        mb = memory_per_instance(makers[b], both) if b else None
        ratio = f"{ma[1] / mb[1]:7.2f}" if mb else " " * 7
        print(f"  {a:<30} {len(both):>7} {ma[0]:12.1f} {ma[1]:10.1f} {ratio}  {b or ''}")
        if mb:
            print(f"  {b:<30} {len(both):>7} {mb[0]:12.1f} {mb[1]:10.1f}")

if __name__ == "__main__":
    main()
