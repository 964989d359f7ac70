#!/usr/bin/python3
"""How the web build runs in headless Chromium, beside the desktop build.

usage: bench.py WEB_BUILD DESKTOP_BUILD [SECONDS]

Web: time from navigation start to the first frame (the first load, and
the median of 4 reloads), the page's figure for each frame's task (from the
animation frame to the end of the browser's work of it) on the menu, in
level 0 standing and played (Enter, then running right and jumping) and in
the pause overlay (Escape), frames per second, the browser's main-thread
time per frame, the wasm memory and the JavaScript heap, and the site's size.
Desktop: the same play in a real window under Xvfb: time to the window,
CPU time per second and per frame at its 60 frames per second, and resident
memory. Prints figures; asserts nothing. Run it pinned to idle cores.
"""
import gzip
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def site_size(site):
    """The site's files' bytes, and gzipped (the precompressed forms beside them left out)."""
    raw = packed = 0
    for name in sorted(os.listdir(site)):
        if name.endswith((".gz", ".br")):
            continue
        with open(os.path.join(site, name), "rb") as f:
            data = f.read()
        raw += len(data)
        packed += len(gzip.compress(data, 9))
    return raw, packed


def web(web_build, seconds):
    server, base = cdp.serve(os.path.join(web_build, "site"))
    loads = []
    b = cdp.Browser()
    try:
        for _ in range(5):
            b.navigate(base + "/index.html")
            b.wait_for("window.Module && Module.rlweb && Module.rlweb.firstFrameAt > 0")
            loads.append(b.evaluate("Module.rlweb.firstFrameAt"))
        b.send("Performance.enable")

        def sample():
            m = {x["name"]: x["value"] for x in b.send("Performance.getMetrics")["metrics"]}
            r = b.evaluate("({frames: Module.rlweb.frames, busy: Module.rlweb.busy.total,"
                           " busyFrames: Module.rlweb.busy.frames, now: performance.now()})")
            return m, r

        def busy_per_frame(seconds):
            m_a, r_a = sample()
            time.sleep(seconds)
            m_b, r_b = sample()
            n = max(1, r_b["busyFrames"] - r_a["busyFrames"])
            return ((r_b["busy"] - r_a["busy"]) / n,
                    (m_b["TaskDuration"] - m_a["TaskDuration"]) * 1000 / max(1, r_b["frames"] - r_a["frames"]))

        menu_ms, menu_task_ms = busy_per_frame(min(seconds, 3))
        for key in ("ENTER",):
            b.key(key, True)
            b.key(key, False)
        time.sleep(0.5)
        still_ms, still_task_ms = busy_per_frame(min(seconds, 3))
        b.key("RIGHT", True)

        m0, r0 = sample()
        b.evaluate("Module.rlweb.busy.max = 0; true")
        end = time.monotonic() + seconds
        jump = False
        while time.monotonic() < end:
            jump = not jump
            b.key("SPACE", jump)
            time.sleep(0.4)
        m1, r1 = sample()
        b.key("SPACE", False)
        b.key("RIGHT", False)
        time.sleep(0.5)
        b.key("ESCAPE", True)
        b.key("ESCAPE", False)
        time.sleep(0.5)
        pause_ms, pause_task_ms = busy_per_frame(min(seconds, 3))
        frames = r1["frames"] - r0["frames"]
        elapsed_s = (r1["now"] - r0["now"]) / 1000
        busy_ms = (r1["busy"] - r0["busy"]) / max(1, r1["busyFrames"] - r0["busyFrames"])
        busy_max = b.evaluate("Module.rlweb.busy.max")
        task_ms = (m1["TaskDuration"] - m0["TaskDuration"]) * 1000 / max(1, frames)
        wasm_mb = b.evaluate("Module.HEAPU8.length") / 2**20
        heap_mb = m1["JSHeapUsedSize"] / 2**20
        errors = b.errors()
    finally:
        b.close()
        server.shutdown()
    raw, packed = site_size(os.path.join(web_build, "site"))
    print("web (headless Chromium):")
    print("  first frame after navigation start: first load %.0f ms, reloads median %.0f ms (%s)" %
          (loads[0], statistics.median(loads[1:]), ", ".join("%.0f" % x for x in loads)))
    print("  frame task (the page's figure): menu %.2f ms, level standing %.2f ms, pause overlay %.2f ms"
          " (pause / level playing %.2f)" % (menu_ms, still_ms, pause_ms, pause_ms / busy_ms))
    print("  browser main thread per frame (all tasks): menu %.2f ms, level standing %.2f ms,"
          " pause overlay %.2f ms" % (menu_task_ms, still_task_ms, pause_task_ms))
    print("  frames per second while playing: %.1f (%d frames in %.1f s)" % (frames / elapsed_s, frames, elapsed_s))
    print("  frame task (the page's figure), level playing: %.2f ms mean, %.2f ms worst" % (busy_ms, busy_max))
    print("  browser main thread per frame (all tasks): %.2f ms" % task_ms)
    print("  memory: wasm %.0f MiB, JavaScript heap %.1f MiB" % (wasm_mb, heap_mb))
    print("  site: %d bytes, %d bytes gzipped" % (raw, packed))
    if errors:
        print("  console errors: %s" % errors[:3])


def desktop(desktop_build, seconds):
    game = os.path.join(desktop_build, "glimmerpath")
    if not os.access(game, os.X_OK) or not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("desktop: no game at %s, or no Xvfb and xdotool; skipped" % game)
        return
    work = tempfile.mkdtemp(prefix="glimmerpath-bench-")
    os.symlink(os.path.join(ROOT, "assets"), os.path.join(work, "assets"))
    display = ":%d" % (100 + os.getpid() % 800)
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                             "-displayfd", "1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    xvfb.stdout.readline()  # the display number: the server is ready
    env = {**os.environ, "DISPLAY": display, "SDL_AUDIODRIVER": "dummy"}
    start = time.monotonic()
    proc = subprocess.Popen([game], cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        win = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "Glimmerpath"],
                             env=env, capture_output=True, text=True, timeout=60).stdout.split()[0]
        to_window = (time.monotonic() - start) * 1000
        subprocess.run(["xdotool", "windowfocus", "--sync", win], env=env, timeout=30)

        def key(action, name):
            subprocess.run(["xdotool", action, "--window", win, name], env=env, timeout=30)

        def cpu():
            with open("/proc/%d/stat" % proc.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

        key("key", "Return")
        key("keydown", "Right")
        c0, t0 = cpu(), time.monotonic()
        end = t0 + seconds
        jump = False
        while time.monotonic() < end:
            jump = not jump
            key("keydown" if jump else "keyup", "space")
            time.sleep(0.4)
        c1, t1 = cpu(), time.monotonic()
        with open("/proc/%d/status" % proc.pid) as f:
            rss = next(int(l.split()[1]) for l in f if l.startswith("VmRSS")) / 1024
        per_s = (c1 - c0) / (t1 - t0) * 1000
    finally:
        proc.terminate()
        proc.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    print("desktop (SDL2 under Xvfb):")
    print("  window shown after start: %.0f ms" % to_window)
    print("  CPU while playing: %.0f ms per second, %.2f ms per frame at 60 frames per second" % (per_s, per_s / 60))
    print("  resident memory: %.0f MiB" % rss)


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10
    web(os.path.abspath(sys.argv[1]), seconds)
    desktop(os.path.abspath(sys.argv[2]), seconds)


if __name__ == "__main__":
    main()
