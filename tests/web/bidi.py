"""Headless Firefox ESR driven over WebDriver BiDi, for the browser tests.

The same calls as cdp.Browser (navigation, JavaScript, real key events and
clicks, screenshots, the console) so a test runs in either browser. Starts
Debian's firefox-esr with a fresh profile and --remote-debugging-port, opens
a BiDi session on its websocket (/session) and talks to its tabs, each a
browsing context of its own.
"""
import base64
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading

import websocket  # Debian's python3-websocket

import browser_start

FIREFOX = shutil.which("firefox-esr") or "/usr/bin/firefox-esr"
STDERR_LINES_SHOWN = browser_start.STDERR_LINES_SHOWN
LISTENING = "WebDriver BiDi listening on ws://"

# The WebDriver key values of the keys the tests press (the browser makes
# KeyboardEvent.code from them as from a US keyboard; Enter is U+E006, the
# main key, as U+E007 is the keypad's).
KEYS = {
    "ENTER": "\ue006", "ESCAPE": "\ue00c", "SPACE": " ", "LEFT": "\ue012", "UP": "\ue013",
    "RIGHT": "\ue014", "DOWN": "\ue015", "P": "p", "Z": "z", "F": "f",
}

# A profile that starts quietly: no first-run pages, no update or telemetry
# traffic, pop-ups allowed, sound without a gesture, as the Chromium the
# tests start is told.
PREFS = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "browser.aboutwelcome.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
    "app.normandy.enabled": False,
    "messaging-system.rsexperimentloader.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "extensions.update.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "dom.disable_open_during_load": False,
    "browser.link.open_newwindow": 3,
    "media.autoplay.default": 0,
    "media.autoplay.blocking_policy": 0,
    "media.autoplay.block-webaudio": False,
    "full-screen-api.warning.timeout": 0,
    "full-screen-api.allow-trusted-requests-only": False,
    "full-screen-api.transition-duration.enter": "0 0",
    "full-screen-api.transition-duration.leave": "0 0",
    "dom.min_background_timeout_value": 4,
    "dom.timeout.enable_budget_timer_throttling": False,
}


# The X keysyms of the keys, for input through the X server.
X_KEYS = {"ENTER": "Return", "ESCAPE": "Escape", "SPACE": "space", "LEFT": "Left", "UP": "Up",
          "RIGHT": "Right", "DOWN": "Down", "P": "p", "Z": "z", "F": "f"}

# Counts the input events the page has seen, before any of its own listeners.
INPUT_SEEN = """window.inputSeen = 0;
for (const kind of ['keydown', 'keyup', 'pointerup'])
  addEventListener(kind, () => { window.inputSeen++; }, true);"""


def remote_value(v):
    """A BiDi RemoteValue as the Python value JSON would give."""
    kind = v.get("type")
    if kind in ("undefined", "null"):
        return None
    if kind in ("string", "boolean"):
        return v["value"]
    if kind == "number":
        x = v["value"]
        if isinstance(x, str):  # NaN, -0, Infinity, -Infinity
            return {"NaN": float("nan"), "-0": -0.0, "Infinity": float("inf"),
                    "-Infinity": float("-inf")}[x]
        return x
    if kind == "bigint":
        return int(v["value"])
    if kind in ("array", "set"):
        return [remote_value(x) for x in v.get("value", [])]
    if kind in ("object", "map"):
        out = {}
        for key, x in v.get("value", []):
            out[key if isinstance(key, str) else str(remote_value(key))] = remote_value(x)
        return out
    if kind == "date":
        return v["value"]
    return {"type": kind}


def log_text(entry):
    text = entry.get("text") or ""
    if not text and entry.get("args"):
        text = " ".join(str(remote_value(a)) for a in entry["args"])
    return text


