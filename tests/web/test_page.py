"""Browser tests of the page around the game: the canvas scaled to the
window, fullscreen, the touch controls and offline play."""
import base64
import json
import os
import shutil
import subprocess
import tempfile

import cdp
from harness import Display, chromium_only, open_browser
from harness import (ROOT, SOLUTIONS, expect_same_sounds, frame_count, install_page_compare,
                     no_console_errors, png_url, read, script_runs, test_page)

CANVAS_BOX = ("(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
              " return {x: r.left, y: r.top, width: r.width, height: r.height}; })()")
GRAB = ("(() => { const c = document.getElementById('canvas');"
        " return c.getContext('2d').getImageData(0, 0, c.width, c.height); })()")

# The page's checks of a screenshot of the canvas against a golden picture
# of the 960 x 544 framebuffer. Unsmoothed scaling puts in each pixel on the
# screen the colour of one framebuffer pixel at, or next to, the place it
# maps to; smoothing mixes colours that are in no such pixel.
SHARPNESS_CHECK = """window.sharpness = async (shotBase64, goldenUrl) => {
    const decode = async blob => {
      const bmp = await createImageBitmap(blob, {premultiplyAlpha: 'none', colorSpaceConversion: 'none'});
      const c = new OffscreenCanvas(bmp.width, bmp.height), x = c.getContext('2d');
      x.drawImage(bmp, 0, 0);
      return x.getImageData(0, 0, bmp.width, bmp.height);
    };
    const bytes = Uint8Array.from(atob(shotBase64), ch => ch.charCodeAt(0));
    const shot = await decode(new Blob([bytes], {type: 'image/png'}));
    const gold = await decode(await (await fetch(goldenUrl)).blob());
    const W = shot.width, H = shot.height, gw = gold.width, gh = gold.height;
    let unlike = 0, first = null;
    for (let y = 0; y < H; y++) {
      const sy = Math.floor((y + 0.5) * gh / H);
      for (let x = 0; x < W; x++) {
        const sx = Math.floor((x + 0.5) * gw / W), i = 4 * (y * W + x);
        let found = false;
        for (let dy = -1; dy <= 1 && !found; dy++)
          for (let dx = -1; dx <= 1 && !found; dx++) {
            const gx = Math.min(gw - 1, Math.max(0, sx + dx)), gy = Math.min(gh - 1, Math.max(0, sy + dy));
            const j = 4 * (gy * gw + gx);
            found = shot.data[i] === gold.data[j] && shot.data[i + 1] === gold.data[j + 1] &&
                    shot.data[i + 2] === gold.data[j + 2];
          }
        if (!found) { unlike++; if (!first) first = [x, y]; }
      }
    }
    return {width: W, height: H, unlike: unlike, first: first};
  }; true"""


def set_window(b, width, height, scale=1, portrait=False):
    if b.name == "firefox":  # BiDi's viewport: its orientation follows its shape
        b.set_viewport(width, height, scale)
        return
    orientation = ({"type": "portraitPrimary", "angle": 0} if portrait
                   else {"type": "landscapePrimary", "angle": 90 if height > width else 0})
    b.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
           deviceScaleFactor=scale, mobile=False, screenOrientation=orientation)


def expect_sharp_menu(b, what):
    """The canvas as the screen shows it: the golden menu, every pixel of
    it unsmoothed, at the size of the canvas on the screen."""
    box = b.evaluate(CANVAS_BOX)
    png = base64.b64encode(b.screenshot_png(clip=box)).decode()
    r = b.evaluate("sharpness(%r, '/golden/menu.png')" % png)
    dpr = b.evaluate("devicePixelRatio")
    assert (r["width"], r["height"]) == (round(box["width"] * dpr), round(box["height"] * dpr)), (what, r)
    assert r["unlike"] == 0, "%s: %d pixels on screen are in no pixel of the game's picture, the first at %s" % (
        what, r["unlike"], r["first"])


def open_real_page(b, site, url=None):
    b.navigate(url or site.base + "/site/index.html")
    b.wait_for("Module.rlweb && Module.rlweb.frames > 2 && window.glimmerPage")
    b.evaluate(SHARPNESS_CHECK)


def expect_canvas_is_menu(b, what):
    b.evaluate("window.webtest = {shots: {0: %s}}; true" % GRAB)
    install_page_compare(b)
    r = b.evaluate("webtest.compare(0, '/golden/menu.png')")
    assert r["differing"] == 0, "%s: %d pixels of the canvas differ from the menu" % (what, r["differing"])


