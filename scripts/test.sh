#!/usr/bin/env bash
# shellcheck disable=SC2317 # the stages run through stage()
# The whole test suite: the C++ tests under CTest; pytest against the
# installed module on every CPython from 3.9 on that the machine has; the
# C++ tests under sanitizers; a bounded fuzzing run (FUZZ_SECONDS, default 60).
#
# Pythons: the default python3 (required), every python3.N on PATH, and the
# versions of pyenv under $PYENV_ROOT, ~/.pyenv, the login home's .pyenv
# (found even when HOME points elsewhere) and `pyenv root`; one per minor
# version, the first found winning. Each gets a venv in build/venv-X.Y.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)
export PIP_DISABLE_PIP_VERSION_CHECK=1

. scripts/apt-need.sh
. scripts/build-tools.sh
. scripts/fuzz-clang.sh

# Prints "cpython X.Y <executable> <has venv> <has headers>" for a Python
# from 3.9 on, nothing for anything else; written for old Pythons too.
probe='
import os, sys, sysconfig
if sys.implementation.name == "cpython" and sys.version_info >= (3, 9):
    try:
        import ensurepip, venv
        has_venv = "yes"
    except ImportError:
        has_venv = "no"
    inc = sysconfig.get_paths()["include"]
    has_h = "yes" if os.path.exists(os.path.join(inc, "Python.h")) else "no"
    print("cpython %d.%d %s %s %s" % (sys.version_info[:2] + (os.path.realpath(sys.executable), has_venv, has_h)))
'

candidates() {
  local dir f r login_home
  local -a dirs roots=()
  IFS=: read -ra dirs <<<"$PATH"
  for dir in "${dirs[@]}"; do
    for f in "$dir"/python3.[0-9]*; do
      [[ $f =~ /python3\.[0-9]+$ ]] && [ -x "$f" ] && echo "$f"
    done
  done
  [ -n "${PYENV_ROOT:-}" ] && roots+=("$PYENV_ROOT")
  roots+=("$HOME/.pyenv")
  login_home=$(getent passwd "$(id -u)" 2>/dev/null | cut -d: -f6) || true
  [ -n "$login_home" ] && roots+=("$login_home/.pyenv")
  if command -v pyenv >/dev/null 2>&1; then
    r=$(pyenv root 2>/dev/null) && roots+=("$r")
  fi
  for r in "${roots[@]}"; do
    [ -d "$r/versions" ] || continue
    # Newest patch release of a minor version first.
    find "$r/versions" -mindepth 3 -maxdepth 3 -path '*/bin/python3' 2>/dev/null | sort -rV
  done
}

default_python=$(command -v python3) || { echo "python3 not found" >&2; exit 1; }
read -r impl default_ver default_exe default_venv default_h < <("$default_python" -c "$probe" </dev/null 2>/dev/null) || true
if [ "${impl:-}" != cpython ]; then
  echo "python3 ($default_python) is not CPython 3.9 or later" >&2
  exit 1
fi

