#!/usr/bin/env bash
# Rebuilds every data file of the game from its sources in art/ and levels/.
#   tools/assets/build_all.sh            into the repository: assets/, src/rl/
#   tools/assets/build_all.sh OUT_ROOT   into OUT_ROOT/assets and OUT_ROOT/src/rl
# The same sources give the same bytes every time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root}
python=/usr/bin/python3

# Built aside, then only the files whose bytes changed are replaced: the rest
# keep their times, so a build tree stays up to date.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/assets" "$scratch/src/rl"
"$python" "$here/build_images.py" "$scratch/assets"
"$python" "$here/build_font.py" "$scratch/assets/kongtext.ttf" "$scratch/src/rl/rl_fallback_font.inc"
"$python" "$here/build_sounds.py" "$scratch/assets"

map_builder="$root/tools/levels/build_map.py"
if [ -f "$map_builder" ]; then
  "$python" "$map_builder" --out "$scratch/assets/map.map"
fi

(cd "$scratch" && find . -type f | sort) | while read -r file; do
  mkdir -p "$out/$(dirname "$file")"
  if ! cmp -s "$scratch/$file" "$out/$file"; then
    cp "$scratch/$file" "$out/$file"
    echo "updated ${file#./}"
  fi
done
