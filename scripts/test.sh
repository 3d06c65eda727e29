#!/usr/bin/env bash
# The whole test suite on a fresh machine: system packages, C++ tests under
# CTest, then pytest against an installed module on Python 3.9 and python3.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)

# GoogleTest and friends from the system's packages, when missing.
. scripts/apt-need.sh
apt_need libgtest-dev cmake ninja-build

echo "== C++ tests"
cmake -S . -B build/cpp-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVOREL_BUILD_MODULE=OFF -DVOREL_BUILD_TESTS=ON >/dev/null
cmake --build build/cpp-tests -j "$jobs"
ctest --test-dir build/cpp-tests --output-on-failure -j "$jobs"

# Finds an interpreter by version: on PATH, else under pyenv.
find_python() {
  local want=$1 cand
  for cand in "python$want" "$HOME/.pyenv/versions/$want"*/bin/python"$want" \
              /root/.pyenv/versions/"$want"*/bin/python"$want" /usr/bin/python"$want"; do
    if command -v "$cand" >/dev/null 2>&1 && "$cand" -c 'import sys' >/dev/null 2>&1; then
      command -v "$cand"; return 0
    fi
  done
  return 1
}

default_python=$(command -v python3)
py39=$(find_python 3.9) || { echo "Python 3.9 not found" >&2; exit 1; }

for py in "$py39" "$default_python"; do
  ver=$("$py" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
  venv="build/venv-$ver"
  echo "== Python $ver ($py)"
  [ -x "$venv/bin/python" ] || "$py" -m venv "$venv"
  "$venv/bin/python" -m pip install -q --upgrade pip
  "$venv/bin/python" -m pip install -q pytest hypothesis
  "$venv/bin/python" -m pip install -q --force-reinstall --no-deps . 
  (cd tests && "../$venv/bin/python" -m pytest -q -p no:cacheprovider python)
done

# Sanitizer run of the C++ tests, then a bounded fuzzing run.
echo "== C++ tests under sanitizers"
bash scripts/sanitize.sh
echo "== fuzzing"
FUZZ_SECONDS=${FUZZ_SECONDS:-60} bash scripts/fuzz.sh
