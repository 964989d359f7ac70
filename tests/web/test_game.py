"""Browser tests of the game itself: pictures, keys, the record, damaged data,
the gamepad and a hidden page, each checked against the desktop build."""
import os
import shutil

from harness import open_browser
from harness import (SOLUTIONS, expect_same_picture, expect_same_sounds,
                     expect_screenshot_same, first_frames, frame_count, install_page_compare,
                     no_console_errors, play_real_keys, png_url, read, test_page, write_data_sum)


# ---- Tests -----------------------------------------------------------------

def test_golden_pictures(site, native):
    """Each golden picture of the desktop build, drawn by the web build from
    the same script, equals it pixel for pixel, in the canvas and on screen."""
    cases = [("menu", "3\n", 0, None), ("level0_start", "1 ENTER\n3\n", 1, None),
             ("pause", "1 ENTER\n40\n1 P\n1\n1 DOWN\n3\n", 45, None),
             ("statistics", "1 DOWN\n1\n1 ENTER\n3\n", 3, "83456,80000,3,2")]
    full_run = read(os.path.join(SOLUTIONS, "full_run.txt"))
    rows, _, _ = native.run(full_run, seed=18)
    level_change = next(i for i, r in enumerate(rows) if r["deaths"] == "1")
    finish = next(i for i, r in enumerate(rows) if r["finished_game"] == "1")
    shaken = first_frames(full_run, finish + 1) + "20\n"
    b = open_browser()
    try:
        for name, script, frame, save in cases:
            b.navigate(test_page(site, script, shots=[frame], hold=True, save=save))
            b.wait_for("webtest.heldAt === %d" % frame)
            expect_same_picture(b, frame, "/golden/%s.png" % name, name)
            expect_screenshot_same(b, frame, name)
            b.evaluate("webtest.release()")
            b.wait_for("webtest.exitCode !== null")
            no_console_errors(b)
        b.navigate(test_page(site, shaken, shots=[level_change, finish + 12], seed=18))
        b.wait_for("webtest.exitCode !== null", timeout=120)
        expect_same_picture(b, level_change, "/golden/shake.png", "shake")
        expect_same_picture(b, finish + 12, "/golden/completion.png", "completion")
        no_console_errors(b)
    finally:
        b.close()


def test_level0_by_real_keys(site, native):
    """Play Game and level 0 to its exit by real key events at their frame
    times (levels/solutions/level0.txt): the web build arrives where the
    desktop build does, frame for frame, and shows the same picture."""
    script = "1 ENTER\n" + read(os.path.join(SOLUTIONS, "level0.txt")) + "5\n"
    last = frame_count(script) - 1
    rows, _, pictures = native.run(script, shots=[last])
    assert rows[last]["level_no"] == "1", "the solution does not leave level 0 natively"
    b = open_browser()
    try:
        b.navigate(test_page(site, step=True, shots=[last]))
        play_real_keys(b, script)
        b.wait_for("webtest.shots[%d]" % last)
        expect_same_picture(b, last, png_url(site, pictures[last]), "level 1 reached")
        expect_same_sounds(b, rows)
        assert b.evaluate("Module.rlweb.audioSlots()") == 4, "not all four sounds decoded"
        state = b.evaluate("Module.rlweb.audioState()")
        if b.name == "firefox":
            # Made on the player's keys; it runs only with a sound device to
            # play on, which a headless Firefox here has not (no sound server).
            assert state != "none", "no Web Audio after the player's keys"
        else:
            assert state == "running", "Web Audio is %s after the player's keys" % state
        no_console_errors(b)
    finally:
        b.close()


