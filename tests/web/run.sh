#!/usr/bin/env bash
# The browser stage of the tests: builds the web game (build-web, with
# emcmake) and runs tests/web/run_tests.py in headless Chromium against it,
# checking it against the desktop build's replay runner.
#   tests/web/run.sh DESKTOP_BUILD [TEST...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
desktop=${1:?usage: tests/web/run.sh DESKTOP_BUILD [TEST...]}
shift
bash "$root/tools/deps.sh" web
export NODE_PATH=/usr/share/nodejs
echo "== build-web"
emcmake cmake -S "$root" -B "$root/build-web" -DGLIMMERPATH_BACKEND=web \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-web" --parallel "$(nproc)"
/usr/bin/python3 "$root/tests/web/run_tests.py" "$root/build-web" "$desktop" "$@"
