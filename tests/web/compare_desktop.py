#!/usr/bin/python3
"""Plays seeded random replay scripts on the browser's test page and in the
desktop build's replay runner and compares them frame for frame: the trace
(every column, sounds included), the picture of every 10th frame, the exit
status and the save.dat left behind.

usage: compare_desktop.py WEB_BUILD DESKTOP_BUILD [--scripts N] [--seed S]
                          [--first I] [--keep DIR] [--show I]

Each script starts from its own save.dat, of one of the shapes in
SAVE_SHAPES (none, a record, empty, damaged, ...), and holds keys, gamepad
buttons, stick positions and frame times (DT=) as a player's run would.
Prints the first difference of each script and a total; exits 1 when any
differs. --show I prints script I and its starting save.dat and stops.
A benchmark-like check: the browser stage runs a handful (test_compare.py).
"""
import argparse
import csv
import io
import os
import random
import shutil
import subprocess
import sys
import time
from urllib.parse import urlencode

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
from harness import ROOT, Site  # noqa: E402

SHOT_EVERY = 10

# ---- Starting saves ----------------------------------------------------------

def _record(r):
    best = r.randrange(20000, 400000)
    least = r.randrange(0, 40)
    return ("%d,%d,%d,%d" % (best + r.randrange(0, 90000), best, least + r.randrange(0, 9), least)).encode()


# (name, bytes of save.dat from a generator; None: no save.dat)
SAVE_SHAPES = [
    ("none", lambda r: None),
    ("record", _record),
    ("record with a line end", lambda r: _record(r) + b"\n"),
    ("empty", lambda r: b""),
    ("zeros", lambda r: b"0,0,0,0"),
    ("two fields", lambda r: b"%d,%d" % (r.randrange(1000, 99999), r.randrange(1000, 99999))),
    ("negative", lambda r: b"-%d,-5,-3,-1" % r.randrange(1, 99999)),
    ("too large", lambda r: b"99999999999999999999,99999999999999999999,2147483648,99999999999"),
    ("blanks", lambda r: b" 83456 , 80000 ,3, 2"),
    ("words", lambda r: b"latest,best,deaths,least"),
    ("five fields", lambda r: _record(r) + b",17"),
    ("binary", lambda r: bytes(r.randrange(256) for _ in range(r.randrange(1, 64)))),
    ("long", lambda r: b"7" * r.randrange(4000, 9000) + b",1,2,3"),
    ("record then junk", lambda r: _record(r) + b"\nxyz,\x00\x01"),
]

# ---- Scripts -----------------------------------------------------------------

# What a line may hold, by what it is for, with weights: mostly running and
# jumping, with the keyboard's keys and the gamepad's buttons and stick mixed.
MOVES = [("RIGHT", 6), ("LEFT", 2), ("PAD_RIGHT", 5), ("PAD_LEFT", 2), ("LX=1", 4), ("LX=-1", 2),
         ("LX=0.5", 1), ("LX=-0.99", 1), ("LX=0.05", 1)]
JUMPS = [("SPACE", 4), ("UP", 2), ("Z", 2), ("PAD_A", 5), ("LY=-1", 1), ("LY=-0.4", 1)]
MENUS = [("ENTER", 3), ("ESCAPE", 2), ("P", 2), ("DOWN", 2), ("PAD_B", 3), ("PAD_UP", 2),
         ("PAD_DOWN", 3), ("LY=1", 1), ("PAD_A", 2), ("KP_ENTER", 1)]
FRAME_TIMES = [("DT=0", 1), ("DT=0.25", 1), ("DT=0.5", 2), ("DT=1", 2), ("DT=1.5", 2), ("DT=2", 2),
               ("DT=3", 1), ("DT=4", 1), ("DT=72", 1)]


def pick(r, table):
    return r.choices([t for t, _ in table], weights=[w for _, w in table])[0]