def test_real_page_menu_pause_and_stats(site, native):
    """The real page at its real pace: the menu at start, Scores and back,
    Play Game, and the pause overlay whose clock keeps running."""
    _, _, stats = native.run("1 DOWN\n1\n1 ENTER\n3\n", shots=[3])
    stats_url = png_url(site, stats[3])
    b = open_browser()
    try:
        b.navigate(site.base + "/site/index.html")
        b.wait_for("Module.rlweb && Module.rlweb.firstFrameAt > 0")
        load_ms = b.evaluate("Module.rlweb.firstFrameAt")
        grab = ("(() => { const c = document.getElementById('canvas');"
                " return c.getContext('2d').getImageData(0, 0, c.width, c.height); })()")
        b.evaluate("window.webtest = {shots: {}}; webtest.shots[0] = %s; true" % grab)
        install_page_compare(b)
        expect_same_picture(b, 0, "/golden/menu.png", "menu at start")
        icon = b.evaluate("document.querySelector('link[rel=icon]').href")
        assert icon.startswith("data:image/png;base64,"), "the page's icon is not the game's: %s" % icon[:40]
        # The canvas has the keyboard; arrows must not scroll the page.
        assert b.evaluate("document.activeElement.id") == "canvas", "the canvas does not have the focus"

        def press(key):
            frames = b.evaluate("Module.rlweb.frames")
            b.key(key, True)
            b.wait_for("Module.rlweb.frames > %d + 2" % frames)
            b.key(key, False)
            b.wait_for("Module.rlweb.frames > %d + 6" % frames)

        press("DOWN")
        press("ENTER")
        b.evaluate("webtest.shots[1] = %s; true" % grab)
        expect_same_picture(b, 1, stats_url, "statistics by real keys")
        press("ESCAPE")
        # The page fits the window; made taller, it could scroll, and the keys must not.
        assert b.evaluate("document.documentElement.scrollHeight <= innerHeight"), "the page does not fit the window"
        b.evaluate("document.body.appendChild(Object.assign(document.createElement('div'),"
                   " {style: 'height: 3000px'})); true")
        press("SPACE")
        b.evaluate("webtest.shots[2] = %s; true" % grab)
        assert b.evaluate("document.documentElement.scrollHeight > innerHeight"), "the page cannot scroll at all"
        assert b.evaluate("window.scrollY") == 0, "a key scrolled the page"
        press("UP")
        press("ENTER")
        press("ESCAPE")
        # Paused: the scene stands still, the clock in the overlay runs on.
        b.evaluate("webtest.shots[3] = %s; true" % grab)
        frames = b.evaluate("Module.rlweb.frames")
        b.wait_for("Module.rlweb.frames > %d + 70" % frames)
        b.evaluate("webtest.shots[4] = %s; true" % grab)
        changed = b.evaluate("""(() => { const a = webtest.shots[3].data, c = webtest.shots[4].data;
            let x0 = 1e9, y0 = 1e9, x1 = -1, y1 = -1;
            for (let i = 0; i < a.length; i += 4) if (a[i] !== c[i] || a[i+1] !== c[i+1] || a[i+2] !== c[i+2]) {
              const p = i >> 2, x = p % 960, y = (p / 960) | 0;
              x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y); }
            return x1 < 0 ? null : [x0, y0, x1, y1]; })()""")
        assert changed is not None, "the pause overlay's clock did not move"
        assert changed[3] - changed[1] < 80, "more than the clock changed while paused: %s" % changed
        fps = b.evaluate("""new Promise(ok => { const f0 = Module.rlweb.frames, t0 = performance.now();
            setTimeout(() => ok((Module.rlweb.frames - f0) * 1000 / (performance.now() - t0)), 1000); })""")
        print("    real page: first frame %.0f ms after navigation start, %.1f frames per second" % (load_ms, fps))
        no_console_errors(b)
    finally:
        b.close()


# save.dat as IndexedDB holds it for the page, or null.
STORED_RECORD = """new Promise((ok, fail) => {
    const r = indexedDB.open('/persist');
    r.onerror = () => fail(r.error);
    r.onsuccess = () => {
      const g = r.result.transaction('FILE_DATA').objectStore('FILE_DATA').get('/persist/save.dat');
      g.onsuccess = () => ok(g.result ? new TextDecoder().decode(g.result.contents) : null);
      g.onerror = () => fail(g.error); }; })"""