def wait_async(b, expression, timeout=60):
    """Waits until an expression whose value is a promise resolves to something truthy."""
    return b.evaluate(
        "(async () => { const end = performance.now() + %d; for (;;) { const v = await (%s);"
        " if (v) return v; if (performance.now() > end) throw new Error('timed out: ' + %s);"
        " await new Promise(ok => setTimeout(ok, 20)); } })()"
        % (timeout * 1000, expression, json.dumps(expression)),
        timeout=timeout + 30)


def key(b, code, key_name, vk, down):
    b.send("Input.dispatchKeyEvent", type="keyDown" if down else "keyUp", code=code, key=key_name,
           windowsVirtualKeyCode=vk, nativeVirtualKeyCode=vk)


def tap_key(b, code, key_name, vk):
    key(b, code, key_name, vk, True)
    key(b, code, key_name, vk, False)


# ---- Tests -----------------------------------------------------------------

def test_canvas_fits_the_window(site, native):
    """At each window size the canvas is shown at the largest whole multiple
    of 240 x 136 that fits (a fraction below one), centred, unsmoothed, its
    framebuffer still 960 x 544 with the game's own pixels; the same page
    follows every resize and turn, and nothing on it scrolls."""
    # (width, height, device pixels per CSS pixel, upright, shown size and place
    # in CSS pixels). An emulated density gives the page no event of its own,
    # so its case opens the page anew.
    cases = [(1920, 1080, 1, False, (120, 64, 1680, 952)),
             (1280, 720, 1, False, (40, 20, 1200, 680)),
             (844, 390, 1, False, (182, 59, 480, 272)),
             (390, 844, 1, True, (75, 354, 240, 136)),
             (844, 390, 1, False, (182, 59, 480, 272)),
             # x5 in the screen's own pixels: 1200 x 680 of 1688 x 780.
             (844, 390, 2, False, (122, 25, 600, 340)),
             # Not even x1 fits: 136 rows become 100, 240 columns 176.
             (200, 100, 1, False, (12, 0, 176, 100))]
    b = open_browser()
    try:
        set_window(b, 1024, 700)
        open_real_page(b, site)
        for width, height, scale, upright, want in cases:
            what = "%dx%d at %sx" % (width, height, scale)
            set_window(b, width, height, scale, upright)
            if scale != 1:
                open_real_page(b, site)
            expected = dict(zip(("x", "y", "width", "height"), want))
            b.wait_for("(() => { const r = %s, e = %s;"
                       " return Object.keys(e).every(k => Math.abs(r[k] - e[k]) < 0.01); })()"
                       % (CANVAS_BOX, json.dumps(expected)), timeout=20)
            facts = b.evaluate("""(() => { const c = document.getElementById('canvas');
                return {w: c.width, h: c.height, rendering: getComputedStyle(c).imageRendering,
                        scrolls: document.documentElement.scrollWidth > innerWidth ||
                                 document.documentElement.scrollHeight > innerHeight}; })()""")
            assert (facts["w"], facts["h"]) == (960, 544), "%s: the framebuffer is %s" % (what, facts)
            assert facts["rendering"] == "pixelated", "%s: drawn %s" % (what, facts["rendering"])
            assert not facts["scrolls"], "%s: the page is larger than the window" % what
            # Shown at half the framebuffer or more, every pixel is unsmoothed.
            # Smaller, Chromium filters a strong downscale in spite of
            # image-rendering (a few pixels at x1, more below it).
            if want[2] * scale >= 480:
                expect_sharp_menu(b, what)
            print("    %s: canvas shown at %s" % (what, want))
        expect_canvas_is_menu(b, "after every resize")
        no_console_errors(b)
    finally:
        b.close()


