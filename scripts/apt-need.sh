# Sourced by the scripts.
#
# apt_need PKG... makes sure the Debian packages are installed. Root gets the
# missing ones installed with apt-get; anyone else is told which are missing
# and the command that installs them, and the script stops, so nothing fails
# later for want of a header. Without dpkg (not Debian or Ubuntu) it only
# names them and goes on: they may be there under other names.
apt_missing() {
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q ' installed$' || echo "$pkg"
  done
}

apt_need() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "note: not a Debian system; this needs the equivalents of: $*" >&2
    return 0
  fi
  local need
  mapfile -t need < <(apt_missing "$@")
  [ ${#need[@]} -gt 0 ] || return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "== installing ${need[*]}"
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${need[@]}" >/dev/null
    return 0
  fi
  echo "missing Debian packages: ${need[*]}" >&2
  if command -v sudo >/dev/null 2>&1; then
    echo "install them with:  sudo apt-get install ${need[*]}" >&2
  else
    echo "install them as root with:  apt-get install ${need[*]}" >&2
  fi
  exit 1
}