def test_full_run_saved_and_kept(site, native):
    """The whole run played by real key events, saved with Escape on the
    completion message, stored in IndexedDB; after a reload of the real page,
    Scores shows that record."""
    full_run = read(os.path.join(SOLUTIONS, "full_run.txt"))
    rows, saved, _ = native.run(full_run)
    assert saved, "the native run saved nothing"
    _, _, stats = native.run("1 DOWN\n1\n1 ENTER\n3\n", shots=[3], save=saved)
    b = open_browser()
    try:
        b.navigate(test_page(site, step=True))
        play_real_keys(b, full_run)
        b.wait_for("Module.rlweb.storedSyncs >= 1 && !Module.rlweb.storageBusy()")
        stored = b.evaluate(STORED_RECORD)
        assert stored == saved, "stored %r, the desktop build saves %r" % (stored, saved)
        expect_same_sounds(b, rows)
        no_console_errors(b)
        b.navigate(site.base + "/site/index.html")
        b.wait_for("Module.rlweb && Module.rlweb.frames > 2")
        for key in ("DOWN", "ENTER"):
            frames = b.evaluate("Module.rlweb.frames")
            b.key(key, True)
            b.wait_for("Module.rlweb.frames > %d + 2" % frames)
            b.key(key, False)
            b.wait_for("Module.rlweb.frames > %d + 6" % frames)
        b.evaluate("""window.webtest = {shots: {0: (() => { const c = document.getElementById('canvas');
            return c.getContext('2d').getImageData(0, 0, c.width, c.height); })()}}; true""")
        install_page_compare(b)
        expect_same_picture(b, 0, png_url(site, stats[3]), "Scores after a reload")
        # Enter on the statistics screen wipes the record, in storage too.
        syncs = b.evaluate("Module.rlweb.storedSyncs")
        b.key("ENTER", True)
        b.key("ENTER", False)
        b.wait_for("Module.rlweb.storedSyncs > %d && !Module.rlweb.storageBusy()" % syncs)
        assert b.evaluate(STORED_RECORD) is None, "the wiped record is still stored"
        no_console_errors(b)
    finally:
        b.close()


def test_exit_ends_the_page(site, native):
    """"Exit" on the menu ends the game; the page says so and offers a new start."""
    b = open_browser()
    try:
        b.navigate(site.base + "/site/index.html")
        b.wait_for("Module.rlweb && Module.rlweb.frames > 2")
        for key in ("DOWN", "DOWN"):
            frames = b.evaluate("Module.rlweb.frames")
            b.key(key, True)
            b.wait_for("Module.rlweb.frames > %d + 2" % frames)
            b.key(key, False)
            b.wait_for("Module.rlweb.frames > %d + 6" % frames)
        b.key("ENTER", True)
        b.key("ENTER", False)
        text = b.wait_for("document.getElementById('overlay').textContent.includes('ended')"
                          " && document.getElementById('overlay').textContent")
        assert "The game has ended." in text, text
        assert b.evaluate("!!document.querySelector('#overlay button')"), "no way to start again"
        no_console_errors(b)
    finally:
        b.close()


