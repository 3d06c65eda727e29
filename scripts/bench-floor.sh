#!/usr/bin/env bash
# What the locked atomic operations of the shared borrows cost a comparison:
# the module built as a user's install builds it and once more with
# VOREL_MEASURE_BORROW_FLOOR (plain updates of the borrow flag, a
# measurement build only), timed side by side with packaging-rs on a < b and
# on sorting the parsed corpus.
#   scripts/bench-floor.sh [--quick]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
py=${PYTHON:-python3}
venv=build/bench-venv

. scripts/apt-need.sh
. scripts/build-tools.sh
apt_need g++
build_tools

[ -x "$venv/bin/python" ] || "$py" -m venv "$venv"
"$venv/bin/python" -m pip install -q packaging-rs
for kind in locked plain; do
  measure=OFF
  [ "$kind" = plain ] && measure=ON
  cmake -S . -B "build/floor-$kind" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOREL_BUILD_MODULE=ON \
    -DPython_EXECUTABLE="$root/$venv/bin/python" -DVOREL_WERROR=ON \
    -DVOREL_MEASURE_BORROW_FLOOR=$measure >/dev/null 2>&1
  cmake --build "build/floor-$kind" >/dev/null
done
exec "$venv/bin/python" benchmarks/bench_floor.py "$@" \
  "$(ls build/floor-locked/vorel*.so)" "$(ls build/floor-plain/vorel*.so)"
