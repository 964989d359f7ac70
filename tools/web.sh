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

# The site's figures (docs/web.md quotes them): its files, and the bytes a
# browser downloads without compression, with gzip and with brotli.
files=0 raw=0 gz=0 br=0
for f in "$site"/*; do
  case "$f" in *.gz|*.br) continue ;; esac
  files=$((files + 1))
  raw=$((raw + $(stat -c %s "$f")))
  gz=$((gz + $(stat -c %s "$f.gz")))
  br=$((br + $(stat -c %s "$f.br")))
done
printf 'Site: %s (%d files, %d bytes; %d with gzip -9, %d with brotli, each beside it as .gz and .br)\n' \
  "$site" "$files" "$raw" "$gz" "$br"
[ "${1:-}" = "--build-only" ] && exit 0

exec /usr/bin/python3 - "$site" "${PORT:-8000}" <<'PY'
import functools, http.server, os, sys
site, port = sys.argv[1], int(sys.argv[2])


class Handler(http.server.SimpleHTTPRequestHandler):
    """Serves a file's .br or .gz beside it to a browser that takes it."""
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        accepted = [e.strip().split(";")[0] for e in self.headers.get("Accept-Encoding", "").split(",")]
        for encoding, suffix in (("br", ".br"), ("gzip", ".gz")):
            if encoding in accepted and os.path.isfile(path + suffix):
                with open(path + suffix, "rb") as f:
                    body = f.read()
                self.send_response(200)
                self.send_header("Content-Type", self.guess_type(path))
                self.send_header("Content-Encoding", encoding)
                self.send_header("Vary", "Accept-Encoding")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                return __import__("io").BytesIO(body)
        return super().send_head()


handler = functools.partial(Handler, directory=site)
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
