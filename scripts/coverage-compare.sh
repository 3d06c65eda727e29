#!/usr/bin/env bash
# Shows that the exhaustive enumerations, at the smaller size the sanitizer
# builds run them at, take every branch of src/ that they take at full size:
# builds the version tests with gcov at both sizes, runs only the
# enumerations in each, and compares the sets of branches taken.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)

. scripts/apt-need.sh
. scripts/build-tools.sh
apt_need libgtest-dev g++
build_tools

# Each enumeration alone, then the three together; "name=filter".
runs=(
  "grammar=FastPath.EveryShortTextAsTheGrammar"
  "short-texts=FailurePath.EveryShortTextAsTheGeneralPath"
  "corpus=FailurePath.RealVersionsWithJunkAsTheGeneralPath"
)
runs+=("together=$(IFS=:; for r in "${runs[@]}"; do printf '%s:' "${r#*=}"; done)")
runs[-1]=${runs[-1]%:}

# Prints "file:line:function:branch" for every branch of src/ that a run
# took, from the .gcda files under the build directory; with --all, every
# branch gcov knows of.
branches() {  # build [--all]
  python3 - "$root" "$@" <<'EOF'
import json, os, subprocess, sys
root, build = sys.argv[1], sys.argv[2]
want_all = "--all" in sys.argv[3:]
src = os.path.join(root, "src") + os.sep
out = set()
for dirpath, _, files in os.walk(os.path.abspath(build)):
    for f in files:
        if not f.endswith(".gcda"):
            continue
        run = subprocess.run(["gcov", "-b", "--json-format", "--stdout", os.path.join(dirpath, f)],
                             capture_output=True, text=True, check=True, cwd=build)
        for doc in run.stdout.splitlines():
            for entry in json.loads(doc)["files"]:
                # Headers are reached through the build's include links.
                path = os.path.realpath(os.path.join(build, entry["file"]))
                if not path.startswith(src):
                    continue
                rel = os.path.relpath(path, root)
                for line in entry["lines"]:
                    for i, b in enumerate(line["branches"]):
                        if want_all or b["count"] > 0:
                            out.add(f"{rel}:{line['line_number']}:{line.get('function_name', '')}:{i}")
print("\n".join(sorted(out)))
EOF
}

# Both sizes build and run side by side; the full one takes minutes at -O0.
# Each run starts from no .gcda files, so it counts only its own branches.
run_size() {  # full|reduced
  local build=build/coverage-$1 flags="--coverage -O0" run name
  [ "$1" = reduced ] && flags+=" -DVOREL_TEST_REDUCED_SIZES"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$flags" \
    -DVOREL_BUILD_MODULE=OFF -DVOREL_BUILD_TESTS=ON -DVOREL_WERROR=ON >/dev/null
  cmake --build "$build" -j "$(((jobs + 1) / 2))" --target vorel_version_tests >/dev/null
  for run in "${runs[@]}"; do
    name=${run%%=*}
    find "$build" -name '*.gcda' -delete
    "$build/vorel_version_tests" --gtest_filter="${run#*=}" --gtest_brief=1 >"$build/$name.log" 2>&1 \
      || { cat "$build/$name.log" >&2; return 1; }
    grep -E '^\[==========\]' "$build/$name.log" | sed "s/^/$1 $name: /"
    branches "$build" >"$build/taken-$name.txt"
    [ "$name" = together ] && branches "$build" --all >"$build/all-branches.txt"
  done
  return 0
}

echo "== the enumerations at full and reduced size, with gcov"
run_size full & full=$!
run_size reduced & reduced=$!
status=0
wait "$full" || status=1
wait "$reduced" || status=1
[ "$status" -eq 0 ] || exit 1

if ! cmp -s build/coverage-full/all-branches.txt build/coverage-reduced/all-branches.txt; then
  echo "the two builds differ in the branches gcov knows of" >&2
  exit 1
fi
echo "of $(wc -l <build/coverage-full/all-branches.txt) branches of src/, taken by"
status=0
for run in "${runs[@]}"; do
  name=${run%%=*}
  f=build/coverage-full/taken-$name.txt r=build/coverage-reduced/taken-$name.txt
  if diff "$f" "$r" >"build/coverage-reduced/missing-$name.txt"; then
    verdict=same
  else
    verdict=DIFFERENT
    status=1
  fi
  printf '  %-12s full %s / reduced %s: %s\n' "$name" "$(wc -l <"$f")" "$(wc -l <"$r")" "$verdict"
done
if [ "$status" -ne 0 ]; then
  for run in "${runs[@]}"; do
    name=${run%%=*}
    [ -s "build/coverage-reduced/missing-$name.txt" ] || continue
    echo "$name: taken at one size only (< full, > reduced):" >&2
    head -40 "build/coverage-reduced/missing-$name.txt" >&2
  done
  exit 1
fi
echo "the same branches taken at both sizes, by each enumeration and by all three"
