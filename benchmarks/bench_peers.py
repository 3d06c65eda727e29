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
from c_heap import c_heap_probe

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


def shown(path):
    """A path as the printed header gives it: relative to the checkout, so
    that the output kept in the tree names no machine; a file outside the
    checkout by its name only."""
    full = os.path.abspath(path)
    if os.path.commonpath([full, ROOT]) == ROOT:
        return os.path.relpath(full, ROOT)
    return os.path.basename(full) + ", outside the checkout"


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


EACH = "for s in inputs: make(s)"
EACH_FAILING = "for s in inputs:\n    try:\n        make(s)\n    except Exception:\n        pass\n"


def each(make, inputs, stmt=EACH):
    """A job: make() over every input."""
    return stmt, {"make": make, "inputs": inputs}, len(inputs)


class Timer:
    def __init__(self, repeat):
        self.repeat = repeat

    def race(self, jobs):
        """ns per operation of each job (stmt, globals, operations per run):
        the minimum over the repeats, the jobs taking turns within each
        repeat so that a burst of load on the machine meets all of them."""
        timers = {k: (timeit.Timer(stmt, globals=env), n) for k, (stmt, env, n) in jobs.items()}
        best = {k: float("inf") for k in jobs}
        for _ in range(self.repeat):
            for k, (timer, n) in timers.items():
                best[k] = min(best[k], timer.timeit(number=1) / n * 1e9)
        return best

    def pair(self, a, b):
        got = self.race({0: a, 1: b})
        return got[0], got[1]


# ---------------------------------------------------------------- memory ---


