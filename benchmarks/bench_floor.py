"""The cost of the borrow protocol in a comparison: a < b and sorted() of
the parsed corpus with the module as installed ("locked") and with the
measurement build whose shared borrows update the flag by plain operations
("plain"), beside packaging-rs, taking turns within each repeat.

    python benchmarks/bench_floor.py [--quick] LOCKED_MODULE PLAIN_MODULE

scripts/bench-floor.sh builds both modules and runs this.
"""

import argparse
import importlib.machinery
import importlib.util
import os
import platform
import random
import sys
import timeit

import packaging_rs

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "data", "corpus", "real-versions.txt")


def load(path):
    """An extension module from its file; each build has its own classes."""
    loader = importlib.machinery.ExtensionFileLoader("vorel", path)
    spec = importlib.util.spec_from_file_location("vorel", path, loader=loader)
    mod = importlib.util.module_from_spec(spec)
    loader.exec_module(mod)
    return mod


def accepted_by_all(makers, lines):
    out = []
    for s in lines:
        try:
            for make in makers:
                make(s)
        except Exception:
            continue
        out.append(s)
    return out


def race(jobs, repeat):
    """Seconds per run of each job: the minimum over the repeats, the jobs
    taking turns within each repeat."""
    timers = {k: timeit.Timer(stmt, globals=env) for k, (stmt, env) in jobs.items()}
    best = dict.fromkeys(jobs, float("inf"))
    for _ in range(repeat):
        for k, t in timers.items():
            best[k] = min(best[k], t.timeit(number=1))
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quick", action="store_true", help="fewer repeats (smoke test)")
    ap.add_argument("locked")
    ap.add_argument("plain")
    opts = ap.parse_args()
    repeat = 3 if opts.quick else 25
    makers = {
        "locked": load(opts.locked).package.version.Version,
        "plain": load(opts.plain).package.version.Version,
        "packaging-rs": packaging_rs.Version,
    }
    with open(CORPUS, encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f]
    texts = accepted_by_all(makers.values(), lines)
    random.Random(1).shuffle(texts)
    n_pairs = 20_000

    less = {}
    sort = {}
    for name, make in makers.items():
        vals = [make(s) for s in texts]
        pairs = list(zip(vals, vals[1:]))[:n_pairs]
        less[name] = ("for x, y in pairs: x < y", {"pairs": pairs})
        sort[name] = ("sorted(vals)", {"vals": vals})
    got_less = race(less, repeat)
    got_sort = race(sort, repeat)

    print(f"python {platform.python_version()}, {platform.machine()}; {len(texts)} corpus lines all three accept")
    print(f"{'':<14} {'a < b (ns)':>12} {'sort (ms)':>12} {'sort / packaging-rs':>20}")
    for name in makers:
        lt = got_less[name] / n_pairs * 1e9
        ms = got_sort[name] * 1e3
        print(f"{name:<14} {lt:12.1f} {ms:12.2f} {got_sort[name] / got_sort['packaging-rs']:20.2f}")
    lt_share = 1 - got_less["plain"] / got_less["locked"]
    sort_share = 1 - got_sort["plain"] / got_sort["locked"]
    print(f"the locked operations: {lt_share:.0%} of a < b, {sort_share:.0%} of the sort")
    return 0


if __name__ == "__main__":
    sys.exit(main())
