"""Browser tests of the site as a host serves it: each file asked for at
once and downloaded once on a first visit, every file checked against the
hashes of its build (also where the page has no crypto.subtle, as on plain
http from another address) with a failure told in words, the page's frame
figure against the browser's own, and the touch layout: controls in the
margins, never over the game, and a tap on the game as each screen's safe
choice."""
import base64
import functools
import gzip
import hashlib
import http.server
import os
import random
import shutil
import subprocess
import tempfile
import threading

import cdp
import throttle
from harness import ROOT, chromium_only, frame_count, no_console_errors, open_browser, png_url, test_page
from test_page import (CONTROL_OF, CANVAS_BOX, control_centre, expect_sharp_menu, open_real_page, set_window,
                       touch, wait_async)

# Chromium takes this name for 127.0.0.1: a page there is no secure
# context (no crypto.subtle, no service worker), as one on a LAN address is.
LAN_HOST = "lan.test"
LAN_FLAGS = ["--host-resolver-rules=MAP %s 127.0.0.1" % LAN_HOST]
GAME_FILES = ("glimmerpath.wasm", "glimmerpath.js", "glimmerpath.data", "glimmerpath-data.js")
PAGE_FILES = ("index.html", "page.css", "page.js", "loader.js")
OVERLAY = "document.getElementById('overlay').textContent"


def site_copy(site, name):
    """A copy of the built site (without its compressed forms) served at /NAME/."""
    folder = os.path.join(site.root, name)
    os.mkdir(folder)
    source = os.path.join(site.web_build, "site")
    for f in os.listdir(source):
        if not f.endswith((".gz", ".br")):
            shutil.copy(os.path.join(source, f), folder)
    return folder


def remove(name):
    return lambda folder: os.remove(os.path.join(folder, name))


