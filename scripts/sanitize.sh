#!/usr/bin/env bash
# The C++ tests under AddressSanitizer (leak checks on) and
# UndefinedBehaviorSanitizer; any report fails the run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)
build=build/sanitize

. scripts/apt-need.sh
. scripts/build-tools.sh
apt_need --for "the C++ tests" libgtest-dev g++
build_tools

echo "== C++ tests with address,undefined sanitizers"
# gcc's maybe-uninitialized analysis misfires inside libstdc++'s <regex>
# once the sanitizers instrument it.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-Wno-maybe-uninitialized" \
  -DVOREL_BUILD_MODULE=OFF -DVOREL_BUILD_TESTS=ON -DVOREL_SANITIZE=address,undefined \
  -DVOREL_WERROR=ON >/dev/null
quiet_build "$build" -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Output of every test goes to a log, so a sanitizer report is found even
# in a test that passed.
log="$build/ctest-output.log"
status=0
ctest_quiet --test-dir "$build" --output-on-failure -j "$jobs" --output-log "$log" || status=$?
if grep -qE "ERROR: (Address|Leak)Sanitizer|runtime error:" "$log"; then
  echo "sanitizer report in $log:" >&2
  grep -nE -A5 "ERROR: (Address|Leak)Sanitizer|runtime error:" "$log" | head -60 >&2
  exit 1
fi
exit "$status"
