#!/usr/bin/python3
"""Writes the site's index.html from web/index.html: the hashes the browser
checks page.css, page.js and loader.js against (their integrity attributes),
and the size and SHA-256 of each of the game's files, which loader.js checks.

usage: site_page.py TEMPLATE SITE_DIR OUT
"""
import base64
import hashlib
import json
import os
import sys

# The game's files in the order the page asks for them: the largest first, so
# that it takes the connection the page came on, with no handshake to wait.
GAME_FILES = ("glimmerpath.wasm", "glimmerpath.js", "glimmerpath.data", "glimmerpath-data.js")
PAGE_FILES = {"PAGE_CSS_SRI": "page.css", "PAGE_JS_SRI": "page.js", "LOADER_JS_SRI": "loader.js"}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    template, site, out = sys.argv[1:]
    page = read(template).decode()
    for key, name in PAGE_FILES.items():
        digest = hashlib.sha256(read(os.path.join(site, name))).digest()
        page = page.replace("@%s@" % key, "sha256-" + base64.b64encode(digest).decode())
    sums = {}
    for name in GAME_FILES:
        data = read(os.path.join(site, name))
        sums[name] = [len(data), hashlib.sha256(data).hexdigest()]
    page = page.replace("@GAME_FILES@", json.dumps(sums, indent=None))
    if "@" in page.replace("@media", ""):
        raise SystemExit("site_page.py: a placeholder of %s was left unfilled" % template)
    with open(out + ".part", "w") as f:
        f.write(page)
    os.replace(out + ".part", out)


if __name__ == "__main__":
    main()