class Tab:
    """One top-level browsing context of the browser (a tab or window): the
    calls of cdp.Tab over the session's one websocket, each command aimed at
    this context and its own console and exceptions."""

    def __init__(self, session, context):
        self.session = session
        self.context = context
        self.console = []     # (level, text)
        self.exceptions = []  # text
        self.preload_scripts = []
        self.x_env = None
        session.tabs[context] = self

    def send(self, method, timeout=120, **params):
        return self.session.send_command(method, timeout, params)


    def evaluate(self, expression, timeout=120):
        """The value of a JavaScript expression; promises are awaited."""
        r = self.send("script.evaluate", timeout=timeout, expression=expression,
                      target={"context": self.context}, awaitPromise=True,
                      resultOwnership="none", userActivation=True)
        if r.get("type") == "exception":
            d = r.get("exceptionDetails", {})
            raise RuntimeError("page script failed: %s" % (d.get("text") or d))
        return remote_value(r["result"])

    def wait_for(self, expression, timeout=60):
        """Waits, inside the page, until the expression is truthy; returns its value."""
        return self.evaluate(
            "new Promise((ok, fail) => { const end = performance.now() + %d;"
            " (function poll() { let v; try { v = (%s); } catch (e) { v = undefined; }"
            " if (v) ok(v); else if (performance.now() > end) fail(new Error('timed out: ' + %s));"
            " else setTimeout(poll, 5); })(); })" % (timeout * 1000, expression, json.dumps(expression)),
            timeout=timeout + 30)

    def add_init_script(self, source):
        """Runs source in every new document of the tab before its own scripts."""
        r = self.send("script.addPreloadScript", contexts=[self.context],
                      functionDeclaration="() => {\n%s\n}" % source)
        self.preload_scripts.append(r["script"])

    def navigate(self, url):
        self.console.clear()
        self.exceptions.clear()
        self.send("browsingContext.navigate", context=self.context, url=url, wait="interactive")

    def reload(self):
        self.send("browsingContext.reload", context=self.context, ignoreCache=True, wait="interactive")

    def set_viewport(self, width, height, scale=1):
        self.send("browsingContext.setViewport", context=self.context,
                  viewport={"width": width, "height": height}, devicePixelRatio=scale)

    def _x_input(self, *args):
        # The Escape that leaves fullscreen is the browser's own: the page
        # sees neither of its events, only the end of fullscreen, which
        # Firefox makes at the release; the press shows nothing to wait for.
        seen, full = self.evaluate("[window.inputSeen, !!document.fullscreenElement]")
        subprocess.run(["xdotool", *args], env=self.x_env, check=True)
        if full and args[:2] == ("keydown", "Escape"):
            return
        self.wait_for("window.inputSeen > %d || !!document.fullscreenElement !== %s" % (
            seen, "true" if full else "false"))

    def key(self, name, down):
        if self.x_env:
            return self._x_input("keydown" if down else "keyup", X_KEYS[name])
        self.send("input.performActions", context=self.context, actions=[
            {"type": "key", "id": "keyboard",
             "actions": [{"type": "keyDown" if down else "keyUp", "value": KEYS[name]}]}])

    def click(self, x, y):
        if self.x_env:
            left, top = self.evaluate("[mozInnerScreenX, mozInnerScreenY]")
            return self._x_input("mousemove", "--sync", str(round(left + x)), str(round(top + y)),
                                 "click", "1")
        self.send("input.performActions", context=self.context, actions=[
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
             "actions": [{"type": "pointerMove", "x": int(x), "y": int(y), "origin": "viewport"},
                         {"type": "pointerDown", "button": 0},
                         {"type": "pointerUp", "button": 0}]}])

    def screenshot_png(self, clip=None):
        params = {"context": self.context}
        if clip:
            params["clip"] = {"type": "box", "x": clip["x"], "y": clip["y"],
                              "width": clip["width"], "height": clip["height"]}
        return base64.b64decode(self.send("browsingContext.captureScreenshot", **params)["data"])

    def errors(self):
        """Console errors and uncaught exceptions so far."""
        return [t for level, t in self.console if level in ("error", "assert")] + self.exceptions


