"""Browser tests of the real page loading the game: a data package or a
game file that is missing, cut short or damaged stops the page with words
for a player, the same page for each, and nothing of the game starts."""
import os
import shutil

from harness import open_browser

SITE_FILES = ("index.html", "loader.js", "page.js", "page.css", "glimmerpath.js", "glimmerpath.wasm",
              "glimmerpath-data.js", "glimmerpath.data")


def remove(name):
    return lambda folder: os.remove(os.path.join(folder, name))


def cut_short(name):
    def change(folder):
        path = os.path.join(folder, name)
        with open(path, "r+b") as f:
            f.truncate(os.path.getsize(path) // 2)
    return change


def damage(name):
    # The same length, some bytes in the middle changed.
    def change(folder):
        path = os.path.join(folder, name)
        with open(path, "r+b") as f:
            f.seek(os.path.getsize(path) // 2)
            f.write(b"\xde\xad\xbe\xef" * 16)
    return change


CASES = [
    ("data missing", remove("glimmerpath.data"), "glimmerpath.data: 404"),
    ("data cut short", cut_short("glimmerpath.data"), "glimmerpath.data: cut short or damaged"),
    ("data damaged", damage("glimmerpath.data"), "glimmerpath.data: damaged"),
    ("loader missing", remove("loader.js"), "loader.js: missing or damaged"),
    ("game missing", remove("glimmerpath.wasm"), "glimmerpath.wasm: 404"),
    ("game cut short", cut_short("glimmerpath.wasm"), "glimmerpath.wasm: cut short or damaged"),
    ("game script missing", remove("glimmerpath.js"), "glimmerpath.js: 404"),
]


def test_a_missing_or_damaged_file_is_said_in_words(site, native):
    """Each file missing, cut short or damaged in turn: the page says
    "The game could not be loaded (FILE: WHY)." and offers a new start."""
    b = open_browser()
    try:
        for n, (name, change, why) in enumerate(CASES):
            folder = os.path.join(site.root, "load%d" % n)
            os.mkdir(folder)
            for f in SITE_FILES:
                shutil.copy(os.path.join(site.web_build, "site", f), folder)
            change(folder)
            b.navigate(site.base + "/load%d/index.html" % n)
            text = b.wait_for("document.getElementById('overlay').textContent.includes('could not')"
                              " && document.getElementById('overlay').textContent")
            assert "The game could not be loaded (%s)." % why in text, "%s: %r" % (name, text)
            assert "ASSERTIONS" not in text, text
            assert b.evaluate("!(window.Module && Module.rlweb && Module.rlweb.frames)"), \
                "%s: the game drew frames" % name
            print("    %s: %s" % (name, text.replace("Play again", "").strip()))
        # The whole site as built loads and plays.
        b.navigate(site.base + "/site/index.html")
        b.wait_for("Module.rlweb && Module.rlweb.frames > 2")
    finally:
        b.close()


TESTS = [test_a_missing_or_damaged_file_is_said_in_words]
