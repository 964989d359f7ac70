#!/usr/bin/env bash
# Makes the README's screenshots with the replay runner from the shipped
# assets and the committed solution run:
#   tools/make_screenshots.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Made absolute: the runs below happen in a scratch folder.
build=$(cd "${1:-$root/build}" && pwd)
replay=$build/tools/replay/glimmerpath-replay
out=$root/docs/screenshots
[ -x "$replay" ] || { echo "no replay runner at $replay: build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/assets" "$work/assets"
cd "$work"
mkdir -p "$out"

# The whole run: one picture a little into each level, and the completion room.
run=$root/levels/solutions/full_run.txt
"$replay" --trace trace.csv "$run" >/dev/null
shots=()
for level in 0 1 2 3 4 5 6 7; do
  first=$(awk -F, -v l="$level" 'NR > 1 && $2 == 1 && $3 == l { print $1; exit }' trace.csv)
  [ -n "$first" ] || { echo "the run never reaches level $level" >&2; exit 1; }
  name=level$level
  [ "$level" = 7 ] && name=complete
  shots+=(--shot "$((first + 40)):$out/$name.png")
done
rm -f save.dat
"$replay" "${shots[@]}" "$run" >/dev/null

# The menu, the pause overlay, and the statistics of a saved record.
rm -f save.dat
printf '10\n' > menu.txt
"$replay" --shot 5:"$out/menu.png" menu.txt >/dev/null
printf '1 ENTER\n90 RIGHT\n1 P\n10\n' > pause.txt
"$replay" --shot 100:"$out/pause.png" pause.txt >/dev/null
printf '83456,80000,3,2' > save.dat
printf '1 DOWN\n1\n1 ENTER\n10\n' > stats.txt
"$replay" --shot 8:"$out/stats.png" stats.txt >/dev/null
ls "$out"
