#!/usr/bin/env bash
# The tree's formatting: clang-format 16 over the C++ (.clang-format), ruff
# over the Python (pyproject.toml, [tool.ruff]: layout, import order, lint).
# Both are pinned, since another version lays the same code out differently.
#
#   bash scripts/format.sh          rewrites the files in place
#   bash scripts/format.sh --check  changes nothing; lists each file that
#                                   drifts (and each lint finding) and fails
#
# clang-format-16 comes from Debian's packages (as the other scripts install
# theirs); ruff from pip into a venv of its own, build/format-tools.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
export PIP_DISABLE_PIP_VERSION_CHECK=1

CLANG_FORMAT_MAJOR=16
RUFF_VERSION=0.17.7

check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: bash scripts/format.sh [--check]" >&2; exit 2 ;;
esac

. scripts/apt-need.sh

py=${PYTHON:-python3}
pkgs=("clang-format-$CLANG_FORMAT_MAJOR")
if ! "$py" -c 'import ensurepip, venv' >/dev/null 2>&1; then
  pkgs+=(python3-venv)
fi
apt_need "${pkgs[@]}"

# clang-format-16, or a clang-format that is version 16.
clang_format=
for c in "clang-format-$CLANG_FORMAT_MAJOR" clang-format; do
  command -v "$c" >/dev/null 2>&1 || continue
  v=$("$c" --version | sed -n 's/.*clang-format version \([0-9]*\)\..*/\1/p')
  if [ "$v" = "$CLANG_FORMAT_MAJOR" ]; then
    clang_format=$c
    break
  fi
done
if [ -z "$clang_format" ]; then
  echo "clang-format $CLANG_FORMAT_MAJOR not found (clang-format-$CLANG_FORMAT_MAJOR on PATH)" >&2
  exit 1
fi

tools=$root/build/format-tools
ruff=$tools/bin/ruff
if [ "$("$ruff" --version 2>/dev/null)" != "ruff $RUFF_VERSION" ]; then
  echo "== ruff $RUFF_VERSION with pip into $tools"
  rm -rf "$tools"
  "$py" -m venv "$tools"
  "$tools/bin/python" -m pip install -q "ruff==$RUFF_VERSION"
fi

# The project's C++. Left as they are: src/unicode/tables.inc (generated; a
# test compares it with its generator's output) and src/api_records.cpp,
# whose records are laid out by hand, one to a line.
mapfile -t cxx < <(find src tests fuzz benchmarks -type f \( -name '*.cpp' -o -name '*.hpp' \) \
  ! -path src/api_records.cpp | LC_ALL=C sort)

if [ "$check" -eq 0 ]; then
  echo "== $clang_format over ${#cxx[@]} C++ files"
  "$clang_format" -i --style=file "${cxx[@]}"
  echo "== ruff $RUFF_VERSION: lint fixes (import order and other safe ones), then layout"
  status=0
  "$ruff" check --fix . || status=$?
  "$ruff" format .
  if [ "$status" -ne 0 ]; then
    echo "ruff check left the findings above: fix them by hand" >&2
  fi
  exit "$status"
fi

echo "== format check: $clang_format over ${#cxx[@]} C++ files, ruff $RUFF_VERSION over the Python"
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
failed=0
drift=()
for f in "${cxx[@]}"; do
  if ! "$clang_format" --style=file "$f" >"$tmp"; then
    echo "clang-format failed on $f" >&2
    failed=1
    continue
  fi
  cmp -s "$tmp" "$f" || drift+=("$f")
done
if [ "${#drift[@]}" -gt 0 ]; then
  echo "C++ files clang-format would change (${#drift[@]}):" >&2
  printf '  %s\n' "${drift[@]}" >&2
  failed=1
fi
"$ruff" format --check --output-format concise . || failed=1
"$ruff" check --output-format concise . || failed=1
if [ "$failed" -ne 0 ]; then
  echo "formatting drifts: run  bash scripts/format.sh  (lint findings it leaves need a hand)" >&2
  exit 1
fi
echo "formatting is as the tools leave it"
