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

mkdir -p "$out/assets" "$out/src/rl"
"$python" "$here/build_images.py" "$out/assets"
"$python" "$here/build_font.py" "$out/assets/kongtext.ttf" "$out/src/rl/rl_fallback_font.inc"
"$python" "$here/build_sounds.py" "$out/assets"

map_builder="$root/tools/levels/build_map.py"
if [ -f "$map_builder" ]; then
  "$python" "$map_builder" --out "$out/assets/map.map"
fi
