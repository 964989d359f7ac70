"""What the browser tests share: replay scripts, the desktop build's replay
runner, the served folder, the browser a test runs in (headless Chromium or
Firefox ESR) and helpers over a page."""
import base64
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bidi  # noqa: E402
import cdp  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
GOLDEN = os.path.join(ROOT, "tests", "replay", "golden")
SOLUTIONS = os.path.join(ROOT, "levels", "solutions")
EMSCRIPTEN_PACKAGER = "/usr/share/emscripten/tools/file_packager.py"


# ---- The browser ------------------------------------------------------------

# Every test runs in each of these in turn (the runner sets BROWSER), except
# those marked chromium_only.
BROWSERS = ("chromium", "firefox")
BROWSER = os.environ.get("GLIMMERPATH_WEB_BROWSER", "chromium")


def open_browser(chromium_flags=(), display=None):
    """A fresh browser of the kind the run is in, with one page: cdp.Browser
    or bidi.Browser, which answer the same calls. chromium_flags go to
    Chromium only. With a display (a Display) it opens a window there
    instead of running headless."""
    env = {"DISPLAY": display.name} if display else None
    if BROWSER == "firefox":
        return bidi.Browser(headless=display is None, env=env)
    return cdp.Browser(extra_flags=chromium_flags, headless=display is None, env=env)


class Display:
    """A virtual X display (Xvfb) with a window manager (openbox), which
    makes a fullscreen window fill the screen as a desktop's would."""

    def __init__(self, width=1280, height=800):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        # Xvfb writes its display number once it accepts clients.
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            self.xvfb.kill()
            self.xvfb.wait()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        env = {**os.environ, "DISPLAY": self.name}
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # wmctrl answers once a window manager has taken the screen.
        for _ in range(600):
            if subprocess.run(["wmctrl", "-m"], env=env, capture_output=True).returncode == 0:
                break
            if self.wm.poll() is not None:
                break
            subprocess.run(["xdpyinfo"], env=env, capture_output=True)  # one round trip to the server
        else:
            self.close()
            raise RuntimeError("openbox did not take the display")

    def close(self):
        for proc in (self.wm, self.xvfb):
            proc.terminate()
            try:
                proc.wait(20)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()


def chromium_only(why):
    """Marks a test that needs a part of Chromium's DevTools protocol that
    Firefox's WebDriver BiDi has no counterpart for; why says which."""
    def mark(test):
        test.chromium_only = why
        return test
    return mark


# ---- Scripts ---------------------------------------------------------------

def script_runs(text):
    """A replay script as (count, [tokens]) runs, comments and blanks left out."""
    runs = []
    for line in text.splitlines():
        line = line.split("#", 1)[0].split()
        if line:
            runs.append((int(line[0]), line[1:]))
    return runs


def first_frames(text, n):
    """The first n frames of a script, as a script."""
    out = []
    for count, tokens in script_runs(text):
        if n <= 0:
            break
        take = min(count, n)
        out.append(" ".join([str(take)] + tokens))
        n -= take
    return "\n".join(out) + "\n"


def frame_count(text):
    return sum(c for c, _ in script_runs(text))


def read(path):
    with open(path) as f:
        return f.read()


# ---- The native replay runner ----------------------------------------------

