"""Headless Chromium driven over the DevTools protocol, for the browser tests.

Starts Debian's chromium with a fresh profile, serves a folder on 127.0.0.1,
and talks to its pages, each over its own connection: navigation,
JavaScript, real key events, screenshots, and every console message and
uncaught exception a page produces.
"""
import base64
import functools
import http.server
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import urllib.request

import websocket  # Debian's python3-websocket

import browser_start

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
STDERR_LINES_SHOWN = browser_start.STDERR_LINES_SHOWN

# KeyboardEvent.code, key and the legacy key code of the keys the tests press.
KEYS = {
    "ENTER": ("Enter", "Enter", 13), "ESCAPE": ("Escape", "Escape", 27),
    "SPACE": ("Space", " ", 32), "LEFT": ("ArrowLeft", "ArrowLeft", 37),
    "UP": ("ArrowUp", "ArrowUp", 38), "RIGHT": ("ArrowRight", "ArrowRight", 39),
    "DOWN": ("ArrowDown", "ArrowDown", 40), "P": ("KeyP", "p", 80), "Z": ("KeyZ", "z", 90),
    "F": ("KeyF", "f", 70),
}


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass

    def end_headers(self):
        # Every test loads fresh files: no cache between a build and a run.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


def serve(root):
    """Serves root on 127.0.0.1 on a free port; returns (server, base URL)."""
    handler = functools.partial(QuietHandler, directory=root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d" % server.server_address[1]


class Tab:
    """One page target of the browser, over its own DevTools websocket: its
    own commands, events, console and exceptions."""

    def __init__(self, ws_url, target_id=None):
        self.target_id = target_id
        self.ws = websocket.create_connection(ws_url, suppress_origin=True)
        self.next_id = 0
        self.replies = {}
        self.events = queue.Queue()
        self.console = []     # (level, text)
        self.exceptions = []  # text
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.send("Runtime.enable")
        self.send("Log.enable")
        self.send("Page.enable")

    def _read(self):
        while True:
            try:
                msg = json.loads(self.ws.recv())
            except Exception:
                return
            if "id" in msg:
                with self.lock:
                    slot = self.replies.get(msg["id"])
                if slot:
                    slot[1] = msg
                    slot[0].set()
                continue
            method = msg.get("method")
            params = msg.get("params", {})
            if method == "Runtime.consoleAPICalled":
                text = " ".join(str(a.get("value", a.get("description", ""))) for a in params["args"])
                self.console.append((params["type"], text))
            elif method == "Runtime.exceptionThrown":
                d = params["exceptionDetails"]
                self.exceptions.append(d.get("exception", {}).get("description") or d.get("text", ""))
            elif method == "Log.entryAdded":
                e = params["entry"]
                self.console.append((e["level"], e.get("text", "") + " " + e.get("url", "")))
            self.events.put((method, params))

    def send(self, method, timeout=120, **params):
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
        if "error" in reply:
            raise RuntimeError("%s: %s" % (method, reply["error"]))
        return reply.get("result", {})

    def evaluate(self, expression, timeout=120):
        """The value of a JavaScript expression; promises are awaited."""
        r = self.send("Runtime.evaluate", timeout=timeout, expression=expression,
                      awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in r:
            d = r["exceptionDetails"]
            raise RuntimeError("page script failed: %s" %
                               (d.get("exception", {}).get("description") or d.get("text")))
        return r["result"].get("value")

    def wait_for(self, expression, timeout=60):
        """Waits, inside the page, until the expression is truthy; returns its value."""
        return self.evaluate(
            "new Promise((ok, fail) => { const end = performance.now() + %d;"
            " (function poll() { let v; try { v = (%s); } catch (e) { v = undefined; }"
            " if (v) ok(v); else if (performance.now() > end) fail(new Error('timed out: ' + %s));"
            " else setTimeout(poll, 5); })(); })" % (timeout * 1000, expression, json.dumps(expression)),
            timeout=timeout + 30)

    def navigate(self, url):
        self.console.clear()
        self.exceptions.clear()
        self.send("Page.navigate", url=url)

    def reload(self):
        self.send("Page.reload", ignoreCache=True)

    def key(self, name, down):
        code, key, keycode = KEYS[name]
        params = {"type": "keyDown" if down else "keyUp", "code": code, "key": key,
                  "windowsVirtualKeyCode": keycode, "nativeVirtualKeyCode": keycode}
        if down and key == " ":
            params["text"] = " "
        self.send("Input.dispatchKeyEvent", **params)

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def screenshot_png(self, clip=None):
        params = {"format": "png"}
        if clip:
            params["clip"] = {**clip, "scale": 1}
        return base64.b64decode(self.send("Page.captureScreenshot", **params)["data"])

    def errors(self):
        """Console errors and uncaught exceptions so far."""
        return [t for level, t in self.console if level in ("error", "assert")] + self.exceptions

    def add_init_script(self, source):
        """Runs source in every new document of the page before its own scripts."""
        self.send("Page.addScriptToEvaluateOnNewDocument", source=source)

    def set_viewport(self, width, height, scale=1):
        self.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=scale, mobile=False)

    def disconnect(self):
        try:
            self.ws.close()
        except Exception:
            pass


class Browser(Tab):
    """One headless Chromium; as a Tab, its first page. new_tab opens more,
    each driven over its own connection."""

    name = "chromium"

    def __init__(self, extra_flags=(), headless=True, env=None):
        self.profile = tempfile.mkdtemp(prefix="glimmerpath-chromium-")
        flags = [
            "--remote-debugging-port=0", "--remote-allow-origins=*",
            "--user-data-dir=" + self.profile, "--no-first-run", "--no-default-browser-check",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-default-apps", "--disable-extensions", "--metrics-recording-only",
            "--disable-client-side-phishing-detection", "--disable-domain-reliability",
            "--autoplay-policy=no-user-gesture-required", "--window-size=1024,700",
            "--disable-renderer-backgrounding", "--disable-background-timer-throttling",
            "--disable-backgrounding-occluded-windows",
        ]
        # Root has no setuid sandbox to drop into; a normal user's Chromium
        # uses user namespaces, or chromium-sandbox where it may not.
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        # Without headless it opens a window on env's DISPLAY (a virtual one).
        if headless:
            flags.insert(0, "--headless=new")
        # Chromium names its DevTools port on standard error once it listens.
        started = browser_start.BrowserProcess(
            [CHROMIUM, *flags, *extra_flags, "about:blank"], {**os.environ, **(env or {})},
            "DevTools listening on ws://", "chromium", "DevTools endpoint", self.profile)
        self.proc = started.proc
        port = int(started.listening_line.split("ws://127.0.0.1:")[1].split("/")[0])
        self.port = port
        self.tabs = []
        with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port) as r:
            pages = [t for t in json.load(r) if t["type"] == "page"]
        Tab.__init__(self, pages[0]["webSocketDebuggerUrl"], pages[0]["id"])

    def new_tab(self, url, init_script=None):
        """Opens url in a new window of this browser (the same profile, so the
        same storage and locks) and connects to its page target on a
        websocket of its own; every window is shown, none held back.
        init_script runs in its documents before their own."""
        target = self.send("Target.createTarget", url="about:blank", newWindow=True)["targetId"]
        tab = Tab("ws://127.0.0.1:%d/devtools/page/%s" % (self.port, target), target)
        self.tabs.append(tab)
        if init_script:
            tab.add_init_script(init_script)
        tab.navigate(url)
        return tab

    def close(self):
        for tab in self.tabs:
            tab.disconnect()
        self.disconnect()
        self.proc.terminate()
        try:
            self.proc.wait(20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.profile, ignore_errors=True)
