"""Side-by-side timings of vorel against version libraries that do a similar
job (packaging, semver, and the Rust-built packaging-rs and pep440-rs) and
against the vorel of another commit ("today"), on the same inputs, in one run.

    python benchmarks/bench_peers.py [--quick] [--baseline-module PATH --baseline-name NAME]

scripts/bench.sh installs the peers, builds both modules and runs this.

Every time is the minimum over several timeit repeats. A ratio is vorel's
time (or bytes) over the reference's, measured in the same run on the same
inputs, so below 1 means vorel is faster (or smaller). Where a library
rejects some inputs, each pair is timed on the inputs both accept.
"""
import argparse
import ctypes
import ctypes.util
import gc
import importlib.machinery
import importlib.util
import os
import platform
import random
import sys
import timeit
import tracemalloc
from decimal import Decimal

import packaging
import packaging.version
import packaging_rs
import pep440_rs
import semver

import vorel

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "data", "corpus", "real-versions.txt")

PEERS = {
    "packaging": packaging.version.Version,
    "packaging-rs": packaging_rs.Version,
    "pep440-rs": pep440_rs.Version,
    "semver": semver.Version.parse,
}
KINDS = ("Version", "SemVer", "DotSeparated", "Other")
# Ratio columns, in this order.
REFS = ("floor", "today", "packaging", "packaging-rs", "pep440-rs", "semver", "Decimal")


def load_baseline(path):
    """The vorel built from another commit, beside the one imported above.
    Loading an extension module registers it in sys.modules; the work
    tree's module keeps the name."""
    loader = importlib.machinery.ExtensionFileLoader("vorel", path)
    spec = importlib.util.spec_from_file_location("vorel", path, loader=loader)
    mod = importlib.util.module_from_spec(spec)
    loader.exec_module(mod)
    sys.modules["vorel"] = vorel
    if mod.package.version.Version is vorel.package.version.Version:
        raise SystemExit(f"{path} is the module under test, not another build")
    return mod


def load_corpus():
    with open(CORPUS, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f]


def accepted(make, inputs):
    out = []
    for s in inputs:
        try:
            make(s)
        except Exception:
            continue
        out.append(s)
    return out


class Timer:
    def __init__(self, repeat):
        self.repeat = repeat

    def per_op(self, stmt, n_ops, env, number=1):
        """Minimum over the repeats of one run of stmt, in ns per operation."""
        t = timeit.Timer(stmt, globals=env)
        return min(t.repeat(repeat=self.repeat, number=number)) / (n_ops * number) * 1e9

    def each(self, make, inputs):
        return self.per_op("for s in inputs: make(s)", len(inputs), {"make": make, "inputs": inputs})

    def each_failing(self, make, inputs):
        stmt = "for s in inputs:\n    try:\n        make(s)\n    except Exception:\n        pass\n"
        return self.per_op(stmt, len(inputs), {"make": make, "inputs": inputs})


# ---------------------------------------------------------------- memory ---

class _MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks",
        "uordblks", "fordblks", "keepcost")]


def _mallinfo():
    """Bytes in use in the C heap (glibc), or None elsewhere. vorel's strings
    and lists, and the Rust peers' values, live there, out of tracemalloc's
    sight."""
    name = ctypes.util.find_library("c")
    if not name:
        return None
    fn = getattr(ctypes.CDLL(name), "mallinfo2", None)
    if fn is None:
        return None
    fn.restype = _MallInfo2

    def in_use():
        m = fn()
        return m.uordblks + m.hblkhd
    return in_use


MALLINFO = _mallinfo()


def bytes_per_value(make, inputs):
    """tracemalloc bytes plus C heap bytes per live value, in two passes:
    tracemalloc keeps its own records in the C heap, so the C heap is
    measured with tracing off. Python blocks above 512 bytes would count
    twice; single values are far smaller."""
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
    heap = 0.0
    if MALLINFO:
        gc.collect()
        c0 = MALLINFO()
        for i, s in enumerate(inputs):
            holder[i] = make(s)
        heap = max((MALLINFO() - c0) / n, 0.0)
    del holder
    return traced + heap


# ----------------------------------------------------------------- table ---