class Native:
    def __init__(self, desktop_build):
        self.runner = os.path.join(desktop_build, "tools", "replay", "glimmerpath-replay")
        if not os.access(self.runner, os.X_OK):
            raise SystemExit("no replay runner at %s: build the desktop game first" % self.runner)
        # Each run's folder lives in this one, which main removes at the end.
        self.scratch = tempfile.mkdtemp(prefix="glimmerpath-native-")

    def run_with(self, assets, script, shots=()):
        """Plays script natively on another assets/; returns (exit status,
        the game's own lines on standard output, {frame: png path})."""
        work = tempfile.mkdtemp(dir=self.scratch)
        os.symlink(assets, os.path.join(work, "assets"))
        with open(os.path.join(work, "script.txt"), "w") as f:
            f.write(script)
        args = [self.runner]
        for k in shots:
            args += ["--shot", "%d:shot_%d.png" % (k, k)]
        r = subprocess.run(args + ["script.txt"], cwd=work, capture_output=True, text=True)
        lines = [l for l in r.stdout.splitlines() if l.startswith("[")]
        return r.returncode, lines, {k: os.path.join(work, "shot_%d.png" % k) for k in shots}

    def run(self, script, shots=(), seed=1, save=None):
        """Plays script natively; returns (trace rows, save.dat text or None, {frame: png path})."""
        work = tempfile.mkdtemp(dir=self.scratch)
        os.symlink(os.path.join(ROOT, "assets"), os.path.join(work, "assets"))
        with open(os.path.join(work, "script.txt"), "w") as f:
            f.write(script)
        if save is not None:
            with open(os.path.join(work, "save.dat"), "w") as f:
                f.write(save)
        args = [self.runner, "--seed", str(seed), "--trace", "trace.csv"]
        for k in shots:
            args += ["--shot", "%d:shot_%d.png" % (k, k)]
        subprocess.run(args + ["script.txt"], cwd=work, check=True, stdout=subprocess.DEVNULL)
        import csv
        with open(os.path.join(work, "trace.csv")) as f:
            rows = list(csv.DictReader(f))
        saved = None
        if os.path.exists(os.path.join(work, "save.dat")):
            saved = read(os.path.join(work, "save.dat"))
        return rows, saved, {k: os.path.join(work, "shot_%d.png" % k) for k in shots}


# ---- The served folder -----------------------------------------------------

