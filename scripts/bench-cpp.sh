#!/usr/bin/env bash
# Builds the C++ micro-benchmarks in Release and runs them; extra arguments
# go to the benchmark binary (e.g. --benchmark_filter=Version).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)

if ! dpkg -s libbenchmark-dev >/dev/null 2>&1; then
  echo "== installing libbenchmark-dev"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libbenchmark-dev >/dev/null
fi

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVOREL_BUILD_BENCHMARKS=ON -DVOREL_BUILD_MODULE=OFF >/dev/null
cmake --build build/bench -j "$jobs" --target vorel_bench
exec build/bench/vorel_bench "$@"