class Browser(Tab):
    """One Firefox; as a Tab, its first tab. new_tab opens more."""

    name = "firefox"

    def __init__(self, width=1024, height=700, headless=True, env=None):
        self.profile = tempfile.mkdtemp(prefix="glimmerpath-firefox-")
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for key, value in PREFS.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(key), json.dumps(value)))
        args = [FIREFOX, "--remote-debugging-port=0", "--profile", self.profile, "--no-remote",
                "--new-instance", "--window-size=%d,%d" % (width, height)]
        if headless:
            args.append("--headless")
        # Its caches go in the profile's folder, whoever runs it (nobody has no home).
        child_env = {**os.environ, **(env or {}), "HOME": self.profile,
                     "XDG_CACHE_HOME": os.path.join(self.profile, "cache"),
                     "MOZ_CRASHREPORTER_DISABLE": "1"}
        started = browser_start.BrowserProcess(args + ["about:blank"], child_env, LISTENING, "firefox",
                                               "WebDriver BiDi endpoint", self.profile)
        self.proc = started.proc
        url = "ws://" + started.listening_line.split(LISTENING, 1)[1].strip()
        self.ws = websocket.create_connection(url + "/session", suppress_origin=True)
        self.next_id = 0
        self.replies = {}
        self.events = queue.Queue()
        self.session = self
        self.tabs = {}        # context: Tab
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.send("session.new", capabilities={"alwaysMatch": {"acceptInsecureCerts": True}})
        tree = self.send("browsingContext.getTree", maxDepth=0)
        Tab.__init__(self, self, tree["contexts"][0]["context"])
        self.send("session.subscribe", events=["log.entryAdded"])
        # In a window on a display, clicks and keys are the X server's own
        # (xdotool), as a player's are: Firefox gives fullscreen only to a
        # focused window's real input. Each waits until the page has seen it.
        self.x_env = None if headless else child_env
        if self.x_env:
            self.add_init_script(INPUT_SEEN)

    def _read(self):
        while True:
            try:
                msg = json.loads(self.ws.recv())
            except Exception:
                return
            if msg.get("id") is not None:
                with self.lock:
                    slot = self.replies.get(msg["id"])
                if slot:
                    slot[1] = msg
                    slot[0].set()
                continue
            method = msg.get("method")
            params = msg.get("params", {})
            if method == "log.entryAdded":
                # Each entry goes to the tab it came from (the first if unnamed).
                tab = self.tabs.get(params.get("source", {}).get("context"), self)
                if params.get("type") == "javascript":
                    tab.exceptions.append(log_text(params))
                else:
                    level = params.get("level", "info")
                    tab.console.append(({"warn": "warning"}.get(level, level), log_text(params)))
            self.events.put((method, params))

    def send_command(self, method, timeout, params):
        """One BiDi command; its result."""
        with self.lock:
            self.next_id += 1
            mid = self.next_id
            slot = [threading.Event(), None]
            self.replies[mid] = slot
        self.ws.send(json.dumps({"id": mid, "method": method, "params": params}))
        if not slot[0].wait(timeout):
            raise TimeoutError(method)
        with self.lock:
            del self.replies[mid]
        reply = slot[1]
        if reply.get("type") == "error" or "error" in reply and "result" not in reply:
            raise RuntimeError("%s: %s: %s" % (method, reply.get("error"), reply.get("message")))
        return reply.get("result", {})

    def new_tab(self, url, init_script=None):
        """Opens url in a new window of this browser (the same profile, so the
        same storage) as a browsing context of its own, driven by the Tab
        returned; init_script runs in its documents before their own."""
        context = self.send("browsingContext.create", type="window")["context"]
        tab = Tab(self, context)
        if init_script:
            tab.add_init_script(init_script)
        tab.navigate(url)
        return tab

    def close(self):
        try:
            self.send("session.end", timeout=10)
        except Exception:
            pass
        try:
            self.ws.close()
        except Exception:
            pass
        self.proc.terminate()
        try:
            self.proc.wait(20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.profile, ignore_errors=True)
