"""Browser tests of the ghost of the best run: the web build keeps the same
run file as the desktop build for the same scripted run, in IndexedDB beside
the record, and races it in the next run as the desktop build does."""
import os
import subprocess
import tempfile

from harness import open_browser
from harness import ROOT, SOLUTIONS, png_url, read, read_bytes, test_page, no_console_errors

# The ghost as the page keeps it, as a list of byte values (null: none).
STORED_GHOST = """new Promise((ok, fail) => {
    const r = indexedDB.open('/persist');
    r.onerror = () => fail(r.error);
    r.onsuccess = () => {
      const g = r.result.transaction('FILE_DATA').objectStore('FILE_DATA').get('/persist/ghost.dat');
      g.onsuccess = () => ok(g.result ? Array.from(new Uint8Array(g.result.contents)) : null);
      g.onerror = () => fail(g.error); }; })"""


def native_runs(native, scripts, shots):
    """Plays the scripts natively one after another in one folder, as one
    player's runs; returns ghost.dat's bytes after the first and the
    pictures of the last."""
    work = tempfile.mkdtemp(dir=native.scratch)
    os.symlink(os.path.join(ROOT, "assets"), os.path.join(work, "assets"))
    ghost = None
    for i, script in enumerate(scripts):
        with open(os.path.join(work, "script.txt"), "w") as f:
            f.write(script)
        args = [native.runner]
        if i == len(scripts) - 1:
            for k in shots:
                args += ["--shot", "%d:shot_%d.png" % (k, k)]
        subprocess.run(args + ["script.txt"], cwd=work, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        if i == 0:
            ghost = read_bytes(os.path.join(work, "ghost.dat"))
    return ghost, {k: os.path.join(work, "shot_%d.png" % k) for k in shots}


def test_ghost_kept_and_raced_as_on_the_desktop(site, native):
    """The full run saved on the page stores a ghost.dat byte for byte the
    desktop's; a second run on the page, standing at the start, draws the
    ghost two seconds in as the desktop draws it."""
    full_run = read(os.path.join(SOLUTIONS, "full_run.txt"))
    race = "1 ENTER\n130\n"
    ghost, shots = native_runs(native, [full_run, race], [120])
    assert ghost, "the desktop build left no ghost.dat"
    b = open_browser()
    try:
        b.navigate(test_page(site, full_run))
        b.wait_for("webtest.exitCode !== null", timeout=120)
        b.wait_for("!Module.rlweb.storageBusy()")
        stored = b.evaluate(STORED_GHOST)
        assert stored is not None, "the page stored no ghost"
        assert bytes(stored) == ghost, "the page's ghost.dat (%d bytes) is not the desktop's (%d bytes)" % (
            len(stored), len(ghost))
        no_console_errors(b)
        # The race page keeps what the full run stored: the ghost is its to race.
        b.navigate(test_page(site, race, shots=[120], keep=True))
        b.wait_for("webtest.exitCode !== null", timeout=60)
        r = b.evaluate("webtest.compare(120, %r)" % png_url(site, shots[120]))
        assert "error" not in r, r["error"]
        assert r["differing"] == 0, "the race: %d pixels differ, the first at %s" % (r["differing"], r["first"])
        no_console_errors(b)
    finally:
        b.close()


TESTS = [test_ghost_kept_and_raced_as_on_the_desktop]
