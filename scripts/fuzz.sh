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

# A clang that knows std::source_location (15 or later) and ships libFuzzer.
usable_clang() {
  local cxx=$1 major probe
  command -v "$cxx" >/dev/null 2>&1 || return 1
  major=$("$cxx" -dumpversion 2>/dev/null | cut -d. -f1)
  [ -n "$major" ] && [ "$major" -ge 15 ] || return 1
  probe=$(mktemp -d)
  printf '%s\n' '#include <source_location>' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return std::source_location::current().line() > 0 ? 0 : 1; }' \
    > "$probe/p.cpp"
  if "$cxx" -std=c++20 -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1; then
    rm -rf "$probe"; return 0
  fi
  rm -rf "$probe"; return 1
}

find_clang() {
  local cand
  for cand in clang++-16 clang++-17 clang++-18 clang++-19 clang++; do
    if usable_clang "$cand"; then echo "$cand"; return 0; fi
  done
  return 1
}

need=()
for pkg in cmake ninja-build; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
cxx=$(find_clang) || need+=(clang-16 libclang-rt-16-dev)
if [ ${#need[@]} -gt 0 ]; then
  echo "== installing ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
  cxx=$(find_clang) || { echo "no clang with libFuzzer and std::source_location" >&2; exit 1; }
fi
cc=${cxx/clang++/clang}

echo "== fuzz targets with $cxx, address,undefined sanitizers"
CC=$cc CXX=$cxx cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DVOREL_BUILD_FUZZERS=ON -DVOREL_BUILD_MODULE=OFF -DVOREL_BUILD_TESTS=OFF \
  -DVOREL_SANITIZE=address,undefined >/dev/null
cmake --build "$build" -j "$jobs"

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
for target in "$build"/fuzz_*; do
  [ -x "$target" ] || continue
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
  grep -E '^#[0-9]+.*(INITED|DONE)|^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' "$log"
done
exit "$status"