class Table:
    """Rows of one figure each, with the ratios of that figure over the
    references named in REFS."""

    def __init__(self):
        self.rows = []

    def section(self, title):
        self.rows.append(("section", title))

    def row(self, what, n, value, ratios=None):
        self.rows.append(("row", what, n, value, ratios or {}))

    def text(self):
        w = 46
        head = f"  {'operation':<{w}} {'inputs':>7} {'value':>10}" + "".join(f" {r:>12}" for r in REFS)
        lines = [head, "-" * len(head)]
        for r in self.rows:
            if r[0] == "section":
                lines.append(f"[{r[1]}]")
                continue
            _, what, n, value, ratios = r
            cells = "".join(f" {ratios[k]:12.2f}" if k in ratios else " " * 13 for k in REFS)
            lines.append(f"  {what:<{w}} {n:>7} {value:10.1f}{cells}")
        return "\n".join(lines)


def ratio_cells(ours, refs):
    return {k: ours / v for k, v in refs.items() if v}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quick", action="store_true", help="fewer repeats and loops (smoke test)")
    ap.add_argument("--baseline-module", help="path of a vorel extension module built from another commit")
    ap.add_argument("--baseline-name", default="today", help="what to call it in the header")
    opts = ap.parse_args()
    timer = Timer(3 if opts.quick else 9)
    loops = 2_000 if opts.quick else 20_000

    V = vorel.package.version
    ours = {k: getattr(V, k) for k in KINDS}
    today = {}
    if opts.baseline_module:
        T = load_baseline(opts.baseline_module).package.version
        today = {k: getattr(T, k) for k in KINDS}

    inputs = load_corpus()
    acc = {}
    for k in KINDS:
        acc[k] = accepted(ours[k], inputs)
        if today:
            acc["today." + k] = accepted(today[k], inputs)
    for name, make in PEERS.items():
        acc[name] = accepted(make, inputs)
    acc_set = {name: set(v) for name, v in acc.items()}

    def common(*names):
        keep = set.intersection(*(acc_set[n] for n in names))
        return [s for s in inputs if s in keep]

    print(f"python {platform.python_version()} ({sys.executable})")
    print(f"vorel {vorel.__file__}")
    if today:
        print(f"today = {opts.baseline_name}: {opts.baseline_module}")
    print(f"packaging {packaging.__version__}, semver {semver.__version__}, "
          f"packaging-rs {_dist_version('packaging_rs')}, pep440-rs {_dist_version('pep440_rs')}")
    print(f"corpus: {len(inputs)} lines; accepted by:")
    for name in list(KINDS) + list(PEERS):
        extra = ""
        if name in KINDS and today and acc_set["today." + name] != acc_set[name]:
            extra = f" (today: {len(acc['today.' + name])})"
        print(f"  {name:<14} {len(acc[name]):>6}{extra}")
    print()

    t = Table()

    # --- parse, real versions ----------------------------------------------
    t.section("parse per string, real-version corpus (ns); ratios on the inputs both accept")
    for k in ("Version", "SemVer", "DotSeparated", "Other"):
        refs = {}
        if today:
            both = common(k, "today." + k)
            refs["today"] = (timer.each(ours[k], both), timer.each(today[k], both))
        for peer in PEERS:
            both = common(k, peer)
            if len(both) >= 100:
                refs[peer] = (timer.each(ours[k], both), timer.each(PEERS[peer], both))
        t.row(k, len(acc[k]), timer.each(ours[k], acc[k]), {r: a / b for r, (a, b) in refs.items()})
    for peer, make in PEERS.items():
        t.row(peer, len(acc[peer]), timer.each(make, acc[peer]))

    # --- parse '1.2.3' -----------------------------------------------------
    t.section(f"parse '1.2.3' (ns), {loops} in a loop; floor: int('123') in the same loop")
    same = ["1.2.3"] * loops
    floor = timer.each(int, ["123"] * loops)
    t.row("int('123')", loops, floor)
    peer_ns = {peer: timer.each(make, same) for peer, make in PEERS.items()}
    for k in ("Version", "SemVer", "DotSeparated"):
        ns = timer.each(ours[k], same)
        refs = {"floor": floor, **peer_ns}
        if today:
            refs["today"] = timer.each(today[k], same)
        t.row(k, loops, ns, ratio_cells(ns, refs))
    for peer, ns in peer_ns.items():
        t.row(peer, loops, ns, ratio_cells(ns, {"floor": floor}))

    # --- sort --------------------------------------------------------------
    t.section("sorted() of the parsed corpus values, shuffled (ms per sort); the pair's common inputs")
    rng = random.Random(1)

    def sort_ms(make, texts):
        vals = [make(s) for s in texts]
        return timer.per_op("sorted(vals)", 1, {"vals": vals}) / 1e6

    for k, peers in (("Version", ("packaging", "packaging-rs", "pep440-rs")), ("SemVer", ("semver",))):
        refs = {}
        for ref in (("today",) if today else ()) + peers:
            other = today[k] if ref == "today" else PEERS[ref]
            both = common(k, "today." + k if ref == "today" else ref)
            rng.shuffle(both)
            refs[ref] = (sort_ms(ours[k], both), sort_ms(other, both))
        shuffled = list(acc[k])
        rng.shuffle(shuffled)
        t.row(f"{k}", len(shuffled), sort_ms(ours[k], shuffled), {r: a / b for r, (a, b) in refs.items()})
    for peer in ("packaging", "packaging-rs", "pep440-rs", "semver"):
        shuffled = list(acc[peer])
        rng.shuffle(shuffled)
        t.row(peer, len(shuffled), sort_ms(PEERS[peer], shuffled))

    # --- < and == ----------------------------------------------------------
    n_pairs = 20_000
    t.section(f"a < b and a == b (ns), {n_pairs} neighbour pairs of shuffled values; Decimal for reference")

    def pair_ns(make, texts, op):
        vals = [make(s) for s in texts]
        pairs = list(zip(vals, vals[1:]))
        return timer.per_op(f"for x, y in pairs: x {op} y", len(pairs), {"pairs": pairs})

    def cycled(texts, n):
        out = [texts[i % len(texts)] for i in range(n)]
        rng.shuffle(out)
        return out

    decimals = [f"{rng.randrange(10**6) / 1000:.3f}" for _ in range(n_pairs + 1)]
    for op in ("<", "=="):
        dec = pair_ns(Decimal, decimals, op)
        for k, peers in (("Version", ("packaging", "packaging-rs", "pep440-rs")), ("SemVer", ("semver",))):
            cells = {}
            for ref in (("today",) if today else ()) + peers:
                other = today[k] if ref == "today" else PEERS[ref]
                texts = cycled(common(k, "today." + k if ref == "today" else ref), n_pairs + 1)
                cells[ref] = pair_ns(ours[k], texts, op) / pair_ns(other, texts, op)
            ns = pair_ns(ours[k], cycled(acc[k], n_pairs + 1), op)
            cells["Decimal"] = ns / dec
            t.row(f"{k} {op}", n_pairs, ns, cells)
        for peer in PEERS:
            t.row(f"{peer} {op}", n_pairs, pair_ns(PEERS[peer], cycled(acc[peer], n_pairs + 1), op))
        t.row(f"Decimal {op}", n_pairs, dec)

    # --- failed parse ------------------------------------------------------
    n_fail = loops // 10
    t.section(f"failed parse of '1.2.3 beta' (ns), {n_fail} in a loop; ours render the full report")
    bad = ["1.2.3 beta"] * n_fail
    peer_fail = {peer: timer.each_failing(make, bad) for peer, make in PEERS.items()}
    for k in KINDS:
        ns = timer.each_failing(ours[k], bad)
        refs = dict(peer_fail)
        if today:
            refs["today"] = timer.each_failing(today[k], bad)
        t.row(k, n_fail, ns, ratio_cells(ns, refs))
    for peer, ns in peer_fail.items():
        t.row(peer, n_fail, ns)

    # --- the rest of vorel, against today ----------------------------------
    t.section(f"str(), repr(), keywords, properties and copies (ns), against today; {loops} in a loop")

    rc, meta, parts = ["rc", "1"], ["b", "5"], ["2024", "01"]

    def env_for(mod):
        return {
            "mod": mod, "rc": rc, "meta": meta, "parts": parts, "r": range(loops),
            "v": mod["Version"]("1.2.3-rc.1+b.5"), "s": mod["SemVer"]("1.2.3-rc.1+b.5"),
            "d": mod["DotSeparated"]("2024.01.15"), "o": mod["Other"]("abc_1"),
            "SemVer": mod["SemVer"], "DotSeparated": mod["DotSeparated"], "Other": mod["Other"],
            "Version": mod["Version"],
        }

    cases = [
        ("str(Version)", "str(v)"), ("repr(Version)", "repr(v)"),
        ("str(SemVer)", "str(s)"), ("repr(SemVer)", "repr(s)"),
        ("str(DotSeparated)", "str(d)"), ("repr(DotSeparated)", "repr(d)"),
        ("str(Other)", "str(o)"), ("repr(Other)", "repr(o)"),
        ("SemVer(major=, minor=, patch=, rc=, meta=)", "SemVer(major=1, minor=2, patch=3, rc=rc, meta=meta)"),
        ("DotSeparated(parts=)", "DotSeparated(parts=parts)"),
        ("Other(value=)", "Other(value='abc_1')"),
        ("SemVer.major read", "s.major"), ("SemVer.rc read", "s.rc"),
        ("DotSeparated.parts read", "d.parts"), ("Other.value read", "o.value"),
        ("SemVer.patch write", "s.patch = 4"), ("SemVer.rc write", "s.rc = rc"),
        ("DotSeparated.parts write", "d.parts = parts"), ("Other.value write", "o.value = 'xyz'"),
        ("copy: Version(v)", "Version(v)"), ("copy: SemVer(s)", "SemVer(s)"),
        ("copy: DotSeparated(d)", "DotSeparated(d)"), ("copy: Other(o)", "Other(o)"),
    ]
    for what, expr in cases:
        stmt = f"for _ in r: {expr}"
        ns = timer.per_op(stmt, loops, env_for(ours))
        refs = {}
        if today:
            try:
                refs["today"] = timer.per_op(stmt, loops, env_for(today))
            except Exception:  # an older build without this form
                pass
        t.row(what, loops, ns, ratio_cells(ns, refs))
    # str() over the corpus values, against the peers' str() on the same inputs.
    for peer in ("packaging", "packaging-rs", "pep440-rs"):
        both = common("Version", peer)
        a = [ours["Version"](s) for s in both]
        b = [PEERS[peer](s) for s in both]
        ta = timer.per_op("for x in vals: str(x)", len(a), {"vals": a})
        tb = timer.per_op("for x in vals: str(x)", len(b), {"vals": b})
        t.row(f"str(Version), corpus values, vs {peer}", len(a), ta, {peer: ta / tb})
    both = common("SemVer", "semver")
    a = [ours["SemVer"](s) for s in both]
    b = [PEERS["semver"](s) for s in both]
    ta = timer.per_op("for x in vals: str(x)", len(a), {"vals": a})
    t.row("str(SemVer), corpus values, vs semver", len(a), ta,
          {"semver": ta / timer.per_op("for x in vals: str(x)", len(b), {"vals": b})})

    print(t.text())
    print()

    # --- memory ------------------------------------------------------------
    n_mem = 2_000 if opts.quick else 20_000
    shapes = {
        "1.x.y": [f"1.{i // 100}.{i % 100}" for i in range(n_mem)],
        "1.x.y-rc.N+build.M": [f"1.{i // 100}.{i % 100}-rc.{i % 7}+build.{i % 13}" for i in range(n_mem)],
    }
    m = Table()
    for shape, texts in shapes.items():
        m.section(f"resident bytes per value, {shape} ({len(texts)} distinct; Python heap + C heap)")
        peer_b = {}
        for peer, make in PEERS.items():
            if len(accepted(make, texts)) == len(texts):
                peer_b[peer] = bytes_per_value(make, texts)
        for k in ("Version", "SemVer", "DotSeparated"):
            if len(accepted(ours[k], texts)) != len(texts):
                continue
            b = bytes_per_value(ours[k], texts)
            refs = dict(peer_b)
            if today:
                refs["today"] = bytes_per_value(today[k], texts)
            m.row(k, len(texts), b, ratio_cells(b, refs))
        for peer, b in peer_b.items():
            m.row(peer, len(texts), b)
    print(m.text())


def _dist_version(name):
    try:
        from importlib.metadata import version
        return version(name)
    except Exception:
        return "?"


if __name__ == "__main__":
    main()
