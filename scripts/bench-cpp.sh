#!/usr/bin/env bash
# Builds the C++ micro-benchmarks in Release and runs them; extra arguments
# go to the benchmark binary (e.g. --benchmark_filter=Version).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)

. scripts/apt-need.sh
. scripts/build-tools.sh
apt_need libbenchmark-dev g++
build_tools

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVOREL_BUILD_BENCHMARKS=ON -DVOREL_BUILD_MODULE=OFF -DVOREL_WERROR=ON >/dev/null
cmake --build build/bench -j "$jobs" --target vorel_bench
exec build/bench/vorel_bench "$@"
