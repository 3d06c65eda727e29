# shellcheck shell=bash
# Sourced by the scripts: build_tools puts cmake (3.18 or later), ctest and
# ninja on PATH; quiet_build and ctest_quiet run them leaving out the line per
# compiled file and per passing test. The system's are used when they are
# there; otherwise pip brings them into a venv of their own under
# build/tools, so that building needs no system package beyond the compiler.
cmake_usable() {
  local v
  v=$(cmake --version 2>/dev/null | awk 'NR == 1 { print $3 }')
  [ -n "$v" ] && [ "$(printf '%s\n' 3.18 "$v" | sort -V | head -n1)" = 3.18 ]
}

tools_on_path() {
  case ":$PATH:" in
    *":$1:"*) ;;
    *) export PATH="$1:$PATH" ;;
  esac
}

build_tools() {
  local dir=$PWD/build/tools
  [ -x "$dir/bin/cmake" ] && tools_on_path "$dir/bin"
  if cmake_usable && command -v ninja >/dev/null 2>&1; then
    return 0
  fi
  echo "== cmake and ninja with pip into $dir"
  local py=${PYTHON:-python3}
  rm -rf "$dir"
  "$py" -m venv "$dir/venv"
  "$dir/venv/bin/python" -m pip install -q cmake ninja
  # Only these on PATH: the venv's python must not stand in for python3.
  mkdir -p "$dir/bin"
  local tool
  for tool in cmake ctest ninja; do
    ln -s "$dir/venv/bin/$tool" "$dir/bin/$tool"
  done
  tools_on_path "$dir/bin"
  cmake_usable || { echo "the cmake pip brought is not usable" >&2; return 1; }
}

# cmake --build ARGS...; warnings and errors show, the progress lines do not.
quiet_build() {
  cmake --build "$@" 2>&1 | { grep -vE '^\[[0-9]+/[0-9]+\] ' || true; }
  return "${PIPESTATUS[0]}"
}

# ctest ARGS...; failures (with --output-on-failure, their output) and the
# summary show, the lines of tests that started or passed do not.
ctest_quiet() {
  ctest "$@" 2>&1 | { grep -vE '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ +Test +#[0-9]+: .* +Passed +[0-9.]+ sec$' || true; }
  return "${PIPESTATUS[0]}"
}
