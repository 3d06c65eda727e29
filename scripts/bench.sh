#!/usr/bin/env bash
# Times vorel against packaging and semver on the same inputs and prints one
# table. Builds and installs the module into its own venv under build/.
#   scripts/bench.sh [--quick]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
py=${PYTHON:-python3}
venv=build/bench-venv
[ -x "$venv/bin/python" ] || "$py" -m venv "$venv"
"$venv/bin/python" -m pip install -q --upgrade pip
"$venv/bin/python" -m pip install -q packaging semver
"$venv/bin/python" -m pip install -q --force-reinstall --no-deps \
  --config-settings=cmake.define.VOREL_WERROR=ON .
# Run from outside the tree so the installed module is the one imported.
cd build
exec "../$venv/bin/python" "$root/benchmarks/bench_peers.py" "$@"