def control_centre(b, code):
    return b.evaluate("(() => { const r = document.querySelector('#touch-controls [data-code=%s]')"
                      ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()" % code)


def touch(b, points, before):
    """Moves the fingers on the screen from those at `before` to those at
    `points` ({id: (x, y)}). The protocol lifts fingers only all at once, so
    where some stay, all are lifted and those put down again: a held control
    then goes up and down between two frames, and is still held in the next."""
    listed = [{"x": x, "y": y, "id": i} for i, (x, y) in sorted(points.items())]
    if any(i not in points for i in before):
        b.send("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
        before = {}
    if len(points) > len(before):
        b.send("Input.dispatchTouchEvent", type="touchStart", touchPoints=listed)
    return points


CONTROL_OF = {"RIGHT": "ArrowRight", "LEFT": "ArrowLeft", "UP": "ArrowUp", "DOWN": "ArrowDown",
              "SPACE": "Space", "ENTER": "Enter", "ESCAPE": "Escape"}


@chromium_only("touch emulation and touch events: DevTools' Emulation and Input.dispatchTouchEvent")
def test_level0_by_touch(site, native):
    """Play Game and level 0 to its exit by touches on the on-screen controls
    alone, one finger on each held control (running and jumping at once),
    at their frame times: the game arrives where the desktop build does, with
    the same picture and sounds."""
    script = "1 ENTER\n" + read(os.path.join(SOLUTIONS, "level0.txt")) + "5\n"
    last = frame_count(script) - 1
    rows, _, pictures = native.run(script, shots=[last])
    assert rows[last]["level_no"] == "1", "the solution does not leave level 0 natively"
    b = open_browser()
    try:
        b.send("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        set_window(b, 844, 390)
        b.navigate(test_page(site, step=True, shots=[last]) + "&page=1")
        b.wait_for("window.webtest && webtest.atGate() && window.glimmerPage && glimmerPage.touchShown")
        ids = {code: n + 1 for n, code in enumerate(sorted(CONTROL_OF.values()))}
        centres = {code: control_centre(b, code) for code in ids}
        fingers = {}
        for count, tokens in script_runs(script):
            want = sorted(CONTROL_OF[t] for t in tokens)
            fingers = touch(b, {ids[c]: centres[c] for c in want}, fingers)
            b.wait_for("JSON.stringify(glimmerPage.held()) === %r" % json.dumps(want, separators=(",", ":")))
            b.evaluate("webtest.step(%d)" % count)
        touch(b, {}, fingers)
        b.wait_for("webtest.shots[%d]" % last)
        r = b.evaluate("webtest.compare(%d, %r)" % (last, png_url(site, pictures[last])))
        assert r["differing"] == 0, "level 1 reached by touch: %d pixels differ, the first at %s" % (
            r["differing"], r["first"])
        expect_same_sounds(b, rows)
        no_console_errors(b)
    finally:
        b.close()


@chromium_only("touch emulation and a pretended gamepad: DevTools' Emulation.setTouchEmulationEnabled")
def test_touch_controls_only_for_touch(site, native):
    """Without a touch screen the page has no on-screen controls; with one it
    has them beside the canvas, which still shows the game's own pixels; a
    key or a gamepad hides them, a touch brings them back."""
    fake_pad = """(() => {
      const pad = {id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
                   buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0})),
                   axes: [0, 0, 0, 0]};
      navigator.getGamepads = () => [pad];
      window.testPad = {
        button(i, down) { pad.buttons[i] = {pressed: down, touched: down, value: down ? 1 : 0}; } };
    })();"""
    shown = ("(() => { const c = [...document.querySelectorAll('#touch-controls .control')];"
             " return c.length > 0 && c.every(e => e.getBoundingClientRect().width > 0); })()")
    hidden = ("(() => { const c = [...document.querySelectorAll('#touch-controls .control')];"
              " return c.every(e => e.getBoundingClientRect().width === 0); })()")
    b = open_browser()
    try:
        set_window(b, 844, 390)
        open_real_page(b, site)
        assert b.evaluate(hidden), "controls on a page without a touch screen"
        assert not b.evaluate("glimmerPage.touchShown")
        no_console_errors(b)
    finally:
        b.close()
    b = open_browser()
    try:
        b.send("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        b.add_init_script(fake_pad)
        for width, height, upright in ((844, 390, False), (390, 844, True)):
            set_window(b, width, height, 1, upright)
            open_real_page(b, site)
            assert b.evaluate(shown), "%dx%d: no controls on a touch screen" % (width, height)
            # Beside or below the canvas, inside the window, none over another.
            boxes = b.evaluate("""[...document.querySelectorAll('#touch-controls .control')].map(e => {
                const r = e.getBoundingClientRect();
                return [e.dataset.code, r.left, r.top, r.right, r.bottom]; })""")
            c = b.evaluate(CANVAS_BOX)
            for code, x0, y0, x1, y1 in boxes:
                assert x0 >= 0 and y0 >= 0 and x1 <= width and y1 <= height, "%s off the window" % code
                apart = x1 <= c["x"] or x0 >= c["x"] + c["width"] or y1 <= c["y"] or y0 >= c["y"] + c["height"]
                assert apart, "%dx%d: the %s control covers the canvas" % (width, height, code)
            for i, a in enumerate(boxes):
                for other in boxes[i + 1:]:
                    assert (a[3] <= other[1] or other[3] <= a[1] or a[4] <= other[2] or other[4] <= a[2]), \
                        "the %s and %s controls overlap" % (a[0], other[0])
            expect_sharp_menu(b, "%dx%d with the touch controls" % (width, height))
            expect_canvas_is_menu(b, "with the touch controls")
        # A key hides them; a touch outside the controls brings them back.
        tap_key(b, "ArrowDown", "ArrowDown", 40)
        b.wait_for(hidden)
        touch(b, {}, touch(b, {1: (5, 5)}, {}))
        b.wait_for(shown)
        b.evaluate("testPad.button(0, true); true")
        b.wait_for(hidden)
        no_console_errors(b)
    finally:
        b.close()


def test_fullscreen(site, native):
    """The button and the F key both enter and leave fullscreen, the canvas
    scaled anew each time; F is no key of the game, and the Escape that
    leaves fullscreen does not also pause the game. In a window on a virtual
    display, as a player's desktop shows it (a headless Firefox refuses
    fullscreen)."""
    display = Display()
    try:
        fullscreen_on(site, native, display)
    finally:
        display.close()


def fullscreen_on(site, native, display):
    b = open_browser(display=display)
    try:
        open_real_page(b, site)
        expected_box = """(() => { const k = Math.floor(Math.min(innerWidth / 240, innerHeight / 136)),
            r = document.getElementById('canvas').getBoundingClientRect();
            return r.width === 240 * k && r.height === 136 * k &&
                   r.left === Math.floor((innerWidth - 240 * k) / 2) &&
                   r.top === Math.floor((innerHeight - 136 * k) / 2); })()"""
        window_size = b.evaluate("[innerWidth, innerHeight]")
        button = ("(() => { const r = document.getElementById('fullscreen').getBoundingClientRect();"
                  " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
        b.click(*b.evaluate(button))
        b.wait_for("document.fullscreenElement && document.body.classList.contains('fullscreen')")
        full_size = b.wait_for("(innerWidth !== %d || innerHeight !== %d) && [innerWidth, innerHeight]"
                               % tuple(window_size))
        b.wait_for(expected_box)
        b.click(*b.evaluate(button))
        b.wait_for("!document.fullscreenElement && innerWidth === %d" % window_size[0])
        b.wait_for(expected_box)
        b.key("F", True)
        b.key("F", False)
        b.wait_for("document.fullscreenElement && innerWidth === %d" % full_size[0])
        b.wait_for(expected_box)
        b.key("ESCAPE", True)
        if b.name == "chromium":  # it leaves at the press, Firefox at the release
            b.wait_for("!document.fullscreenElement")
        b.key("ESCAPE", False)
        b.wait_for("!document.fullscreenElement")
        b.wait_for(expected_box)
        print("    fullscreen %dx%d, window %dx%d" % tuple(full_size + window_size))
        no_console_errors(b)
    finally:
        b.close()
    # On the stepped test page: fullscreen in the middle of level 0 by F,
    # left by Escape; the game runs on as if neither key had been pressed.
    script = "1 ENTER\n20 RIGHT\n40\n"
    last = frame_count(script) - 1
    _, _, pictures = native.run(script, shots=[last])
    b = open_browser(display=display)
    try:
        b.navigate(test_page(site, step=True, shots=[last]) + "&page=1")
        b.wait_for("window.webtest && webtest.atGate() && window.glimmerPage")
        b.click(480, 272)
        steps = iter([(1, "ENTER"), (20, "RIGHT")])
        for count, name in steps:
            b.key(name, True)
            b.evaluate("webtest.step(%d)" % count)
            b.key(name, False)
        b.key("F", True)
        b.key("F", False)
        b.wait_for("document.fullscreenElement")
        b.evaluate("webtest.step(10)")
        b.key("ESCAPE", True)
        if b.name == "chromium":  # it leaves at the press, Firefox at the release
            b.wait_for("!document.fullscreenElement")
        b.key("ESCAPE", False)
        b.wait_for("!document.fullscreenElement")
        b.evaluate("webtest.step(30)")
        b.wait_for("webtest.shots[%d]" % last)
        r = b.evaluate("webtest.compare(%d, %r)" % (last, png_url(site, pictures[last])))
        assert r["differing"] == 0, "after fullscreen by F and Escape: %d pixels differ, the first at %s" % (
            r["differing"], r["first"])
        no_console_errors(b)
    finally:
        b.close()


SERVICE_WORKER_SCRIPT = os.path.join(ROOT, "web", "service_worker.cmake")
CACHED_FILES = """(async () => { const names = await caches.keys();
    const mine = names.filter(n => n.startsWith('glimmerpath ' + location.origin));
    if (mine.length !== 1) return null;
    const keys = await (await caches.open(mine[0])).keys();
    return {name: mine[0], files: keys.map(r => new URL(r.url).pathname.split('/').pop()).sort()}; })()"""


@chromium_only("the network cut off and the manifest read: DevTools' Network and Page.getAppManifest")
def test_offline_after_one_visit(site, native):
    """After one visit the page plays with no network: the service worker has
    stored every file of the site, and a reload offline, the server gone,
    shows the menu. A new build's service worker replaces the stored files.
    The manifest names the game and its icons, which load."""
    folder = tempfile.mkdtemp(prefix="glimmerpath-offline-")
    served = os.path.join(folder, "site")
    shutil.copytree(os.path.join(site.web_build, "site"), served)
    files = sorted(f for f in os.listdir(served) if f != "sw.js" and not f.endswith((".gz", ".br")))
    server, base = cdp.serve(folder)
    b = open_browser()
    try:
        b.navigate(base + "/site/index.html")
        b.wait_for("Module.rlweb && Module.rlweb.frames > 2")
        b.evaluate("navigator.serviceWorker.ready.then(() => true)")
        stored = wait_async(b, CACHED_FILES + ".then(c => c && c.files.length === %d && c)" % len(files))
        assert stored["files"] == files, "stored %s, the site has %s" % (stored["files"], files)
        manifest = b.evaluate("fetch(document.querySelector('link[rel=manifest]').href).then(r => r.json())")
        assert manifest["name"] == "Glimmerpath" and manifest["display"] in ("fullscreen", "standalone"), manifest
        for icon in manifest["icons"]:
            size = b.evaluate("new Promise((ok, fail) => { const i = new Image();"
                              " i.onload = () => ok(i.naturalWidth + 'x' + i.naturalHeight);"
                              " i.onerror = fail; i.src = %r; })" % icon["src"])
            assert size == icon["sizes"], "the icon %s is %s, not %s" % (icon["src"], size, icon["sizes"])
        errors = b.send("Page.getAppManifest").get("errors", [])
        assert not errors, "the manifest: %s" % errors
        # A new build: one file changes, the page with its hash and the
        # service worker are written anew.
        with open(os.path.join(served, "page.js"), "a") as f:
            f.write("\n// another build\n")
        subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "web", "site_page.py"),
                        os.path.join(ROOT, "web", "index.html"), served, os.path.join(served, "index.html")],
                       check=True)
        subprocess.run(["cmake", "-DSITE_DIR=" + served, "-DTEMPLATE=" + os.path.join(ROOT, "web", "sw.js"),
                        "-DFILES=" + ";".join(f for f in files), "-P", SERVICE_WORKER_SCRIPT], check=True)
        b.evaluate("navigator.serviceWorker.getRegistration().then(r => r.update()).then(() => true)")
        renewed = wait_async(b, CACHED_FILES + ".then(c => c && c.name !== %r && c)" % stored["name"])
        assert renewed["files"] == files, renewed
        page_js = b.evaluate("(async () => { const n = (await caches.keys()).find(k => k === %r);"
                             " const r = await (await caches.open(n)).match('page.js'); return r.text(); })()"
                             % renewed["name"])
        assert page_js.endswith("// another build\n"), "the new build's page.js is not the one stored"
        # Offline, and the server gone too.
        b.send("Network.enable")
        b.send("Network.emulateNetworkConditions", offline=True, latency=0, downloadThroughput=-1,
               uploadThroughput=-1)
        server.shutdown()
        server.server_close()
        b.console.clear()
        # A plain reload: one that ignores the cache passes by service workers too.
        while not b.events.empty():
            b.events.get()
        b.send("Page.reload", ignoreCache=False)
        while b.events.get(timeout=60)[0] != "Page.loadEventFired":
            pass
        b.wait_for("Module.rlweb && Module.rlweb.frames > 2", timeout=60)
        b.evaluate("window.webtest = {shots: {0: %s}}; true" % GRAB)
        install_page_compare(b)
        # The golden picture comes in the page's own script: the server is gone.
        with open(os.path.join(ROOT, "tests", "replay", "golden", "menu.png"), "rb") as f:
            golden = "data:image/png;base64," + base64.b64encode(f.read()).decode()
        r = b.evaluate("webtest.compare(0, %r)" % golden)
        assert r["differing"] == 0, "offline: the menu differs in %d pixels" % r["differing"]
        no_console_errors(b)
    finally:
        b.close()
        server.server_close()
        shutil.rmtree(folder, ignore_errors=True)


TESTS = [test_canvas_fits_the_window, test_level0_by_touch, test_touch_controls_only_for_touch,
         test_fullscreen, test_offline_after_one_visit]
