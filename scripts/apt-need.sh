# shellcheck shell=bash
# Sourced by the scripts.
#
# apt_need [--for PURPOSE] PKG... [--for PURPOSE PKG...]... makes sure the
# Debian packages are installed; each PURPOSE says what the packages after it
# are for, so that a package apt cannot find is reported with the reason it
# was wanted. `--then WHAT COMMAND` adds something only root can find out and
# install (COMMAND, run as root), for anyone else's install command. Root
# gets the missing ones installed with apt-get; anyone else is told which
# are missing and one command that installs them, and the script stops, so
# nothing fails later for want of a header. A package apt does not know is
# named with its purpose and the script stops, after the others were
# installed (root) or named (anyone else). Without dpkg (not Debian or
# Ubuntu) it only names them and goes on: they may be there under other
# names.
apt_missing() {
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q ' installed$' || echo "$pkg"
  done
}

# Whether apt has any package lists; a fresh debootstrap or container has
# none until `apt-get update`.
apt_has_lists() {
  local Lists=/var/lib/apt/lists/
  eval "$(apt-config shell Lists Dir::State::Lists/d 2>/dev/null)" || true
  compgen -G "${Lists%/}/*_Packages*" >/dev/null
}

# Root: apt-get update, once per script run (or when there are no lists).
apt_updated=0
apt_update_once() {
  [ "$(id -u)" -eq 0 ] || return 0
  [ "$apt_updated" -eq 0 ] || return 0
  echo "== apt-get update"
  apt-get -o DPkg::Lock::Timeout=600 update -qq || echo "note: apt-get update failed; using the lists apt has" >&2
  apt_updated=1
}

# The version apt would install of PKG, empty when it has none.
apt_candidate() {
  apt-cache policy "$1" 2>/dev/null | awk '$1 == "Candidate:" && $2 != "(none)" { print $2; exit }'
}

# How to install PKG... and run the COMMANDs in then_cmds, for someone who is
# not root.
apt_install_advice() {
  local sudo="" cmd line
  command -v sudo >/dev/null 2>&1 && sudo="sudo "
  line="${sudo}apt-get update"
  [ $# -eq 0 ] || line+=" && ${sudo}apt-get install -y $*"
  for cmd in "${then_cmds[@]}"; do line+=" && $sudo$cmd"; done
  if [ -n "$sudo" ]; then
    echo "install them with:  $line"
  else
    echo "install them as root with:  $line"
  fi
}

apt_need() {
  # then_cmds is read by apt_install_advice.
  local -a pkgs=() purposes=() then_whats=() then_cmds=()
  local purpose="this script" pkg
  while [ $# -gt 0 ]; do
    case $1 in
      --for) purpose=$2; shift 2 ;;
      --then) then_whats+=("$2"); then_cmds+=("$3"); shift 3 ;;
      *) pkgs+=("$1"); purposes+=("$purpose"); shift ;;
    esac
  done
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "note: not a Debian system; this needs the equivalents of: ${pkgs[*]}" >&2
    return 0
  fi
  local -a need=()
  [ ${#pkgs[@]} -eq 0 ] || mapfile -t need < <(apt_missing "${pkgs[@]}")
  [ ${#need[@]} -gt 0 ] || [ ${#then_cmds[@]} -gt 0 ] || return 0

  # Which of them apt can find; without lists (anyone but root) it cannot
  # tell, and the command it gives updates them first.
  local -a found=() unknown=()
  local judge=1 i
  apt_update_once
  apt_has_lists || judge=0
  for pkg in "${need[@]}"; do
    if [ "$judge" -eq 0 ] || [ -n "$(apt_candidate "$pkg")" ]; then
      found+=("$pkg")
    else
      for i in "${!pkgs[@]}"; do
        [ "${pkgs[$i]}" = "$pkg" ] && { unknown+=("$pkg (for ${purposes[$i]})"); break; }
      done
    fi
  done

  if [ "$(id -u)" -eq 0 ]; then
    if [ ${#found[@]} -gt 0 ]; then
      echo "== installing ${found[*]}"
      # apt's chatter (debconf's notes among it) only when it fails.
      local log
      log=$(mktemp)
      if ! DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${found[@]}" >"$log" 2>&1; then
        tail -n 20 "$log" >&2
        rm -f "$log"
        echo "apt-get install ${found[*]} failed" >&2
        exit 1
      fi
      rm -f "$log"
    fi
  elif [ ${#found[@]} -gt 0 ] || [ ${#then_cmds[@]} -gt 0 ]; then
    [ ${#found[@]} -eq 0 ] || echo "missing Debian packages: ${found[*]}" >&2
    for i in "${!then_whats[@]}"; do
      echo "missing: ${then_whats[$i]} (which package depends on what apt offers)" >&2
    done
    [ "$judge" -eq 1 ] || echo "(apt has no package lists here yet: the command below updates them first)" >&2
    apt_install_advice "${found[@]}" >&2
  fi
  if [ ${#unknown[@]} -gt 0 ]; then
    echo "apt cannot find these packages:" >&2
    printf '   %s\n' "${unknown[@]}" >&2
    echo "they may have another name on this system, or need another apt source" >&2
    exit 1
  fi
  [ "$(id -u)" -eq 0 ] || exit 1
  return 0
}
