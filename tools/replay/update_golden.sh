#!/usr/bin/env bash
# Redraws the golden pictures in tests/replay/golden/ from the committed assets,
# after an intended change to the art, the levels or the screens. Look at each
# picture before committing it.
#   tools/replay/update_golden.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target glimmerpath-replay replay_run_tests --parallel "$(nproc)"
GLIMMERPATH_UPDATE_GOLDEN=1 GLIMMERPATH_SOURCE_DIR="$root" \
  "$build/tests/replay/replay_run_tests" --gtest_filter='GoldenPictures.*'
git -C "$root" status --short -- tests/replay/golden