# Every system package the run needs, asked for at once.
start_all=$SECONDS
need=(--for "the C++ tests" libgtest-dev g++)
fuzz_clang_needs || exit 1
need+=("${fuzz_clang_need[@]}")
if [ "$default_venv" = no ] || [ "$default_h" = no ]; then
  if [[ $default_exe != /usr/bin/* ]]; then
    echo "python3 ($default_exe) lacks the venv module or its C headers" >&2
    exit 1
  fi
  [ "$default_venv" = yes ] || need+=(--for "the default python3's venv" python3-venv)
  [ "$default_h" = yes ] || need+=(--for "building the module for the default python3" python3-dev)
fi
apt_need "${need[@]}"
[ ${#fuzz_clang_packages[@]} -eq 0 ] || fuzz_clang_installed || exit 1
build_tools

pythons=("$default_ver $default_exe")
skipped=()
seen=" $default_ver "
seen_exe=" $default_exe "
while read -r cand; do
  read -r impl ver exe has_venv has_h < <("$cand" -c "$probe" </dev/null 2>/dev/null) || continue
  [ "${impl:-}" = cpython ] || continue
  [[ $seen_exe == *" $exe "* ]] && continue
  seen_exe+="$exe "
  [[ $seen == *" $ver "* ]] && continue
  if [ "$has_venv" = no ] || [ "$has_h" = no ]; then
    skipped+=("$ver ($exe: no $([ "$has_venv" = no ] && echo "venv module" || echo "C headers"))")
    continue
  fi
  seen+="$ver "
  pythons+=("$ver $exe")
done < <(candidates)
mapfile -t pythons < <(printf '%s\n' "${pythons[@]}" | sort -V)
echo "== Pythons to test:"
printf '   %s\n' "${pythons[@]}"
for s in "${skipped[@]}"; do echo "   skipped $s"; done

# Each stage's result and time, for the summary the run ends with, however
# it ends.
stage_lines=()
stage() {  # NAME COMMAND...: runs COMMAND, records how it went; its status
  local name=$1 start=$SECONDS rc=0
  shift
  not_run=("${not_run[@]:1}")  # the stages run in the order not_run lists them
  "$@" || rc=$?
  local result=passed
  [ "$rc" -eq 0 ] || result="FAILED (exit $rc)"
  stage_lines+=("$(printf '%-16s %5d s  %s' "$name" $((SECONDS - start)) "$result")")
  return "$rc"
}
summary() {
  local rc=$? line
  echo "== summary"
  [ ${#stage_lines[@]} -eq 0 ] || printf '   %s\n' "${stage_lines[@]}"
  for line in "${not_run[@]}"; do printf '   %-16s     -    not run\n' "$line"; done
  printf '   %-16s %5d s  %s\n' total $((SECONDS - start_all)) "$([ "$rc" -eq 0 ] && echo passed || echo FAILED)"
}
not_run=("C++ tests")
for entry in "${pythons[@]}"; do not_run+=("Python ${entry%% *}"); done
not_run+=(sanitizers fuzzing)
trap summary EXIT

cpp_tests() {
  cmake -S . -B build/cpp-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVOREL_BUILD_MODULE=OFF -DVOREL_BUILD_TESTS=ON -DVOREL_WERROR=ON >/dev/null \
    && quiet_build build/cpp-tests -j "$jobs" \
    && ctest_quiet --test-dir build/cpp-tests --output-on-failure -j "$jobs"
}
echo "== C++ tests"
stage "C++ tests" cpp_tests

# One Python version's failure does not stop the others.
test_python() {  # X.Y interpreter
  local ver=$1 py=$2 venv=build/venv-$1
  # A venv made by another interpreter of the same minor version is remade,
  # and the module's build directory with it.
  if [ "$(cat "$venv/.base" 2>/dev/null)" != "$py" ]; then
    rm -rf "$venv" "build/module-$ver"
    "$py" -m venv "$venv" || return 1
    echo "$py" >"$venv/.base"
  fi
  "$venv/bin/python" -m pip install -q pytest hypothesis || return 1
  # The module's build directory stays in build/, so reruns are incremental
  # and its cache shows that warnings-as-errors reached the build.
  "$venv/bin/python" -m pip install -q --force-reinstall --no-deps \
    --config-settings=cmake.define.VOREL_WERROR=ON \
    --config-settings=build-dir="build/module-$ver" . || return 1
  grep -q '^VOREL_WERROR:BOOL=ON$' "build/module-$ver/CMakeCache.txt" \
    || { echo "VOREL_WERROR did not reach build/module-$ver" >&2; return 1; }
  # By its absolute path, not "../$venv": the interpreter keeps a leading ".."
  # in sys.prefix, and from 3.14 on site warns that it is not the venv's.
  (cd tests && "$root/$venv/bin/python" -m pytest -q -p no:cacheprovider python)
}

failed=0
for entry in "${pythons[@]}"; do
  read -r ver py <<<"$entry"
  echo "== Python $ver ($py)"
  stage "Python $ver" test_python "$ver" "$py" || failed=1
done

echo "== C++ tests under sanitizers"
stage sanitizers bash scripts/sanitize.sh
echo "== fuzzing"
stage fuzzing env FUZZ_SECONDS="${FUZZ_SECONDS:-60}" bash scripts/fuzz.sh
exit "$failed"
