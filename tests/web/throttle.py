"""A web server behind a slow link, for the first-visit benchmark: one link
of a given rate shared by every connection, a round trip before each
response's first byte and one more for each new connection (its handshake),
and optionally a file's precompressed form (FILE.br or FILE.gz beside it, or
made on the fly where there is none) for a browser that takes it. A real
slow link is throttled at the server's side too: DevTools' network emulation
does not slow a service worker's fetches."""
import functools
import gzip
import http.server
import os
import subprocess
import threading
import time

CHUNK = 1460  # one TCP segment's payload


class Link:
    """The shared link: each chunk waits for the ones before it."""

    def __init__(self, bits_per_second, round_trip_s):
        self.rate = bits_per_second / 8.0
        self.round_trip = round_trip_s
        self.free_at = 0.0
        self.lock = threading.Lock()
        self.log = []  # (path, content encoding, bytes sent, first byte at, last byte at)

    def send(self, wfile, data):
        for i in range(0, len(data), CHUNK):
            piece = data[i:i + CHUNK]
            with self.lock:
                start = max(time.monotonic(), self.free_at)
                self.free_at = start + len(piece) / self.rate
                done = self.free_at
            delay = done - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            wfile.write(piece)


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".webmanifest": "application/manifest+json"}

    def __init__(self, *args, link, compress, **kwargs):
        self.link = link
        self.compress = compress
        self.fresh_connection = True
        super().__init__(*args, **kwargs)

    def log_message(self, *args):
        pass

    def do_GET(self):
        arrived = time.monotonic()
        path = self.translate_path(self.path.split("?")[0])
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path):
            body, status, ctype, encoding = b"not found", 404, "text/plain", None
        else:
            with open(path, "rb") as f:
                body = f.read()
            status, ctype, encoding = 200, self.guess_type(path), None
            accepted = [e.strip().split(";")[0] for e in self.headers.get("Accept-Encoding", "").split(",")]
            if self.compress:
                for name in ("br", "gzip"):
                    if name in accepted:
                        body, encoding = compressed(path, name), name
                        break
        # The round trip before the first byte, and the handshake of a new connection.
        wait = self.link.round_trip * (2 if self.fresh_connection else 1)
        self.fresh_connection = False
        time.sleep(max(0.0, arrived + wait - time.monotonic()))
        head = ["HTTP/1.1 %d %s" % (status, "OK" if status == 200 else "Not Found"),
                "Content-Type: " + ctype, "Content-Length: %d" % len(body),
                # Stored by the browser, asked about again before it is used.
                "Cache-Control: no-cache", "Connection: keep-alive"]
        if encoding:
            head += ["Content-Encoding: " + encoding, "Vary: Accept-Encoding"]
        data = ("\r\n".join(head) + "\r\n\r\n").encode() + body
        first = time.monotonic()
        self.link.send(self.wfile, data)
        self.wfile.flush()
        self.link.log.append((self.path.split("?")[0], encoding, len(data), first, time.monotonic()))


_compressed = {}


def compressed(path, encoding):
    """The file's .br or .gz beside it, or made as the build makes them."""
    key = (path, encoding)
    if key not in _compressed:
        beside = path + (".br" if encoding == "br" else ".gz")
        if os.path.isfile(beside):
            with open(beside, "rb") as f:
                _compressed[key] = f.read()
        elif encoding == "br":
            _compressed[key] = subprocess.run(["brotli", "-q", "11", "-c", path], check=True,
                                              capture_output=True).stdout
        else:
            with open(path, "rb") as f:
                _compressed[key] = gzip.compress(f.read(), 9)
    return _compressed[key]


def serve(root, bits_per_second, round_trip_s, compress):
    """Serves root behind the link; returns (server, base URL, link)."""
    link = Link(bits_per_second, round_trip_s)
    handler = functools.partial(Handler, directory=root, link=link, compress=compress)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d" % server.server_address[1], link