def random_script(r, frames):
    """A script of about `frames` frames: Play Game (or a wander in the menus
    first), then lines of moves, jumps, pauses and menu keys."""
    lines = []
    if r.random() < 0.8:
        lines.append("1 %s" % r.choice(["ENTER", "PAD_A", "ENTER", "KP_ENTER"]))
    else:
        for _ in range(r.randrange(1, 6)):
            lines.append("%d %s" % (r.randrange(1, 4), pick(r, MENUS)))
            lines.append("%d" % r.randrange(1, 3))
    total = sum(int(l.split()[0]) for l in lines)
    while total < frames:
        count = r.choice([1, 1, 1, 2, 3, 5, 8, 12, 20, 30, 45, 60])
        tokens = set()
        kind = r.random()
        if kind < 0.15:
            pass  # nothing held
        elif kind < 0.75:
            tokens.add(pick(r, MOVES))
            if r.random() < 0.5:
                tokens.add(pick(r, JUMPS))
            if r.random() < 0.1:
                tokens.add(pick(r, MOVES))
        elif kind < 0.9:
            tokens.add(pick(r, JUMPS))
        else:
            tokens.add(pick(r, MENUS))
            count = r.choice([1, 1, 2, 3])
        if r.random() < 0.12:
            tokens.add(pick(r, FRAME_TIMES))
        if r.random() < 0.002:
            tokens.add("CLOSE")
        # One position per stick axis on a line.
        for axis in ("LX=", "LY="):
            given = sorted(t for t in tokens if t.startswith(axis))
            for t in given[1:]:
                tokens.discard(t)
        lines.append(" ".join([str(count)] + sorted(tokens)))
        total += count
    return "\n".join(lines) + "\n"


def case(seed, i):
    """Script i of a seed: (script, save shape name, save.dat bytes or None)."""
    r = random.Random("%d:%d" % (seed, i))
    script = random_script(r, r.randrange(300, 900))
    name, make = SAVE_SHAPES[i % len(SAVE_SHAPES)]
    return script, name, make(r)


# ---- Running both --------------------------------------------------------------

def run_native(runner, work, script, save):
    """The desktop run in work/: its trace rows (as text lines), exit status,
    save.dat left (hex or None) and the frames pictured (every 10th)."""
    os.symlink(os.path.join(ROOT, "assets"), os.path.join(work, "assets"))
    with open(os.path.join(work, "script.txt"), "w") as f:
        f.write(script)
    if save is not None:
        with open(os.path.join(work, "save.start"), "wb") as f:
            f.write(save)

    def once(shots):
        if os.path.exists(os.path.join(work, "save.dat")):
            os.remove(os.path.join(work, "save.dat"))
        if save is not None:
            shutil.copy(os.path.join(work, "save.start"), os.path.join(work, "save.dat"))
        args = [runner, "--trace", "trace.csv"]
        for k in shots:
            args += ["--shot", "%d:shot_%d.png" % (k, k)]
        return subprocess.run(args + ["script.txt"], cwd=work, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)

    # The run may end before the script does ("Exit", CLOSE): its length
    # first, then the pictures of the frames it has.
    first = once(())
    with open(os.path.join(work, "trace.csv")) as f:
        rows = f.read().splitlines()
    shots = list(range(0, len(rows) - 1, SHOT_EVERY))
    r = once(shots)
    if r.returncode != first.returncode:
        raise RuntimeError("the desktop runner gave exit %d, then %d: %s" %
                           (first.returncode, r.returncode, r.stderr))
    with open(os.path.join(work, "trace.csv")) as f:
        again = f.read().splitlines()
    if again != rows:
        raise RuntimeError("the desktop runner wrote two traces of one script")
    saved = None
    if os.path.exists(os.path.join(work, "save.dat")):
        with open(os.path.join(work, "save.dat"), "rb") as f:
            saved = f.read().hex()
    return rows, r.returncode, saved, shots


def run_web(browser, site, folder, save):
    q = {"script": folder + "/script.txt", "trace": "1", "shotEvery": str(SHOT_EVERY),
         "expect": folder + "/shot_"}
    if save is not None:
        q["saveUrl"] = folder + "/save.start"
    browser.navigate(site.base + "/webtest/test.html?" + urlencode(q))
    browser.wait_for("window.webtest && webtest.exitCode !== null", timeout=600)
    got = browser.evaluate("({trace: webtest.trace, exitCode: webtest.exitCode, saved: webtest.saved,"
                           " differences: webtest.differences, cleared: webtest.storageCleared})")
    got["errors"] = browser.errors()
    return got