class Site:
    """A folder served on 127.0.0.1: the site, the test page, the golden
    pictures, and scripts and pictures the tests put there."""

    def __init__(self, web_build):
        self.root = tempfile.mkdtemp(prefix="glimmerpath-served-")
        for name, target in (("site", os.path.join(web_build, "site")),
                             ("webtest", os.path.join(web_build, "webtest")),
                             ("golden", GOLDEN)):
            if not os.path.isdir(target):
                raise SystemExit("missing %s: build the web game first (tools/web.sh --build-only)" % target)
            os.symlink(target, os.path.join(self.root, name))
        os.mkdir(os.path.join(self.root, "files"))
        self.web_build = web_build
        self.server, self.base = cdp.serve(self.root)
        self.count = 0

    def put(self, data, suffix):
        """Serves data (text or bytes); returns its URL path."""
        self.count += 1
        name = "f%d%s" % (self.count, suffix)
        with open(os.path.join(self.root, "files", name), "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
        return "/files/" + name

    def variant(self, name, change):
        """A copy of the test page whose data package holds assets/ changed by
        change(folder); served at /NAME/test.html."""
        folder = os.path.join(self.root, name)
        os.mkdir(folder)
        for f in ("test.html", "glimmerpath-webtest.js", "glimmerpath-webtest.wasm"):
            shutil.copy(os.path.join(self.web_build, "webtest", f), folder)
        assets = tempfile.mkdtemp(prefix="glimmerpath-assets-")
        shutil.rmtree(assets)
        shutil.copytree(os.path.join(ROOT, "assets"), assets)
        change(assets)
        subprocess.run(["/usr/bin/python3", EMSCRIPTEN_PACKAGER, "glimmerpath.data",
                        "--preload", assets + "@/assets", "--js-output=glimmerpath-data.js"],
                       cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env={**os.environ, "NODE_PATH": "/usr/share/nodejs"})
        return "/%s/test.html" % name, assets


# ---- Helpers over a page ---------------------------------------------------

def test_page(site, script=None, shots=(), hold=False, step=False, seed=1, save=None, keep=False,
              trace=False, stops=()):
    """The test page's URL. It empties the origin's storage first unless
    keep (a page that reads what an earlier one stored); save is save.dat's
    text as the game starts; trace asks for the replay runner's trace; a
    save of the record stands at each of the steps in stops."""
    from urllib.parse import urlencode
    q = {}
    if script is not None:
        q["script"] = site.put(script, ".txt")
    if step:
        q["step"] = "1"
    if shots:
        q["shots"] = ",".join(str(k) for k in shots)
    if hold:
        q["hold"] = "1"
    if seed != 1:
        q["seed"] = str(seed)
    if save is not None:
        q["save"] = save
    if keep:
        q["keep"] = "1"
    if trace:
        q["trace"] = "1"
    if stops:
        q["stops"] = ",".join(stops)
    return site.base + "/webtest/test.html?" + urlencode(q)


def install_page_compare(browser):
    """On the real page, which has no test hook: webtest.compare(k, url)
    compares the canvas grabbed into webtest.shots[k] with a PNG, as the
    test page's own compare does."""
    browser.evaluate("""webtest.compare = async (k, url) => {
        const bmp = await createImageBitmap(await (await fetch(url)).blob(),
            {premultiplyAlpha: 'none', colorSpaceConversion: 'none'});
        const c = new OffscreenCanvas(bmp.width, bmp.height), x = c.getContext('2d');
        x.drawImage(bmp, 0, 0);
        const e = x.getImageData(0, 0, bmp.width, bmp.height).data, a = webtest.shots[k].data;
        let n = 0, first = null;
        for (let i = 0; i < a.length; i++) if (a[i] !== e[i]) { n++; if (first === null) first = i >> 2; }
        return {differing: n, first: first}; }; true""")


def expect_same_picture(browser, frame, url, what):
    r = browser.evaluate("webtest.compare(%d, %r)" % (frame, url))
    assert "error" not in r, "%s: %s" % (what, r["error"])
    assert r["differing"] == 0, "%s: %d pixels differ, the first at %s" % (what, r["differing"], r["first"])


def expect_screenshot_same(browser, frame, what):
    """The page as the browser shows it, cut to the canvas, equals the shot."""
    box = browser.evaluate("(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
                           " return {x: r.left, y: r.top, width: r.width, height: r.height}; })()")
    png = browser.screenshot_png(clip=box)
    r = browser.evaluate("webtest.compareScreenshot(%d, %r)" % (frame, base64.b64encode(png).decode()))
    assert "error" not in r, "%s: %s" % (what, r["error"])
    assert r["differing"] == 0, "%s on screen: %d pixels differ, the first at %s" % (
        what, r["differing"], r["first"])


def play_real_keys(browser, script):
    """Plays a script on a stepped test page by real key events: each key goes
    down and up through the browser's input pipeline before the frame that
    holds it; then the frames run."""
    browser.wait_for("window.webtest && webtest.atGate()")
    # The canvas takes the keyboard when clicked, as a player gives it.
    browser.click(480, 272)
    assert browser.evaluate("document.activeElement.id") == "canvas", "a click did not focus the canvas"
    held = set()
    for count, tokens in script_runs(script):
        want = set(tokens)
        for k in sorted(held - want):
            browser.key(k, False)
        for k in sorted(want - held):
            browser.key(k, True)
        held = want
        browser.evaluate("webtest.step(%d)" % count)
    for k in sorted(held):
        browser.key(k, False)


def expect_same_sounds(browser, rows):
    """The effects started, in order, with their volumes, as the desktop build's trace has them."""
    native = [s for r in rows if r["sounds"] for s in r["sounds"].split(";")]
    web = browser.evaluate("Module.rlweb.played.map(p => (p[0] - 1) + '@' + p[1])")
    assert web == native, "sounds differ: web %s, desktop %s" % (web[:12], native[:12])


def png_url(site, path):
    with open(path, "rb") as f:
        return site.put(f.read(), ".png")


def no_console_errors(browser):
    errors = browser.errors()
    assert not errors, "errors in the browser's console: %s" % errors[:5]


def write_data_sum(folder):
    """Writes the size and SHA-256 of folder's game files into its
    index.html, as the build does for the page's checks."""
    import hashlib
    import json
    import re
    page_path = os.path.join(folder, "index.html")
    page = read(page_path)
    listed = json.loads(re.search(r"var gameFiles = (\{.*?\});", page).group(1))
    for name in listed:
        data = read_bytes(os.path.join(folder, name))
        listed[name] = [len(data), hashlib.sha256(data).hexdigest()]
    page = re.sub(r"var gameFiles = \{.*?\};", lambda m: "var gameFiles = %s;" % json.dumps(listed), page)
    with open(page_path, "w") as f:
        f.write(page)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()
