#!/usr/bin/env bash
# The browser stage of the tests: builds the web game (build-web, with
# emcmake) and runs tests/web/run_tests.py against it in headless Chromium,
# then in headless Firefox ESR, checking it against the desktop build's
# replay runner. GLIMMERPATH_WEB_BROWSERS=firefox (or chromium) runs one only.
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
browsers=()
[ -n "${GLIMMERPATH_WEB_BROWSERS:-}" ] && browsers=(--browser "$GLIMMERPATH_WEB_BROWSERS")
/usr/bin/python3 "$root/tests/web/run_tests.py" "${browsers[@]}" "$root/build-web" "$desktop" "$@"