def first_difference(native_rows, status, saved, shots, web):
    """Words for the first difference, or None when the two runs are the same."""
    if web["errors"]:
        return "errors in the browser's console: %s" % web["errors"][:3]
    if not web["cleared"]:
        return "the page did not empty the origin's storage"
    if web["trace"] is None:
        return "the page wrote no trace"
    web_rows = web["trace"].splitlines()
    header = native_rows[0].split(",")
    if web_rows[:1] != native_rows[:1]:
        return "trace headers differ: web %r" % web_rows[:1]
    for k, (a, b) in enumerate(zip(web_rows[1:], native_rows[1:])):
        if a != b:
            wa, na = next(csv.reader(io.StringIO(a))), next(csv.reader(io.StringIO(b)))
            cols = ["%s web %s desktop %s" % (h, x, y) for h, x, y in zip(header, wa, na) if x != y]
            return "frame %d: %s" % (k, "; ".join(cols[:6]))
    if len(web_rows) != len(native_rows):
        return "web ran %d frames, the desktop %d" % (len(web_rows) - 1, len(native_rows) - 1)
    for k in shots:
        d = web["differences"].get(str(k))
        if d is None:
            return "frame %d: the page took no picture" % k
        if "error" in d:
            return "frame %d: %s" % (k, d["error"])
        if d["differing"]:
            return "frame %d: %d pixels differ, the first at %s" % (k, d["differing"], d["first"])
    extra = sorted(set(int(k) for k in web["differences"]) - set(shots))
    if extra:
        return "the page pictured frames the desktop never drew: %s" % extra[:5]
    if web["exitCode"] != status:
        return "exit status: web %s, desktop %s" % (web["exitCode"], status)
    if web["saved"] != saved:
        return "save.dat left: web %r, desktop %r" % (web["saved"], saved)
    return None


def compare_scripts(site, browser, runner, seed, indices, keep=None, out=print):
    """Runs the scripts of `seed` numbered `indices` on a served site and in
    the runner; returns [(index, first difference or None)]."""
    results = []
    frames = pictures = 0
    started = time.monotonic()
    for i in indices:
        script, shape, save = case(seed, i)
        name = "compare%d" % i
        work = os.path.join(site.root, name)
        os.mkdir(work)
        rows, status, saved, shots = run_native(runner, work, script, save)
        web = run_web(browser, site, "/" + name, save)
        diff = first_difference(rows, status, saved, shots, web)
        frames += len(rows) - 1
        pictures += len(shots)
        results.append((i, diff))
        out("script %d (%d frames, %d pictures, save.dat %s): %s" %
            (i, len(rows) - 1, len(shots), shape, diff or "identical"))
        if keep and diff:
            shutil.copytree(work, os.path.join(keep, name), symlinks=True)
            with open(os.path.join(keep, name, "web_trace.csv"), "w") as f:
                f.write(web["trace"] or "")
        shutil.rmtree(work)
    same = sum(1 for _, d in results if d is None)
    out("%d of %d scripts identical frame for frame (%d frames, %d pictures, one every %d frames), %.0f s" %
        (same, len(results), frames, pictures, SHOT_EVERY, time.monotonic() - started))
    return results


def replay_runner(desktop_build):
    runner = os.path.join(os.path.abspath(desktop_build), "tools", "replay", "glimmerpath-replay")
    if not os.access(runner, os.X_OK):
        raise SystemExit("no replay runner at %s: build the desktop game first" % runner)
    return runner


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("web_build")
    parser.add_argument("desktop_build")
    parser.add_argument("--scripts", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--first", type=int, default=0, help="the number of the first script")
    parser.add_argument("--keep", help="a folder to keep the files of differing scripts in")
    parser.add_argument("--show", type=int, help="print this script and its save.dat, and stop")
    a = parser.parse_args()
    if a.show is not None:
        script, shape, save = case(a.seed, a.show)
        print("# save.dat: %s %r" % (shape, save))
        sys.stdout.write(script)
        return 0
    if a.keep:
        os.makedirs(a.keep, exist_ok=True)
    runner = replay_runner(a.desktop_build)
    site = Site(os.path.abspath(a.web_build))
    browser = cdp.Browser()
    try:
        results = compare_scripts(site, browser, runner, a.seed, range(a.first, a.first + a.scripts),
                                  keep=a.keep, out=lambda line: print(line, flush=True))
    finally:
        browser.close()
        site.server.shutdown()
        shutil.rmtree(site.root, ignore_errors=True)
    return 0 if all(d is None for _, d in results) else 1


if __name__ == "__main__":
    sys.exit(main())