MALLINFO = c_heap_probe()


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
    # A sort, 2,000 failed parses or 20,000 reads of a property is a short
    # run: more repeats, so that the minimum is one no burst of load reached.
    short_timer = Timer(3 if opts.quick else 25)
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

    print(f"python {platform.python_version()} ({shown(sys.executable)})")
    print(f"vorel {shown(vorel.__file__)}")
    if today:
        print(f"today = {opts.baseline_name}: {shown(opts.baseline_module)}")
    print(
        f"packaging {packaging.__version__}, semver {semver.__version__}, "
        f"packaging-rs {_dist_version('packaging_rs')}, pep440-rs {_dist_version('pep440_rs')}"
    )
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
    for k in KINDS:
        cells = {}
        for ref in (("today",) if today else ()) + tuple(PEERS):
            other = today[k] if ref == "today" else PEERS[ref]
            both = common(k, "today." + k if ref == "today" else ref)
            if len(both) >= 100:
                a, b = timer.pair(each(ours[k], both), each(other, both))
                cells[ref] = a / b
        t.row(k, len(acc[k]), timer.race({0: each(ours[k], acc[k])})[0], cells)
    got = timer.race({peer: each(make, acc[peer]) for peer, make in PEERS.items()})
    for peer in PEERS:
        t.row(peer, len(acc[peer]), got[peer])

    # --- parse '1.2.3' -----------------------------------------------------
    t.section(f"parse '1.2.3' (ns), {loops} in a loop; floor: int('123') in the same loop")
    same = ["1.2.3"] * loops
    jobs = {"floor": each(int, ["123"] * loops)}
    for k in ("Version", "SemVer", "DotSeparated"):
        jobs[k] = each(ours[k], same)
        if today:
            jobs["today." + k] = each(today[k], same)
    for peer, make in PEERS.items():
        jobs[peer] = each(make, same)
    got = timer.race(jobs)
    t.row("int('123')", loops, got["floor"])
    for k in ("Version", "SemVer", "DotSeparated"):
        refs = {r: got[r] for r in ("floor", *PEERS)}
        if today:
            refs["today"] = got["today." + k]
        t.row(k, loops, got[k], ratio_cells(got[k], refs))
    for peer in PEERS:
        t.row(peer, loops, got[peer], ratio_cells(got[peer], {"floor": got["floor"]}))

    # --- sort --------------------------------------------------------------
    t.section("sorted() of the parsed corpus values, shuffled (ms per sort); the pair's common inputs")
    rng = random.Random(1)

    def sort_job(make, texts):
        return "sorted(vals)", {"vals": [make(s) for s in texts]}, 1e6  # ms per sort

    def shuffled(texts):
        out = list(texts)
        rng.shuffle(out)
        return out

    for k, peers in (("Version", ("packaging", "packaging-rs", "pep440-rs")), ("SemVer", ("semver",))):
        cells = {}
        for ref in (("today",) if today else ()) + peers:
            other = today[k] if ref == "today" else PEERS[ref]
            both = shuffled(common(k, "today." + k if ref == "today" else ref))
            a, b = short_timer.pair(sort_job(ours[k], both), sort_job(other, both))
            cells[ref] = a / b
        texts = shuffled(acc[k])
        t.row(k, len(texts), short_timer.race({0: sort_job(ours[k], texts)})[0], cells)
    for peer in PEERS:
        texts = shuffled(acc[peer])
        t.row(peer, len(texts), short_timer.race({0: sort_job(PEERS[peer], texts)})[0])

    # --- < and == ----------------------------------------------------------
    n_pairs = 20_000
    t.section(f"a < b and a == b (ns), {n_pairs} neighbour pairs of shuffled values; Decimal for reference")

    def pairs_job(make, texts, op):
        vals = [make(s) for s in texts]
        pairs = list(zip(vals, vals[1:]))
        return f"for x, y in pairs: x {op} y", {"pairs": pairs}, len(pairs)

    def cycled(texts, n):
        return shuffled([texts[i % len(texts)] for i in range(n)])

    decimals = [f"{rng.randrange(10**6) / 1000:.3f}" for _ in range(n_pairs + 1)]
    for op in ("<", "=="):
        jobs = {"Decimal": pairs_job(Decimal, decimals, op)}
        rows = []
        for k, peers in (("Version", ("packaging", "packaging-rs", "pep440-rs")), ("SemVer", ("semver",))):
            jobs[k] = pairs_job(ours[k], cycled(acc[k], n_pairs + 1), op)
            for ref in (("today",) if today else ()) + peers:
                other = today[k] if ref == "today" else PEERS[ref]
                texts = cycled(common(k, "today." + k if ref == "today" else ref), n_pairs + 1)
                jobs[(k, ref, "ours")] = pairs_job(ours[k], texts, op)
                jobs[(k, ref, "ref")] = pairs_job(other, texts, op)
                rows.append((k, ref))
        for peer in PEERS:
            jobs[peer] = pairs_job(PEERS[peer], cycled(acc[peer], n_pairs + 1), op)
        got = timer.race(jobs)
        for k in ("Version", "SemVer"):
            cells = {ref: got[(k, ref, "ours")] / got[(k, ref, "ref")] for kk, ref in rows if kk == k}
            cells["Decimal"] = got[k] / got["Decimal"]
            t.row(f"{k} {op}", n_pairs, got[k], cells)
        for peer in PEERS:
            t.row(f"{peer} {op}", n_pairs, got[peer])
        t.row(f"Decimal {op}", n_pairs, got["Decimal"])

    # --- failed parse ------------------------------------------------------
    n_fail = loops // 10
    t.section(f"failed parse of '1.2.3 beta' (ns), {n_fail} in a loop; ours render the full report")
    bad = ["1.2.3 beta"] * n_fail
    jobs = {peer: each(make, bad, EACH_FAILING) for peer, make in PEERS.items()}
    for k in KINDS:
        jobs[k] = each(ours[k], bad, EACH_FAILING)
        if today:
            jobs["today." + k] = each(today[k], bad, EACH_FAILING)
    got = short_timer.race(jobs)
    for k in KINDS:
        refs = {peer: got[peer] for peer in PEERS}
        if today:
            refs["today"] = got["today." + k]
        t.row(k, n_fail, got[k], ratio_cells(got[k], refs))
    for peer in PEERS:
        t.row(peer, n_fail, got[peer])

    # --- the rest of vorel, against today ----------------------------------
    t.section(f"str(), repr(), keywords, properties and copies (ns), against today; {loops} in a loop")
    rc, meta, parts = ["rc", "1"], ["b", "5"], ["2024", "01"]

    def env_for(mod):
        return {
            "rc": rc,
            "meta": meta,
            "parts": parts,
            "r": range(loops),
            "v": mod["Version"]("1.2.3-rc.1+b.5"),
            "s": mod["SemVer"]("1.2.3-rc.1+b.5"),
            "d": mod["DotSeparated"]("2024.01.15"),
            "o": mod["Other"]("abc_1"),
            **mod,
        }

    cases = [
        ("str(Version)", "str(v)"),
        ("repr(Version)", "repr(v)"),
        ("str(SemVer)", "str(s)"),
        ("repr(SemVer)", "repr(s)"),
        ("str(DotSeparated)", "str(d)"),
        ("repr(DotSeparated)", "repr(d)"),
        ("str(Other)", "str(o)"),
        ("repr(Other)", "repr(o)"),
        ("SemVer(major=, minor=, patch=, rc=, meta=)", "SemVer(major=1, minor=2, patch=3, rc=rc, meta=meta)"),
        ("DotSeparated(parts=)", "DotSeparated(parts=parts)"),
        ("Other(value=)", "Other(value='abc_1')"),
        ("SemVer.major read", "s.major"),
        ("SemVer.rc read", "s.rc"),
        ("DotSeparated.parts read", "d.parts"),
        ("Other.value read", "o.value"),
        ("SemVer.patch write", "s.patch = 4"),
        ("SemVer.rc write", "s.rc = rc"),
        ("DotSeparated.parts write", "d.parts = parts"),
        ("Other.value write", "o.value = 'xyz'"),
        ("copy: Version(v)", "Version(v)"),
        ("copy: SemVer(s)", "SemVer(s)"),
        ("copy: DotSeparated(d)", "DotSeparated(d)"),
        ("copy: Other(o)", "Other(o)"),
    ]
    for what, expr in cases:
        stmt = f"for _ in r: {expr}"
        jobs = {"ours": (stmt, env_for(ours), loops)}
        if today:
            try:
                exec(expr, env_for(today))
                jobs["today"] = (stmt, env_for(today), loops)
            except Exception:  # an older build without this form
                pass
        got = short_timer.race(jobs)
        t.row(what, loops, got["ours"], ratio_cells(got["ours"], {r: got[r] for r in got if r != "ours"}))
    # str() of the corpus values, against the peers' str() on the same inputs.
    for k, peer in (
        ("Version", "packaging"),
        ("Version", "packaging-rs"),
        ("Version", "pep440-rs"),
        ("SemVer", "semver"),
    ):
        both = common(k, peer)
        a, b = timer.pair(
            ("for x in vals: str(x)", {"vals": [ours[k](s) for s in both]}, len(both)),
            ("for x in vals: str(x)", {"vals": [PEERS[peer](s) for s in both]}, len(both)),
        )
        t.row(f"str({k}), corpus values, vs {peer}", len(both), a, {peer: a / b})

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
