#!/usr/bin/env bash
# Instruction counts under callgrind, from a -O2 -g build in build/callgrind:
# one construction per class, its total and where it goes (inclusive counts;
# the parts overlap where one calls the other), then whole statements
# (constructions, comparisons, text forms, properties, a sort) as the
# interpreter runs them. The callgrind.out files stay there for
# callgrind_annotate.
#   scripts/callgrind.sh [N] [slots|statements]   (default: both)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
n=${1:-1000}
only=${2:-}
# The interpreter itself, not a shim script: valgrind runs it directly.
py=$("${PYTHON:-python3}" -c "import sys; print(sys.executable)")
dir=build/callgrind
. scripts/apt-need.sh
. scripts/build-tools.sh
apt_need valgrind g++
build_tools
cmake -S . -B "$dir" -G Ninja -DVOREL_BUILD_MODULE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPython_EXECUTABLE="$py" -DVOREL_WERROR=ON >/dev/null
cmake --build "$dir" >/dev/null

breakdown() {  # callgrind.out n
  callgrind_annotate --inclusive=yes --threshold=100 "$1" 2>/dev/null | "$py" -c '
import re, sys
n = int(sys.argv[1])
parts = [
    ("total", r"::\w+_(new|vectorcall)\("),
    ("parse", r"::(SemVer|DotSeparated|Other|Version)::parse\("),
    ("  malloc/free in all", r"^(malloc|free|_int_malloc|_int_free)$"),
    ("instance alloc", r"new_instance<"),
    ("  PyType_GenericAlloc", r"PyType_GenericAlloc$"),
    ("utf-8 of the str", r"extract_utf8(_slow)?\(|PyUnicode_AsUTF8AndSize$"),
]
best = {}
for line in sys.stdin:
    m = re.match(r"\s*([\d,]+) \(.*?\)\s+([^\s:]*):(.*?)( \[.*\])?$", line)
    if not m:
        continue
    count = int(m.group(1).replace(",", ""))
    fn = m.group(3)
    for label, pat in parts:
        if re.search(pat, fn):
            key = (label, fn.split("[")[0].strip())
            best[key] = max(best.get(key, 0), count)
sums = {}
for (label, fn), c in best.items():
    sums.setdefault(label, {})[fn] = c
out = []
for label, _ in parts:
    fns = sums.get(label, {})
    if not fns:
        continue
    if label.strip() == "malloc/free in all":
        total = sum(fns.values())
    else:
        total = max(fns.values())
    out.append(f"{label.strip()} {total // n}")
print("    " + ", ".join(out))
' "$2"
}

run() {  # class text slot-function
  local out="$dir/callgrind.out.$1.$(echo "$2" | tr -c 'A-Za-z0-9' _)"
  PYTHONPATH="$dir" valgrind --tool=callgrind --callgrind-out-file="$out" \
    --toggle-collect="*$3*" "$py" benchmarks/callgrind_construct.py "$1" "$2" "$n" 2>/dev/null
  local ir
  ir=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  printf '%-14s %-22s %6d Ir per construction\n' "$1" "'$2'" $((ir / n))
  breakdown "$out" "$n"
}
if [ "$only" != statements ]; then
run Version 1.2.3-rc.1+build.5 version_vectorcall
run Version 1.2 version_vectorcall
run Version abc_1 version_vectorcall
run SemVer 1.2.3-rc.1+build.5 semver_new
run SemVer 1.2.3 semver_new
run DotSeparated 1.2.3.4 dot_separated_new
run Other abc other_new
run SemVer @kw semver_new
run DotSeparated @kw dot_separated_new
run Other @kw other_new
run Version @copy version_vectorcall
run SemVer @copy semver_new
fi
[ "$only" != slots ] || exit 0

# Whole statements as the interpreter runs them, call and result included:
# the loop of each runs in eval(), which is collected; what else calls eval
# (a few imports) costs the same in runs of n and 2n loops, so their
# difference is n loops, less the difference for an empty loop ("pass").
stmt_ir() {  # statement n
  local out="$dir/callgrind.out.stmt"
  PYTHONHASHSEED=0 PYTHONPATH="$dir" valgrind --tool=callgrind --callgrind-out-file="$out" \
    --toggle-collect=builtin_eval "$py" benchmarks/callgrind_construct.py --stmt "$1" "$2" 2>/dev/null
  callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}'
}
loops_ir() {  # statement n: instructions of n loops
  echo $(($(stmt_ir "$1" $((2 * $2))) - $(stmt_ir "$1" "$2")))
}
stmt() {  # statement [n]
  local k=${2:-$n} ir
  ir=$(loops_ir "$1" "$k")
  printf '%-28s %9d Ir per statement\n' "$1" $(((ir - loop_ir * k / n) / k))
}
echo
echo "whole statements, less the loop:"
loop_ir=$(loops_ir pass "$n")
stmt "int('123')"
stmt "V.Version('1.2.3')"
stmt "V.SemVer('1.2.3')"
stmt "V.DotSeparated('2024.01')"
stmt "V.Other('abc')"
stmt "V.SemVer(**kw)"
stmt "V.Version(a)"
stmt "V.SemVer(s)"
stmt "a < b"
stmt "a == b"
stmt "s < s"
stmt "str(a)"
stmt "repr(a)"
stmt "str(s)"
stmt "s.major"
stmt "s.major = 5"
stmt "d.parts"
stmt "sorted(vals)" 2
