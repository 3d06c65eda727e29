#!/usr/bin/env bash
# shellcheck disable=SC2317,SC2016 # cleanup runs from a trap; the chroot expands its own commands
# A new user's first steps on a fresh Debian, for maintainers (root; CI does
# not run it):
#   bash scripts/debian-chroot.sh [--keep] [--dir DIR] [--extra PKG,...] [--user NAME] SUITE
# makes a chroot of SUITE with debootstrap (minbase and the README's
# prerequisites, and the newest python3.N the archive has beside the default),
# copies in a fresh clone of this checkout's HEAD, this machine's CA bundle,
# resolver and pip settings, and runs the README's first two sh blocks (the
# install-and-tour command, then the test command) there as root in a minimal
# environment, printing each one's exit code and time.
#
#   --keep        leave the chroot in place (everything is still unmounted)
#   --dir DIR     where the chroot goes (default /var/tmp; it needs a few GB)
#   --extra PKGS  more packages for the chroot, comma-separated (a clang, say)
#   --user NAME   run the commands as a new user NAME instead; when the test
#                 command stops naming a root command that installs what it
#                 needs, that command runs as root and the test command again
#                 as NAME
#   --mirror URL  the Debian archive (default: the one this machine's apt uses)
#   --command CMD run CMD in the clone in place of the test command (a check
#                 of one script, say)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

keep=0 base=/var/tmp extra="" user="" mirror="" command=""
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=1; shift ;;
    --dir) base=$2; shift 2 ;;
    --extra) extra=$2; shift 2 ;;
    --user) user=$2; shift 2 ;;
    --mirror) mirror=$2; shift 2 ;;
    --command) command=$2; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
suite=$1
[ "$(id -u)" -eq 0 ] || { echo "debian-chroot.sh needs root (debootstrap, chroot, mounts)" >&2; exit 1; }

. scripts/apt-need.sh
apt_need --for "making the chroot" debootstrap

# The archive this machine's apt uses: the first source of a main component
# that is not the security archive.
if [ -z "$mirror" ]; then
  mirror=$(apt-cache policy 2>/dev/null \
    | awk '$2 ~ /^https?:\/\// && $3 ~ /\/main$/ && $2 !~ /security/ { print $2; exit }')
  [ -n "$mirror" ] || { echo "debian-chroot.sh: no Debian archive in this machine's apt sources; give one with --mirror URL" >&2; exit 1; }
fi
security=$(apt-cache policy 2>/dev/null \
  | awk '$2 ~ /^https?:\/\// && $3 ~ /-security\/main$/ { print $2; exit }')

# The README's first two fenced sh blocks, each joined into one command.
readme_cmds() {
  awk '/^```(sh|bash|console)$/{inb=1; cmd=""; next} /^```/{if(inb){print cmd; n++; if(n==2) exit}; inb=0; next} inb{sub(/^\$ /,""); cmd = cmd (cmd==""?"":" && ") $0}' "$1"
}

mkdir -p "$base"
dir=$(mktemp -d "$(cd "$base" && pwd -P)/debian-$suite.XXXXXX")
chmod 755 "$dir"  # mktemp's 0700 would lock out apt's _apt and any user
logs=$root/build/debian-chroot/$(basename "$dir")
mkdir -p "$logs"
echo "== chroot $dir, logs in $logs"

