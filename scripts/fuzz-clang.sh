# shellcheck shell=bash
# Sourced by fuzz.sh and test.sh (after apt-need.sh): fuzz_clang prints a
# clang++ that knows std::source_location (15 or later) and ships libFuzzer,
# or fails; fuzz_clang_choose picks the Debian packages that bring one from
# what apt offers on this system.
#
# Run as a script: `bash scripts/fuzz-clang.sh` prints the clang++ it finds,
# or the packages it would install; `--install` (root) installs them.

fuzz_clang_packages=()

usable_fuzz_clang() {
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

# Every clang++ there is, as "MAJOR PATH", the newest first, each compiler
# once: clang++-N on PATH, /usr/lib/llvm-N/bin/clang++, plain clang++.
fuzz_clang_candidates() {
  local dir f major
  local -a dirs
  IFS=: read -ra dirs <<<"$PATH"
  {
    for dir in "${dirs[@]}"; do
      for f in "$dir"/clang++-[0-9]*; do
        [[ $f =~ /clang\+\+-[0-9]+$ ]] && [ -x "$f" ] && echo "$f"
      done
    done
    for f in /usr/lib/llvm-[0-9]*/bin/clang++; do
      [ -x "$f" ] && echo "$f"
    done
    command -v clang++ 2>/dev/null || true
  } | while read -r f; do
    major=$("$f" -dumpversion 2>/dev/null | cut -d. -f1)
    [[ $major =~ ^[0-9]+$ ]] && echo "$major $(readlink -f "$f") $f"
  done | sort -k1,1rn -s | awk '!seen[$2]++ { print $1, $3 }'
}

fuzz_clang() {
  local major cand
  while read -r major cand; do
    [ "$major" -ge 15 ] || break
    if usable_fuzz_clang "$cand"; then echo "$cand"; return 0; fi
  done < <(fuzz_clang_candidates)
  return 1
}

# Sets fuzz_clang_packages to what brings a clang 15+ from apt: the newest
# clang-N with its libclang-rt-N-dev (older LLVMs ship libFuzzer in a package
# clang-N pulls in, so the probe, not the name, decides after the install),
# else the default clang and libclang-rt-dev when they are 15 or later.
# Returns 1 when apt offers none, 2 when apt has no lists (anyone but root).
fuzz_clang_choose() {
  local n v
  fuzz_clang_packages=()
  apt_update_once
  apt_has_lists || return 2
  while read -r n; do
    [ "$n" -ge 15 ] || break
    [ -n "$(apt_candidate "clang-$n")" ] || continue
    fuzz_clang_packages=("clang-$n")
    [ -z "$(apt_candidate "libclang-rt-$n-dev")" ] || fuzz_clang_packages+=("libclang-rt-$n-dev")
    return 0
  done < <(apt-cache pkgnames clang- 2>/dev/null | sed -n 's/^clang-\([0-9][0-9]*\)$/\1/p' | sort -rn)
  # Debian's versions look like 1:19.0-63: the epoch, then the major.
  v=$(apt_candidate clang | sed -e 's/^[0-9]*://' -e 's/[^0-9].*//')
  if [ -n "$v" ] && [ "$v" -ge 15 ]; then
    fuzz_clang_packages=(clang)
    [ -z "$(apt_candidate libclang-rt-dev)" ] || fuzz_clang_packages+=(libclang-rt-dev)
    return 0
  fi
  return 1
}

fuzz_clang_none="no clang++ 15 or later with libFuzzer here, and apt offers none (clang-N or clang, 15 or later)"

# Sets fuzz_cxx to the clang++ there is and fuzz_clang_need to nothing, or,
# when there is none, fuzz_clang_need to the apt_need arguments that bring
# one: the chosen packages, or, where apt has no lists yet, the command that
# chooses and installs them once it has. Fails, saying so, when apt offers
# none.
fuzz_clang_needs() {
  fuzz_clang_need=()
  if fuzz_cxx=$(fuzz_clang); then return 0; fi
  local rc=0
  fuzz_clang_choose || rc=$?
  case $rc in
    0) fuzz_clang_need=(--for "fuzzing (a clang 15+ with libFuzzer)" "${fuzz_clang_packages[@]}") ;;
    2) fuzz_clang_need=(--then "a clang 15+ with libFuzzer, for fuzzing" "bash $PWD/scripts/fuzz-clang.sh --install") ;;
    *) echo "$fuzz_clang_none" >&2; return 1 ;;
  esac
}

# After apt_need installed fuzz_clang_packages: the probe has the last word.
# Sets fuzz_cxx.
fuzz_clang_installed() {
  fuzz_cxx=$(fuzz_clang) && return 0
  echo "${fuzz_clang_packages[*]} installed, but no clang++ there builds a libFuzzer target with std::source_location" >&2
  return 1
}

# fuzz_clang_install sets fuzz_cxx to the clang++ to use, installing the
# chosen packages first when there is none (root; anyone else is told the
# command and the script stops).
fuzz_clang_install() {
  fuzz_clang_needs || return 1
  [ ${#fuzz_clang_need[@]} -gt 0 ] || return 0
  # No lists even after root's apt-get update.
  if [ "${fuzz_clang_need[0]}" = --then ] && [ "$(id -u)" -eq 0 ]; then
    echo "apt has no package lists (apt-get update failed)" >&2
    return 1
  fi
  apt_need "${fuzz_clang_need[@]}"
  fuzz_clang_installed
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  cd "$(dirname "${BASH_SOURCE[0]}")/.."
  . scripts/apt-need.sh
  case "${1:-}" in
    --install) fuzz_clang_install; echo "$fuzz_cxx" ;;
    "")
      if fuzz_clang; then exit 0; fi
      rc=0; fuzz_clang_choose || rc=$?
      case $rc in
        0) echo "would install: ${fuzz_clang_packages[*]}" ;;
        2) echo "apt has no package lists: run apt-get update as root first" >&2; exit 1 ;;
        *) echo "$fuzz_clang_none" >&2; exit 1 ;;
      esac ;;
    *) echo "usage: bash scripts/fuzz-clang.sh [--install]" >&2; exit 2 ;;
  esac
fi
