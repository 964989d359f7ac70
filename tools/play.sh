#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it from the repository
# root (the game loads assets/ and keeps save.dat in its working directory).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/deps.sh" build
cmake -S "$root" -B "$root/build-play" -DCMAKE_BUILD_TYPE=Release -DGLIMMERPATH_TESTS=OFF >/dev/null
cmake --build "$root/build-play" --parallel "$(nproc)" --target glimmerpath
cd "$root"
exec "$root/build-play/glimmerpath"