def test_bad_data_files(site, native):
    """A damaged or missing sheet, a missing map, a missing data package."""
    def damage(name):
        def change(assets):
            with open(os.path.join(assets, name), "r+b") as f:
                f.truncate(40)
        return change

    def remove(name):
        return lambda assets: os.remove(os.path.join(assets, name))

    def site_files_but(*left_out):
        return [f for f in os.listdir(os.path.join(site.web_build, "site")) if f not in left_out]

    # Each case as the desktop build plays it: its exit status, its own
    # lines, and the picture of the last frame, which the web build must match.
    cases = [("no_tiles", remove("tiles.png"), "[ERROR] Couldn't load tiles!"),
             ("bad_sprites", damage("sprites.png"), "[ERROR] Couldn't load sprites!"),
             ("bad_font", damage("kongtext.ttf"), "built-in font"),
             ("bad_sound", damage("pickup.ogg"), "pickup.ogg"),
             ("no_map", remove("map.map"), "[PANIC] Cannot open map file!")]
    script = "1 ENTER\n30\n"
    b = open_browser()
    try:
        for name, change, line in cases:
            url, assets = site.variant(name, change)
            status, native_lines, pictures = native.run_with(assets, script, shots=[30])
            ends = status != 0
            b.navigate(site.base + url + "?shots=30&script=" + site.put(script, ".txt"))
            b.wait_for("webtest.exitCode !== null", timeout=60)
            lines = b.evaluate("webtest.lines")
            assert any(line in l for l in lines), "%s: no line %r in %s" % (name, line, lines)
            for l in native_lines:
                assert l in lines, "%s: the desktop says %r, the web build does not: %s" % (name, l, lines)
            assert b.evaluate("webtest.exitCode") == status, "%s: exit status" % name
            if not ends:
                assert b.evaluate("webtest.ended") == 31, "%s: the game did not play on" % name
                expect_same_picture(b, 30, png_url(site, pictures[30]), name)
            no_console_errors(b)
            shutil.rmtree(assets)
        # The real page without its map: the panic on the page.
        os.mkdir(os.path.join(site.root, "nomap"))
        for f in site_files_but("glimmerpath.data", "glimmerpath-data.js"):
            shutil.copy(os.path.join(site.web_build, "site", f), os.path.join(site.root, "nomap"))
        for f in ("glimmerpath.data", "glimmerpath-data.js"):
            shutil.copy(os.path.join(site.root, "no_map", f), os.path.join(site.root, "nomap"))
        write_data_sum(os.path.join(site.root, "nomap"))
        b.navigate(site.base + "/nomap/index.html")
        text = b.wait_for("document.getElementById('overlay').textContent.includes('PANIC')"
                          " && document.getElementById('overlay').textContent")
        assert "[PANIC] Cannot open map file!" in text, text
        assert any("[PANIC] Cannot open map file!" in t for _, t in b.console), b.console
        no_console_errors(b)
        # The real page without its data package: the page says so.
        os.mkdir(os.path.join(site.root, "nodata"))
        for f in site_files_but("glimmerpath.data"):
            shutil.copy(os.path.join(site.web_build, "site", f), os.path.join(site.root, "nodata"))
        b.navigate(site.base + "/nodata/index.html")
        text = b.wait_for("document.getElementById('overlay').textContent.includes('could not be loaded')"
                          " && document.getElementById('overlay').textContent")
        assert "The game could not be loaded (glimmerpath.data: 404)." in text, text
        # Chromium puts the failed request in the page's console; Firefox only in its network log.
        if b.name == "chromium":
            assert any("404" in e or "Not Found" in e or "not found" in e.lower() for e in b.errors()), b.errors()
    finally:
        b.close()


def test_blocked_storage(site, native):
    """Without IndexedDB (a private window, storage blocked) the game plays;
    the finished run is not stored, the page says so, nothing fails."""
    full_run = read(os.path.join(SOLUTIONS, "full_run.txt"))
    b = open_browser()
    try:
        b.add_init_script("Object.defineProperty(window, 'indexedDB', {get() {"
                      " throw new DOMException('The user denied permission to access the database.',"
                      " 'SecurityError'); }});")
        b.navigate(test_page(site, full_run))
        b.wait_for("webtest.exitCode !== null", timeout=120)
        assert b.evaluate("webtest.exitCode") == 0
        notices = b.evaluate("webtest.notices")
        assert any("keeps no record" in n for n in notices), (notices, b.console[:5])
        assert any("was not stored" in n for n in notices), notices
        no_console_errors(b)
    finally:
        b.close()
    b = open_browser()
    try:
        # Storage that is there but full: the sync fails and the page says so.
        # Chromium's quota is set through DevTools; Firefox has no such call,
        # so there the store refuses the record as a full one does.
        b.navigate(site.base + "/webtest/test.html?script=" + site.put("1\n", ".txt"))
        b.wait_for("webtest.exitCode !== null")
        if b.name == "chromium":
            b.send("Storage.overrideQuotaForOrigin", origin=site.base, quotaSize=1)
        else:
            b.add_init_script("IDBObjectStore.prototype.put = function () {"
                              " throw new DOMException('The quota has been exceeded.', 'QuotaExceededError'); };")
        b.navigate(test_page(site, full_run))
        b.wait_for("webtest.exitCode !== null", timeout=120)
        b.wait_for("webtest.notices.length > 0", timeout=60)
        notices = b.evaluate("webtest.notices")
        assert any("could not be stored" in n for n in notices), notices
        if b.name == "firefox":
            assert any("is full" in n for n in notices), notices
        assert b.evaluate("webtest.exitCode") == 0
        no_console_errors(b)
    finally:
        b.close()


