# Sourced by fuzz.sh and test.sh: fuzz_clang prints a clang++ that knows
# std::source_location (15 or later) and ships libFuzzer, or fails; the
# Debian packages that bring one are in fuzz_clang_packages.
fuzz_clang_packages=(clang-16 libclang-rt-16-dev)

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

fuzz_clang() {
  local cand
  for cand in clang++-16 clang++-17 clang++-18 clang++-19 clang++; do
    if usable_fuzz_clang "$cand"; then echo "$cand"; return 0; fi
  done
  return 1
}
