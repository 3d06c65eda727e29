#!/usr/bin/env bash
# Instruction counts of one construction per class under callgrind, from a
# -O2 -g build in build/callgrind. Prints Ir per construction and keeps the
# callgrind.out files there for callgrind_annotate.
#   scripts/callgrind.sh [N]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
n=${1:-1000}
py=$("${PYTHON:-python3}" -c "import sys; print(sys.executable)")  # not a shim: valgrind runs it directly
dir=build/callgrind
cmake -S . -B "$dir" -G Ninja -DVOREL_BUILD_MODULE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPython_EXECUTABLE="$py" >/dev/null
cmake --build "$dir" >/dev/null
run() {  # class text slot-function
  local out="$dir/callgrind.out.$1"
  PYTHONPATH="$dir" valgrind --tool=callgrind --callgrind-out-file="$out" \
    --toggle-collect="*$3*" "$py" benchmarks/callgrind_construct.py "$1" "$2" "$n" 2>/dev/null
  local ir
  ir=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  printf '%-14s %-26s %8d Ir per construction\n' "$1" "'$2'" $((ir / n))
}
run Version 1.2.3-rc.1+build.5 version_new
run Version 1.2 version_new
run SemVer 1.2.3-rc.1+build.5 semver_new
run DotSeparated 1.2.3.4 dot_separated_new
run Other abc other_new