def test_gamepad(site, native):
    """A standard-mapped gamepad plugged in during the menu: its A button
    chooses Play Game, and the stick runs only at full deflection."""
    fake = """(() => {
      const pad = {id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
                   buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0})),
                   axes: [0, 0, 0, 0]};
      let plugged = false;
      navigator.getGamepads = () => plugged ? [pad] : [];
      window.testPad = {
        plug() { plugged = true; const e = new Event('gamepadconnected'); e.gamepad = pad;
                 window.dispatchEvent(e); },
        button(i, down) { pad.buttons[i] = {pressed: down, touched: down, value: down ? 1 : 0}; },
        axis(i, v) { pad.axes[i] = v; },
      };
    })();"""
    script = "10\n1 PAD_A\n1\n40\n30 LX=0.95\n30 LX=1\n"
    # The pad arrives in frame 5, holding nothing.
    last = frame_count(script) - 1
    rows, _, pictures = native.run(script, shots=[last])
    b = open_browser()
    try:
        b.add_init_script(fake)
        b.navigate(test_page(site, step=True, shots=[last]))
        b.wait_for("window.webtest && webtest.atGate()")
        b.evaluate("webtest.step(5)")
        b.evaluate("testPad.plug(); true")
        b.evaluate("webtest.step(5)")
        b.evaluate("testPad.button(0, true); true")
        b.evaluate("webtest.step(1)")
        b.evaluate("testPad.button(0, false); true")
        b.evaluate("webtest.step(41)")
        b.evaluate("testPad.axis(0, 0.95); true")
        b.evaluate("webtest.step(30)")
        b.evaluate("testPad.axis(0, 1); true")
        b.evaluate("webtest.step(30)")
        b.wait_for("webtest.shots[%d]" % last)
        assert rows[last]["screen"] != rows[0]["screen"], "the native run never left the menu"
        expect_same_picture(b, last, png_url(site, pictures[last]), "played with the gamepad")
        no_console_errors(b)
    finally:
        b.close()


def test_hidden_page_is_no_long_frame(site, native):
    """A stall of the page counts as a long frame, as on the desktop; time
    while the page is hidden (no animation frames come) does not: the frame
    after it is an ordinary one. Judged by the frame times the game itself
    is given (GetFrameTime, as the page lists them), not by a clock here."""
    ordinary = 1 / 60
    # Busy for 600 ms inside the page, between two of its frames, then lists
    # the frame times from the next frame on; `hide` makes it a hidden stretch.
    stall = ("(() => { const hide = %s;"
             " const seen = (h) => { Object.defineProperty(document, 'hidden',"
             "   {configurable: true, get: () => h}); document.dispatchEvent(new Event('visibilitychange')); };"
             " if (hide) seen(true);"
             " const end = performance.now() + 600; while (performance.now() < end) {}"
             " if (hide) { seen(false); delete document.hidden; }"
             " Module.rlweb.frameTimes = []; return true; })()")
    b = open_browser()
    try:
        b.navigate(site.base + "/site/index.html")
        b.wait_for("Module.rlweb && Module.rlweb.frames > 5")
        for hide in (False, True):
            b.evaluate(stall % ("true" if hide else "false"))
            after = b.wait_for("Module.rlweb.frameTimes.length > 0 && Module.rlweb.frameTimes")[0]
            if hide:
                assert abs(after - ordinary) < 1e-6, \
                    "the frame after a hidden stretch was given %.4f s, not %.4f s" % (after, ordinary)
            else:
                assert after > 1.5 * ordinary, \
                    "the frame after a 600 ms stall was given only %.4f s" % after
        no_console_errors(b)
    finally:
        b.close()


TESTS = [test_golden_pictures, test_level0_by_real_keys, test_real_page_menu_pause_and_stats,
         test_full_run_saved_and_kept, test_exit_ends_the_page, test_bad_data_files,
         test_blocked_storage, test_gamepad, test_hidden_page_is_no_long_frame]
