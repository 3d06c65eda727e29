#!/usr/bin/env bash
# Builds the libFuzzer targets with address,undefined sanitizers and runs
# each for a bounded time (FUZZ_SECONDS, default 60). Any crash, leak,
# sanitizer report, timeout or broken invariant fails the run; the input
# that caused it is left in build/fuzz/artifacts/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)
seconds=${FUZZ_SECONDS:-60}
build=build/fuzz

. scripts/apt-need.sh
. scripts/build-tools.sh
. scripts/fuzz-clang.sh
fuzz_clang_install || exit 1
cxx=$fuzz_cxx
build_tools

echo "== fuzz targets with $cxx, address,undefined sanitizers"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
  -DVOREL_BUILD_FUZZERS=ON -DVOREL_BUILD_MODULE=OFF -DVOREL_BUILD_TESTS=OFF \
  -DVOREL_SANITIZE=address,undefined -DVOREL_WERROR=ON >/dev/null
quiet_build "$build" -j "$jobs"
targets=()
for f in "$build"/fuzz_*; do
  [ -f "$f" ] && [ -x "$f" ] && targets+=("$f")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz target was built in $build" >&2; exit 1; }

# Seeds: every distinct line of the real-world corpus as its own input,
# next to the hand-made ones in fuzz/corpus/.
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds" "$build/corpus" "$build/artifacts"
awk -v dir="$seeds" '!seen[$0]++ { f = sprintf("%s/real-%05d", dir, NR); printf "%s", $0 > f; close(f) }' \
  data/corpus/real-versions.txt

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
unset CLICOLOR_FORCE TERM VOREL_BACKTRACE VOREL_LIB_BACKTRACE

status=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  dict=fuzz/${name#fuzz_}.dict
  log="$build/$name.log"
  before=$(find "$build/artifacts" -type f | wc -l)
  echo "== $name for ${seconds}s (log: $log)"
  args=(-max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-")
  [ -f "$dict" ] && args+=(-dict="$dict")
  if ! "$target" "${args[@]}" "$build/corpus" fuzz/corpus "$seeds" >"$log" 2>&1; then
    echo "$name: finding (artifacts in $build/artifacts/):" >&2
    grep -vE '^#[0-9]+' "$log" | tail -60 >&2
    status=1
    continue
  fi
  after=$(find "$build/artifacts" -type f | wc -l)
  if [ "$after" -ne "$before" ]; then
    echo "$name: new artifacts in $build/artifacts/" >&2
    status=1
  fi
  grep -E '^#[0-9]+.*(INITED|DONE)|^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' "$log" || true
  # A run that executed nothing tested nothing.
  units=$(awk '/^stat::number_of_executed_units:/ { print $2 }' "$log")
  if ! [ "${units:-0}" -gt 0 ] 2>/dev/null; then
    echo "$name: ran no input (log: $log)" >&2
    status=1
  fi
done
exit "$status"
