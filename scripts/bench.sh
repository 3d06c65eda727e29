#!/usr/bin/env bash
# Times vorel against packaging, packaging-rs, pep440-rs and semver on the
# same inputs, and against the vorel of another commit ("today"), and prints
# one table. Builds and installs everything into its own venv under build/.
#   scripts/bench.sh [--quick] [--baseline REF|none]
# REF defaults to main; the module built from it is kept under
# build/bench-baseline/<commit>/ and loaded beside the one of the work tree.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
py=${PYTHON:-python3}
venv=build/bench-venv
baseline=main
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --baseline) baseline=${2:?--baseline needs a commit or none}; shift 2 ;;
    --baseline=*) baseline=${1#--baseline=}; shift ;;
    *) args+=("$1"); shift ;;
  esac
done

[ -x "$venv/bin/python" ] || "$py" -m venv "$venv"
"$venv/bin/python" -m pip install -q --upgrade pip
"$venv/bin/python" -m pip install -q packaging semver pep440-rs packaging-rs
"$venv/bin/python" -m pip install -q --force-reinstall --no-deps \
  --config-settings=cmake.define.VOREL_WERROR=ON .

if [ "$baseline" != none ]; then
  sha=$(git rev-parse --verify -q "$baseline^{commit}") || { echo "bench.sh: no commit '$baseline'" >&2; exit 1; }
  dir=build/bench-baseline/$sha
  so=$(ls "$dir"/lib/vorel*.so 2>/dev/null | head -1 || true)
  if [ -z "$so" ]; then
    echo "== building vorel at $baseline ($(git rev-parse --short "$sha")) into $dir"
    rm -rf "$dir"
    mkdir -p "$dir/src"
    git archive "$sha" | tar -x -C "$dir/src"
    "$venv/bin/python" -m pip install -q --no-deps --target "$dir/lib" "$dir/src"
    so=$(ls "$dir"/lib/vorel*.so | head -1)
  fi
  args+=(--baseline-module "$root/$so" --baseline-name "$baseline $(git rev-parse --short "$sha")")
fi

# Run from outside the tree so the installed module is the one imported; the
# venv's interpreter by its absolute path, as "../" would leave sys.prefix
# unnormalised (3.14's site warns of that).
cd build
exec "$root/$venv/bin/python" "$root/benchmarks/bench_peers.py" ${args[@]+"${args[@]}"}
