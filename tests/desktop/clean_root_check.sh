#!/usr/bin/env bash
# The package on a machine that has never seen the game: a fresh Debian 12
# root (debootstrap, minbase). apt installs the .deb with what it depends on,
# the game starts from its desktop entry's Exec line as a player (on this
# machine's Xvfb, which the root reaches through the abstract X socket),
# shows the record it finds, quits through its menu, and apt removes it: the
# player's save.dat must stay as it was. Slow and needs the network, so CI
# does not run it (docs/install.md).
#   sudo tests/desktop/clean_root_check.sh PACKAGE.deb [OUT_DIR]
# OUT_DIR (default: a new folder under /tmp) keeps the root, the logs and the
# screenshots menu.png and scores.png.
set -euo pipefail

if [ $# -lt 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 PACKAGE.deb [OUT_DIR]" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "$0: debootstrap and chroot need root" >&2
  exit 2
fi
for tool in debootstrap Xvfb openbox xdotool xprop import convert compare; do
  if ! command -v "$tool" >/dev/null; then
    echo "$0: $tool is missing: bash tools/deps.sh clean-root" >&2
    exit 2
  fi
done

deb=$(readlink -f -- "$1")
out=${2:-$(mktemp -d /tmp/glimmerpath-clean-root.XXXXXX)}
mkdir -p -- "$out"
out=$(cd -- "$out" && pwd -P)
root=$out/root
mirror=${GLIMMERPATH_MIRROR:-http://deb.debian.org/debian}
record="65007,60000,3,2"   # 1:5.7 latest, 1:0.0 best, 3 and 2 deaths

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for mount in "$root/dev/pts" "$root/proc"; do
    if mountpoint -q "$mount"; then umount "$mount"; fi
  done
}
trap cleanup EXIT
step() { echo "== $*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

# Runs a command in the root with a plain environment.
in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
# Runs a shell command in the root as the player, through a login shell: the
# player's own PATH, which on Debian holds /usr/games.
as_player() { in_root su - player -c "$1"; }

if [ ! -x "$root/usr/bin/apt-get" ]; then
  step "debootstrap --variant=minbase bookworm $root"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$out/debootstrap.log" 2>&1 ||
    fail "debootstrap (see $out/debootstrap.log)"
fi
mount -t proc proc "$root/proc"
mkdir -p "$root/dev/pts"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"   # apt logs through a pty
if ! in_root id player >/dev/null 2>&1; then
  in_root useradd --create-home --shell /bin/bash player
fi
# A record from earlier play, which removing the game must keep.
as_player "mkdir -p -m 700 ~/.local/share/glimmerpath &&
           printf '%s' '$record' > ~/.local/share/glimmerpath/save.dat"

step "apt install ./$(basename -- "$deb")"
cp -- "$deb" "$root/tmp/"
in_root apt-get update -q >"$out/apt.log" 2>&1 || fail "apt-get update (see $out/apt.log)"
in_root apt-get install -y -q --no-install-recommends "/tmp/$(basename -- "$deb")" \
  >>"$out/apt.log" 2>&1 || fail "apt install (see $out/apt.log)"
in_root dpkg-query -W -f='${Package} ${Version} ${Status}\n' glimmerpath
in_root apt-get install -y -q --no-install-recommends man-db >>"$out/apt.log" 2>&1 ||
  fail "apt install man-db (see $out/apt.log)"
page=$(as_player "man -w 6 glimmerpath") || fail "man 6 glimmerpath found no page"
echo "man 6 glimmerpath: $page"
as_player "MANWIDTH=80 man -P cat 6 glimmerpath" | head -4

step "start the desktop entry's Exec line under Xvfb"
entry=$(find "$root/usr/share/applications" -name '*.desktop' | head -n 1)
[ -n "$entry" ] || fail "no desktop entry installed"
exec_line=$(sed -n 's/^Exec=//p' "$entry" | sed 's/ *%[a-zA-Z]//g')
echo "Exec=$exec_line ($(basename -- "$entry"))"
rm -f "$out/display"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$out/display" 2>"$out/xvfb.log" &
pids+=($!)
for _ in $(seq 200); do
  [ -s "$out/display" ] && break
  sleep 0.1
done
[ -s "$out/display" ] || fail "Xvfb did not start"
display=:$(head -n 1 "$out/display")
export DISPLAY=$display
openbox >"$out/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do   # the window manager is up once it names itself on the root
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
as_player "DISPLAY=$display $exec_line" >"$out/game.log" 2>&1 &
game=$!
pids+=("$game")
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Glimmerpath$' | head -n 1) ||
  fail "no game window (see $out/game.log)"
xdotool windowactivate --sync "$window"

# shot NAME [EARLIER]: keeps the window's picture once it shows more than a
# black frame and, given EARLIER, once it differs from that earlier picture.
shot() {
  for _ in $(seq 100); do
    import -window "$window" "$out/$1.png"
    lit=$(convert "$out/$1.png" -format '%[fx:mean>0.02]' info:)
    changed=1
    if [ $# -gt 1 ]; then
      changed=$(compare -metric AE "$out/$2.png" "$out/$1.png" null: 2>&1 || true)
    fi
    [ "$lit" = 1 ] && [ "${changed%% *}" != 0 ] && return 0
    sleep 0.1
  done
  fail "the window did not show the $1 picture"
}
shot menu
xdotool key --delay 120 Down Return
shot scores menu
xdotool key --delay 120 Escape Down Return
status=0
wait "$game" || status=$?
echo "the game ended with status $status (the menu's Exit)"
[ "$status" -eq 0 ] || fail "exit status $status (see $out/game.log)"
as_player "ls -l ~/.local/share/glimmerpath"

step "apt remove glimmerpath"
in_root apt-get remove -y -q glimmerpath >>"$out/apt.log" 2>&1 || fail "apt remove (see $out/apt.log)"
[ ! -e "$root/usr/games/glimmerpath" ] || fail "the command is still installed"
kept=$(as_player "cat ~/.local/share/glimmerpath/save.dat")
[ "$kept" = "$record" ] || fail "the record is now \"$kept\", not \"$record\""
echo "kept after removal: save.dat = $kept"
echo "OK: $out (menu.png, scores.png)"