def damage(name):
    # The same length, bytes in the middle changed: only a hash sees it.
    def change(folder):
        path = os.path.join(folder, name)
        with open(path, "r+b") as f:
            f.seek(os.path.getsize(path) // 2)
            f.write(b"\x01\x02\x03\x04" * 8)
    return change


# (what, change to the served folder, the words the page says)
FAILURES = [
    ("loader.js missing", remove("loader.js"), "loader.js: missing or damaged"),
    ("page.js damaged", damage("page.js"), "page.js: missing or damaged"),
    ("page.css missing", remove("page.css"), "page.css: missing or damaged"),
    ("glimmerpath.js damaged", damage("glimmerpath.js"), "glimmerpath.js: damaged"),
    ("glimmerpath-data.js missing", remove("glimmerpath-data.js"), "glimmerpath-data.js: 404"),
    ("glimmerpath-data.js damaged", damage("glimmerpath-data.js"), "glimmerpath-data.js: damaged"),
    ("glimmerpath.wasm damaged", damage("glimmerpath.wasm"), "glimmerpath.wasm: damaged"),
    ("glimmerpath.data damaged", damage("glimmerpath.data"), "glimmerpath.data: damaged"),
]


def expect_told(b, what, words):
    text = b.wait_for("%s.includes('could not be loaded') && %s" % (OVERLAY, OVERLAY), timeout=30)
    assert "The game could not be loaded (%s)." % words in text, "%s: %r" % (what, text)
    assert "PANIC" not in text and "Loading" not in b.evaluate("document.getElementById('status').textContent"), \
        "%s: %r" % (what, text)
    # Where loader.js ran, it has not started the game (it may still be
    # waiting for a file that never comes).
    started = b.evaluate("Promise.race([window.glimmerStarted || false, 'undecided'])")
    assert started is not True, "%s: the game was started" % what
    assert b.evaluate("!(Module.rlweb && Module.rlweb.frames)"), "%s: the game drew frames" % what


@chromium_only("a LAN name for this machine, where the page has no secure context: Chromium's --host-resolver-rules")
def test_every_file_is_checked(site, native):
    """Each page file and game file missing or damaged in turn, on a secure
    page (127.0.0.1) and on one without crypto.subtle (plain http on another
    name): the page names the file in words, the game never starts, and
    nothing says "Loading…" or panics over a map it never had."""
    b = cdp.Browser(LAN_FLAGS)
    try:
        for n, (what, change, words) in enumerate(FAILURES):
            folder = site_copy(site, "checked%d" % n)
            change(folder)
            for host in ("127.0.0.1", LAN_HOST):
                b.navigate(site.base.replace("127.0.0.1", host) + "/checked%d/index.html" % n)
                expect_told(b, "%s on %s" % (what, host), words)
                if host == LAN_HOST:
                    assert not b.evaluate("!!(window.crypto && crypto.subtle)"), "%s is a secure page" % host
            print("    %s: said on both" % what)
        # The site as built plays on both.
        for host in ("127.0.0.1", LAN_HOST):
            b.navigate(site.base.replace("127.0.0.1", host) + "/site/index.html")
            b.wait_for("Module.rlweb && Module.rlweb.frames > 2")
        no_console_errors(b)
    finally:
        b.close()


class StallingHandler(http.server.SimpleHTTPRequestHandler):
    """Serves a folder, but never answers for glimmerpath.wasm (until told)."""
    def __init__(self, *args, release, **kwargs):
        self.release = release
        super().__init__(*args, **kwargs)

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.split("?")[0].endswith("/glimmerpath.wasm"):
            self.release.wait(300)
            self.close_connection = True
            return
        super().do_GET()


def test_a_link_that_stops_answering_is_told(site, native):
    """A server that never answers for one of the game's files: the page
    names it ("no answer") once no byte of any game file has come for ten
    seconds, instead of "Loading…" forever."""
    release = threading.Event()
    handler = functools.partial(StallingHandler, directory=os.path.join(site.web_build, "site"),
                                release=release)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    b = open_browser()
    try:
        b.navigate("http://127.0.0.1:%d/index.html" % server.server_address[1])
        expect_told(b, "the wasm never answered", "glimmerpath.wasm: no answer")
    finally:
        release.set()
        b.close()
        server.shutdown()
        server.server_close()


@chromium_only("a LAN name for this machine, where the page has no crypto.subtle: Chromium's --host-resolver-rules")
def test_sha256_without_the_browser(site, native):
    """The page's own SHA-256 (where there is no crypto.subtle) agrees with
    Python's at the lengths where the padding changes shape, and on a file
    of the site."""
    rng = random.Random(30)
    lengths = [0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 65536 + 7]
    samples = [bytes(rng.randrange(256) for _ in range(n)) for n in lengths]
    b = cdp.Browser(LAN_FLAGS)
    try:
        b.navigate(site.base.replace("127.0.0.1", LAN_HOST) + "/site/index.html")
        b.wait_for("window.glimmerSha256 && Module.rlweb && Module.rlweb.frames > 2")
        for n, data in zip(lengths, samples):
            got = b.evaluate("glimmerSha256(Uint8Array.from(atob(%r), c => c.charCodeAt(0)).buffer)"
                             % base64.b64encode(data).decode())
            assert got == hashlib.sha256(data).hexdigest(), "%d bytes: %s" % (n, got)
        with open(os.path.join(site.web_build, "site", "glimmerpath.wasm"), "rb") as f:
            wasm = f.read()
        got = b.evaluate("fetch('glimmerpath.wasm').then(r => r.arrayBuffer()).then(glimmerSha256)")
        assert got == hashlib.sha256(wasm).hexdigest(), got
        no_console_errors(b)
    finally:
        b.close()


class CountingHandler(http.server.SimpleHTTPRequestHandler):
    """Counts the requests of each file, keeps each response to a game file
    until all four have been asked for (a page that asks one after another
    never gets its first), and lets browsers store what it serves."""
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def __init__(self, *args, state, **kwargs):
        self.state = state
        super().__init__(*args, **kwargs)

    def log_message(self, *args):
        pass

    def do_GET(self):
        name = self.path.split("?")[0].rsplit("/", 1)[-1]
        with self.state["lock"]:
            self.state["counts"][name] = self.state["counts"].get(name, 0) + 1
            if set(GAME_FILES) <= set(self.state["counts"]):
                self.state["all asked"].set()
        if name in GAME_FILES:
            self.state["all asked"].wait(60)
        super().do_GET()

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()


@chromium_only("the network cut off: DevTools' Network.emulateNetworkConditions")
def test_first_visit_downloads_each_file_once(site, native):
    """A first visit asks for every game file before any of them has
    arrived, downloads each file of the site once (the page and
    its service worker together), and after it the game plays offline."""
    folder = tempfile.mkdtemp(prefix="glimmerpath-once-")
    shutil.rmtree(folder)
    shutil.copytree(os.path.join(site.web_build, "site"), folder)
    state = {"lock": threading.Lock(), "counts": {}, "all asked": threading.Event()}
    handler = functools.partial(CountingHandler, directory=folder, state=state)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d" % server.server_address[1]
    kept = [f for f in os.listdir(folder) if f != "sw.js" and not f.endswith((".gz", ".br"))]
    b = cdp.Browser()
    try:
        b.navigate(base + "/index.html")
        b.wait_for("Module.rlweb && Module.rlweb.frames > 2")
        assert state["all asked"].is_set()
        stored = wait_async(b, """(async () => {
            const r = await navigator.serviceWorker.getRegistration();
            if (!r || !r.active) return null;
            const n = (await caches.keys()).filter(k => k.startsWith('glimmerpath ') && !k.endsWith(' fetched'));
            if (n.length !== 1) return null;
            const keys = await (await caches.open(n[0])).keys();
            return keys.length === %d && {names: await caches.keys(),
                files: keys.map(k => new URL(k.url).pathname.split('/').pop()).sort()}; })()""" % len(kept))
        assert stored["files"] == sorted(kept), stored
        assert len(stored["names"]) == 1, "the hand-over cache is left: %s" % stored["names"]
        with state["lock"]:
            counts = dict(state["counts"])
        twice = {f: n for f, n in counts.items() if n > 1}
        assert not twice, "fetched more than once: %s (all: %s)" % (twice, counts)
        assert set(kept) | {"sw.js"} >= set(counts), counts
        # Offline, the server gone: the menu.
        b.send("Network.enable")
        b.send("Network.emulateNetworkConditions", offline=True, latency=0, downloadThroughput=-1,
               uploadThroughput=-1)
        server.shutdown()
        server.server_close()
        b.navigate(base + "/index.html")
        b.wait_for("Module.rlweb && Module.rlweb.frames > 2", timeout=60)
        print("    requests: %s" % ", ".join("%s %d" % kv for kv in sorted(counts.items())))
        no_console_errors(b)
    finally:
        b.close()
        server.server_close()
        shutil.rmtree(folder, ignore_errors=True)


def test_precompressed_forms_are_the_files(site, native):
    """Beside each file of the site its gzip and brotli forms hold the same
    bytes (a stale one would be served in place of a new build's file), and
    the site served compressed, as a host that takes them serves it, plays."""
    folder = os.path.join(site.web_build, "site")
    names = sorted(f for f in os.listdir(folder) if not f.endswith((".gz", ".br")))
    for name in names:
        with open(os.path.join(folder, name), "rb") as f:
            plain = f.read()
        with open(os.path.join(folder, name + ".gz"), "rb") as f:
            assert gzip.decompress(f.read()) == plain, "%s.gz is not %s" % (name, name)
        unpacked = subprocess.run(["brotli", "-d", "-c", os.path.join(folder, name + ".br")],
                                  check=True, capture_output=True).stdout
        assert unpacked == plain, "%s.br is not %s" % (name, name)
    server, base, link = throttle.serve(folder, 1e10, 0.0, True)
    b = open_browser()
    try:
        b.navigate(base + "/index.html")
        b.wait_for("Module.rlweb && Module.rlweb.frames > 2")
        served = {path.rsplit("/", 1)[-1]: encoding for path, encoding, _, _, _ in list(link.log)}
        for name in GAME_FILES + PAGE_FILES:
            assert served.get(name) == "br", "%s was served as %s" % (name, served.get(name))
        no_console_errors(b)
    finally:
        b.close()
        server.shutdown()
        server.server_close()


@chromium_only("the network cut off: DevTools' Network.emulateNetworkConditions")
def test_damage_in_the_offline_store_is_told(site, native):
    """Offline, from the service worker's store: a file missing from it or
    stored damaged stops the page with its name, as online."""
    folder = site_copy(site, "stored")
    cases = [("loader.js", "missing", "loader.js: missing or damaged"),
             ("glimmerpath.js", "damaged", "glimmerpath.js: damaged"),
             ("glimmerpath-data.js", "missing", "glimmerpath-data.js: no connection")]
    server, base = cdp.serve(os.path.dirname(folder))
    b = cdp.Browser()
    try:
        b.navigate(base + "/stored/index.html")
        b.wait_for("Module.rlweb && Module.rlweb.frames > 2")
        wait_async(b, "navigator.serviceWorker.getRegistration().then(r => r && r.active && true)")
        # Offline, the server gone (a service worker's own fetches pass by
        # the browser's offline mode).
        b.send("Network.enable")
        b.send("Network.emulateNetworkConditions", offline=True, latency=0, downloadThroughput=-1,
               uploadThroughput=-1)
        server.shutdown()
        server.server_close()
        b.navigate(base + "/stored/index.html")
        b.wait_for("Module.rlweb && Module.rlweb.frames > 2", timeout=60)
        for name, how, words in cases:
            b.evaluate("""(async () => {
                const n = (await caches.keys()).find(k => k.startsWith('glimmerpath '));
                const cache = await caches.open(n), url = new URL(%r, location.href).href;
                const stored = await cache.match(url);
                window.kept = [n, url, await stored.arrayBuffer()];
                if (%r === 'missing') { await cache.delete(url); return true; }
                const bytes = new Uint8Array(window.kept[2].slice(0));
                bytes[bytes.length >> 1] ^= 0x55;
                await cache.put(url, new Response(bytes, {headers: {'Content-Type': 'text/javascript'}}));
                return true; })()""" % (name, how))
            kept = b.evaluate("(async () => { const [n, url, bytes] = window.kept;"
                              " return [n, url, btoa(String.fromCharCode(...new Uint8Array(bytes)))]; })()")
            b.navigate(base + "/stored/index.html")
            expect_told(b, "%s %s in the store" % (name, how), words)
            b.evaluate("(async () => { const c = await caches.open(%r);"
                       " const bytes = Uint8Array.from(atob(%r), ch => ch.charCodeAt(0));"
                       " await c.put(%r, new Response(bytes, {headers: {'Content-Type': 'text/javascript'}}));"
                       " return true; })()" % tuple([kept[0], kept[2], kept[1]]))
            print("    %s %s: %s" % (name, how, words))
        b.navigate(base + "/stored/index.html")
        b.wait_for("Module.rlweb && Module.rlweb.frames > 2", timeout=60)
    finally:
        b.close()
        server.server_close()


@chromium_only("the browser's own frame task figure: DevTools' Performance.getMetrics")
def test_frame_figure_is_the_whole_task(site, native):
    """The page's time per frame covers the frame's whole task: over 120
    frames of the menu and of level 0 it is at least 0.6 of the browser's
    own measure of its main thread's tasks (Performance.getMetrics)."""
    b = cdp.Browser()
    try:
        b.navigate(site.base + "/site/index.html")
        b.wait_for("Module.rlweb && Module.rlweb.busy.frames > 10")
        b.send("Performance.enable")
        b.click(480, 272)
        for where in ("menu", "level 0"):
            if where == "level 0":
                b.key("ENTER", True)
                b.key("ENTER", False)
            start_frames = b.evaluate("Module.rlweb.busy.frames")
            b.wait_for("Module.rlweb.busy.frames > %d" % (start_frames + 10))
            m0 = {x["name"]: x["value"] for x in b.send("Performance.getMetrics")["metrics"]}
            r0 = b.evaluate("[Module.rlweb.busy.total, Module.rlweb.busy.frames]")
            b.wait_for("Module.rlweb.busy.frames >= %d" % (r0[1] + 120))
            m1 = {x["name"]: x["value"] for x in b.send("Performance.getMetrics")["metrics"]}
            r1 = b.evaluate("[Module.rlweb.busy.total, Module.rlweb.busy.frames]")
            page_ms = (r1[0] - r0[0]) / (r1[1] - r0[1])
            task_ms = (m1["TaskDuration"] - m0["TaskDuration"]) * 1000 / (r1[1] - r0[1])
            print("    %s: the page's figure %.2f ms a frame, the browser's tasks %.2f ms" % (
                where, page_ms, task_ms))
            assert page_ms >= 0.6 * task_ms, "%s: the page says %.2f ms a frame, its tasks took %.2f ms" % (
                where, page_ms, task_ms)
        no_console_errors(b)
    finally:
        b.close()


# (window, device pixels per CSS pixel, the canvas's box in CSS pixels):
# the largest whole multiple that leaves the controls their margins.
THUMB_LAYOUTS = [
    ((844, 390), 3, (142, 36.33, 560, 317.33)),   # a phone on its side: x7, the controls beside
    ((390, 844), 3, (35, 266.33, 320, 181.33)),   # upright: x4, the controls below
    ((1180, 820), 2, (110, 50, 960, 544)),        # a tablet: x8 (x9 without), the controls below
    ((844, 390), 1, (182, 59, 480, 272)),
    ((640, 360), 2, (140, 78, 360, 204)),         # a small phone: x3 (x5 without)
]
THUMB_CODES = ("ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Space")


@chromium_only("touch emulation: DevTools' Emulation.setTouchEmulationEnabled")
def test_thumbs_never_cover_the_game(site, native):
    """On a touch screen every control lies in the window, beside or below
    the canvas and clear of the other controls, the thumbs' ones at least
    44 pixels, Jump the largest, Enter and Esc small and apart; the canvas
    takes the largest size that leaves them that room, and still shows the
    game's own pixels. Screenshots are left in the web build's folder."""
    shots = os.path.join(site.web_build, "touch-layouts")
    try:
        os.makedirs(shots, exist_ok=True)
    except PermissionError:
        pass
    if not os.access(shots, os.W_OK):  # a build folder of another user's
        shots = tempfile.mkdtemp(prefix="glimmerpath-touch-layouts-")
    b = cdp.Browser()
    try:
        b.send("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        for (width, height), scale, want in THUMB_LAYOUTS:
            what = "%dx%d at %dx" % (width, height, scale)
            set_window(b, width, height, scale, height > width)
            open_real_page(b, site)
            b.wait_for("glimmerPage.touchShown")
            c = b.evaluate(CANVAS_BOX)
            got = (c["x"], c["y"], c["width"], c["height"])
            assert all(abs(g - w) < 0.01 for g, w in zip(got, want)), "%s: the canvas at %s, not %s" % (
                what, got, want)
            boxes = {code: box for code, *box in b.evaluate(
                """[...document.querySelectorAll('#touch-controls .control')].map(e => {
                    const r = e.getBoundingClientRect();
                    return [e.dataset.code, r.left, r.top, r.right, r.bottom]; })""")}
            assert sorted(boxes) == sorted(set(CONTROL_OF.values())), boxes
            for code, (x0, y0, x1, y1) in boxes.items():
                assert x0 >= 0 and y0 >= 0 and x1 <= width and y1 <= height, "%s: %s off the window" % (what, code)
                assert x1 <= c["x"] or x0 >= c["x"] + c["width"] or y1 <= c["y"] or y0 >= c["y"] + c["height"], \
                    "%s: %s covers the game" % (what, code)
                if code in THUMB_CODES:
                    assert min(x1 - x0, y1 - y0) >= 44, "%s: %s is %s" % (what, code, (x1 - x0, y1 - y0))
            names = sorted(boxes)
            for i, a in enumerate(names):
                for other in names[i + 1:]:
                    p, q = boxes[a], boxes[other]
                    assert p[2] <= q[0] or q[2] <= p[0] or p[3] <= q[1] or q[3] <= p[1], \
                        "%s: %s and %s overlap" % (what, a, other)
            area = {k: (v[2] - v[0]) * (v[3] - v[1]) for k, v in boxes.items()}
            assert max(area, key=area.get) == "Space", "%s: Jump is not the largest: %s" % (what, area)
            assert area["Enter"] < area["ArrowLeft"] and area["Escape"] < area["ArrowLeft"], area
            e, x = boxes["Enter"], boxes["Escape"]
            apart = max(e[0] - x[2], x[0] - e[2], e[1] - x[3], x[1] - e[3])
            assert apart >= 40, "%s: Enter and Esc are %.0f pixels apart" % (what, apart)
            # The left thumb has the arrows, the right one Jump.
            assert boxes["ArrowRight"][2] < width / 2 and boxes["Space"][0] > width / 2, boxes
            expect_sharp_menu(b, what)
            with open(os.path.join(shots, "touch-%dx%d@%d.png" % (width, height, scale)), "wb") as f:
                f.write(b.screenshot_png())
            print("    %s: canvas %s, screenshot in %s" % (what, want, shots))
        no_console_errors(b)
    finally:
        b.close()


def tap(b, point):
    """One finger down on the point and up again."""
    touch(b, {}, touch(b, {9: point}, {}))


@chromium_only("touch emulation: DevTools' Emulation.setTouchEmulationEnabled")
def test_a_tap_is_the_safe_choice(site, native):
    """A tap on the game's picture is Enter on the menu and in the pause
    overlay, Escape on the statistics screen (its Enter would wipe the
    record) and on the completion message, and nothing while playing: the
    same pictures as the desktop build given those keys."""
    record = "61234,61234,3,3"
    # (the frames, each a control's code, "tap" or nothing, and the desktop's keys)
    steps = [(1, "tap", "ENTER"), (20, None, ""), (1, "tap", ""), (30, "ArrowRight", "RIGHT"),
             (1, "Escape", "ESCAPE"), (5, None, ""), (1, "tap", "ENTER"), (20, None, "")]
    stats = [(1, "ArrowDown", "DOWN"), (3, None, ""), (1, "tap", "ENTER"), (10, None, ""),
             (1, "tap", "ESCAPE"), (10, None, ""), (1, "tap", "ENTER"), (10, None, "")]
    b = cdp.Browser()
    try:
        b.send("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        set_window(b, 844, 390)
        for name, run, save in (("menu, play and pause", steps, None), ("statistics", stats, record)):
            script = "".join("%d %s\n" % (n, keys) for n, _, keys in run)
            last = frame_count(script) - 1
            _, _, pictures = native.run(script, shots=[last], save=save)
            b.navigate(test_page(site, step=True, shots=[last], save=save) + "&page=1")
            b.wait_for("window.webtest && webtest.atGate() && window.glimmerPage && glimmerPage.touchShown")
            game = (420, 200)
            for count, what, _ in run:
                if what:
                    touch(b, {9: game if what == "tap" else control_centre(b, what)}, {})
                b.evaluate("webtest.step(%d)" % count)
                if what:
                    touch(b, {}, {9: game})
            b.wait_for("webtest.shots[%d]" % last)
            r = b.evaluate("webtest.compare(%d, %r)" % (last, png_url(site, pictures[last])))
            assert r["differing"] == 0, "%s: %d pixels differ from the desktop's, the first at %s" % (
                name, r["differing"], r["first"])
            print("    %s: as the desktop's keys" % name)
        no_console_errors(b)
    finally:
        b.close()
    # The completion message: the whole run but its last Escape.
    full_run = open(os.path.join(ROOT, "levels", "solutions", "full_run.txt")).read()
    before_escape = full_run[:full_run.rindex("1 ESCAPE")]
    last = frame_count(before_escape) - 1
    b = cdp.Browser()
    try:
        b.navigate(test_page(site, before_escape, shots=[last], hold=True))
        b.wait_for("webtest.heldAt === %d" % last, timeout=120)
        keys = b.evaluate("[Module._glimmerpath_tap_key(), Module.rlweb.keyNumber('Escape')]")
        assert keys[0] == keys[1] != 0, "on the completion message a tap is key %d, not Escape %d" % tuple(keys)
        b.evaluate("webtest.release(); true")
        no_console_errors(b)
    finally:
        b.close()


TESTS = [test_every_file_is_checked, test_a_link_that_stops_answering_is_told, test_sha256_without_the_browser,
         test_first_visit_downloads_each_file_once, test_precompressed_forms_are_the_files,
         test_damage_in_the_offline_store_is_told, test_frame_figure_is_the_whole_task,
         test_thumbs_never_cover_the_game, test_a_tap_is_the_safe_choice]
