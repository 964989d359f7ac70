#!/usr/bin/env bash
# Builds the game for the browser and serves it on this machine.
#   tools/web.sh               installs what is missing, builds build-web/site, serves it
#   tools/web.sh --build-only  the same without serving
# PORT picks the port (default 8000; the next free one when it is taken).
# build-web/site is the whole site: upload the folder, or a zip of it, as is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/deps.sh" web
# Debian's emcc runs its optimizer under node with Debian's node modules.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S "$root" -B "$root/build-web" -DGLIMMERPATH_BACKEND=web \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-web" --parallel "$(nproc)"
site=$root/build-web/site

raw=0
packed=0
for f in "$site"/*; do
  raw=$((raw + $(stat -c %s "$f")))
  packed=$((packed + $(gzip -9 -c "$f" | wc -c)))
done
printf 'Site: %s (%d files, %d bytes, %d bytes gzipped)\n' "$site" "$(ls "$site" | wc -l)" "$raw" "$packed"
[ "${1:-}" = "--build-only" ] && exit 0

exec /usr/bin/python3 - "$site" "${PORT:-8000}" <<'PY'
import functools, http.server, sys
site, port = sys.argv[1], int(sys.argv[2])
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=site)
handler.func.extensions_map = {**handler.func.extensions_map, ".wasm": "application/wasm"}
for p in range(port, port + 20):
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", p), handler)
        break
    except OSError:
        continue
else:
    sys.exit("no free port from %d to %d" % (port, port + 19))
print("Glimmerpath is at http://127.0.0.1:%d/  (Ctrl+C stops the server)" % p, flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