mounted=()
boot_pid=""
mount_in() {  # mount ARGS... TARGET (inside the chroot)
  local target=${*: -1}
  mkdir -p "$target"
  mount "$@"
  mounted+=("$target")
}
cleanup() {
  local rc=$? i p left
  trap - EXIT INT TERM HUP
  # debootstrap runs in a session of its own, so the whole of it stops.
  [ -z "$boot_pid" ] || kill -9 -- "-$boot_pid" 2>/dev/null || true
  # Whatever still runs inside (an agent apt started, an interrupted test)
  # holds the mounts.
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$dir" ] && kill -9 "${p#/proc/}" 2>/dev/null
  done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}" || true
  done
  left=$(findmnt -rn -o TARGET | awk -v d="$dir/" 'index($0, d) == 1' || true)
  if [ -n "$left" ]; then
    echo "still mounted, so $dir stays:" >&2
    echo "$left" >&2
  elif [ "$keep" -eq 1 ]; then
    echo "== kept $dir"
  else
    rm -rf --one-file-system "$dir"
  fi
  echo "== logs in $logs"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

in_chroot() {  # COMMAND [USER]: runs it in the chroot as root or USER, minimal environment
  local -a as=() env=(HOME=/root)
  [ -z "${2:-}" ] || { as=(--userspec="$2:$2"); env=(HOME="/home/$2" USER="$2"); }
  chroot "${as[@]}" "$dir" /usr/bin/env -i "${env[@]}" LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /bin/bash -c "$1"
}

includes=ca-certificates,git,python3,python3-venv,python3-dev,g++
echo "== debootstrap $suite from $mirror (log: $logs/debootstrap.log)"
start=$SECONDS
setsid debootstrap --variant=minbase --include="$includes" "$suite" "$dir" "$mirror" >"$logs/debootstrap.log" 2>&1 &
boot_pid=$!
wait "$boot_pid" || { boot_pid=""; tail -n 20 "$logs/debootstrap.log" >&2; exit 1; }
boot_pid=""
echo "   $((SECONDS - start)) s"

mount_in -t proc proc "$dir/proc"
mount_in -t sysfs sysfs "$dir/sys"
mount_in -t devpts devpts -o newinstance,ptmxmode=0666,mode=0620 "$dir/dev/pts"
mount_in -t tmpfs -o mode=1777 shm "$dir/dev/shm"

cp /etc/resolv.conf "$dir/etc/resolv.conf"
cp /etc/ssl/certs/ca-certificates.crt "$dir/etc/ssl/certs/ca-certificates.crt"

# The suite, and for a release its updates and security archive, from the
# mirror this machine uses. A snapshot's Release file may be past its date:
# sid's is here, and where this machine's apt does not check, neither does
# the chroot's.
{
  echo "deb $mirror $suite main"
  if [ "$suite" != sid ] && [ "$suite" != unstable ]; then
    echo "deb $mirror $suite-updates main"
    [ -z "$security" ] || echo "deb $security $suite-security main"
  fi
} >"$dir/etc/apt/sources.list"
if [ "$suite" = sid ] || [ "$suite" = unstable ] \
   || apt-config dump 2>/dev/null | grep -q '^Acquire::Check-Valid-Until "false";'; then
  echo 'Acquire::Check-Valid-Until "false";' >"$dir/etc/apt/apt.conf.d/99no-check-valid-until"
fi

# pip as here: the system and user files, the PIP_* settings of this
# environment folded into the chroot's /etc/pip.conf (the commands run
# without them), and the local directories they name mounted read-only at
# the same paths.
[ ! -f /etc/pip.conf ] || cp /etc/pip.conf "$dir/etc/pip.conf"
[ ! -d /etc/xdg/pip ] || { mkdir -p "$dir/etc/xdg"; cp -r /etc/xdg/pip "$dir/etc/xdg/"; }
[ -z "$user" ] || in_chroot "useradd -m -s /bin/bash $user"
home_pip=${XDG_CONFIG_HOME:-$HOME/.config}/pip
pip_homes=(/root)
[ -z "$user" ] || pip_homes+=("/home/$user")
if [ -d "$home_pip" ]; then
  for h in "${pip_homes[@]}"; do
    mkdir -p "$dir$h/.config"
    cp -r "$home_pip" "$dir$h/.config/pip"
  done
fi
pip_paths=$(
  python3 - "$dir" <<'EOF'
import configparser, os, sys
root = sys.argv[1]
target = os.path.join(root, "etc/pip.conf")
conf = configparser.RawConfigParser()
conf.read(target)
env = {k[4:].lower().replace("_", "-"): v for k, v in os.environ.items() if k.startswith("PIP_")}
if env:
    if not conf.has_section("global"):
        conf.add_section("global")
    for k, v in env.items():
        conf.set("global", k, v)
    with open(target, "w") as f:
        conf.write(f)
# Every local path any of the files names.
files = [target, os.path.join(root, "etc/xdg/pip/pip.conf"), os.path.join(root, "root/.config/pip/pip.conf")]
seen = set()
for name in files:
    c = configparser.RawConfigParser()
    c.read(name)
    for section in c.sections():
        for _, value in c.items(section):
            for word in value.split():
                path = word[len("file://"):] if word.startswith("file://") else word
                path = path.rstrip("/")
                # An index's pages link to files beside its simple/.
                if os.path.basename(path) == "simple" and word.startswith("file://"):
                    path = os.path.dirname(path)
                if path.startswith("/") and os.path.exists(path) and path not in seen:
                    seen.add(path)
                    print(path)
EOF
)
while read -r p; do
  [ -n "$p" ] || continue
  [ ! -e "$dir$p" ] || continue  # copied in already (the CA bundle, a constraints file)
  if [ -d "$p" ]; then mkdir -p "$dir$p"; else mkdir -p "$(dirname "$dir$p")"; touch "$dir$p"; fi
  mount_in --bind "$p" "$dir$p"
  mount -o remount,bind,ro "$dir$p"
  echo "   pip's $p mounted read-only"
done <<<"$pip_paths"

# Beside the prerequisites: the newest python3.N the archive has beside the
# default, and any extra packages. Afterwards apt's lists go, as debootstrap
# leaves none.
echo "== apt-get update in the chroot"
in_chroot 'apt-get update -qq' >"$logs/apt.log" 2>&1 || { tail -n 20 "$logs/apt.log" >&2; exit 1; }
more=$(in_chroot '
  default=$(python3 -c "import sys; print(\"%d.%d\" % sys.version_info[:2])")
  for p in $(apt-cache pkgnames python3. | grep -E "^python3\.[0-9]+$" | sort -rV); do
    v=${p#python}
    [ "$(printf "%s\n" "$v" "$default" | sort -V | tail -n1)" = "$v" ] && [ "$v" != "$default" ] || break
    for q in "$p" "$p-dev" "$p-venv"; do
      apt-cache policy "$q" | grep -q "Candidate: [0-9]" || continue 2
    done
    echo "$p $p-dev $p-venv"
    break
  done')
more+=" ${extra//,/ }"
if [ -n "${more// /}" ]; then
  echo "== installing $more"
  # shellcheck disable=SC2086 # a list of package names
  in_chroot "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $more" >>"$logs/apt.log" 2>&1 \
    || { tail -n 20 "$logs/apt.log" >&2; exit 1; }
fi
in_chroot 'apt-get clean && find /var/lib/apt/lists -maxdepth 1 -type f -delete'
in_chroot 'echo "   python3 is $(python3 --version)"; ls /usr/bin | grep -E "^(python3\.[0-9]+|clang\+\+(-[0-9]+)?|g\+\+)$" | sort -V | paste -sd" " | sed "s/^/   in \/usr\/bin: /"'

work=/root/vorel
[ -z "$user" ] || work=/home/$user/vorel
head=$(git rev-parse HEAD)
git clone -q "$root" "$dir$work"
git -C "$dir$work" checkout -q "$head"
[ -z "$user" ] || in_chroot "chown -R $user: /home/$user"
echo "== clone of $head at $work"

mapfile -t cmds < <(readme_cmds "$dir$work/README.md")
[ "${#cmds[@]}" -ge 2 ] || { echo "README has fewer than two sh blocks" >&2; exit 1; }
[ -z "$command" ] || cmds[1]=$command

run() {  # LOG COMMAND: runs a README command as the chosen user, timed
  local log=$1 cmd=$2 start=$SECONDS rc=0
  echo "== \$ $cmd${user:+   (as $user)}"
  # In the background, so that a signal reaches the trap at once.
  in_chroot "cd $work && $cmd" "$user" >"$log" 2>&1 &
  wait "$!" || rc=$?
  echo "   exit $rc after $((SECONDS - start)) s; log: $log"
  return "$rc"
}

status=0
run "$logs/cmd1.log" "${cmds[0]}" || { status=1; tail -n 15 "$logs/cmd1.log" | sed 's/^/   | /'; }
rc=0
run "$logs/cmd2.log" "${cmds[1]}" || rc=$?
if [ "$rc" -ne 0 ] && [ -n "$user" ]; then
  # What the test command told the user to run as root.
  fix=$(sed -n 's/^install them as root with:  //p' "$logs/cmd2.log" | tail -n1)
  tail -n 8 "$logs/cmd2.log" | sed 's/^/   | /'
  if [ -n "$fix" ]; then
    echo "== as root: $fix (log: $logs/root-install.log)"
    start=$SECONDS
    rc=0
    in_chroot "$fix" >"$logs/root-install.log" 2>&1 || rc=$?
    echo "   exit $rc after $((SECONDS - start)) s"
    [ "$rc" -eq 0 ] || { tail -n 15 "$logs/root-install.log" | sed 's/^/   | /'; exit 1; }
    rc=0
    run "$logs/cmd2-again.log" "${cmds[1]}" || rc=$?
    [ "$rc" -eq 0 ] || tail -n 30 "$logs/cmd2-again.log" | sed 's/^/   | /'
    sed -n '/^== summary$/,$p' "$logs/cmd2-again.log" | sed 's/^/   | /'
  fi
elif [ "$rc" -ne 0 ]; then
  tail -n 30 "$logs/cmd2.log" | sed 's/^/   | /'
else
  sed -n '/^== summary$/,$p' "$logs/cmd2.log" | sed 's/^/   | /'
fi
[ "$rc" -eq 0 ] || status=1
exit "$status"
