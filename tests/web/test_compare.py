"""The browser against the desktop on a handful of compare_desktop.py's
random scripts: every trace row, every 10th frame's picture, the exit status
and the save.dat left, identical."""
from compare_desktop import compare_scripts
from harness import open_browser

# Seed 1's first seven (save.dat none, a record, with a line end, empty,
# zeros, two fields, negative) and its 21st (out of range, played long):
# pad buttons held over several frames, sticks, frame times and a CLOSE.
SEED = 1
SCRIPTS = [0, 1, 2, 3, 4, 5, 6, 21]


def test_random_scripts_as_on_the_desktop(site, native):
    """Each of the scripts plays the same on the test page as in the
    desktop's replay runner, frame for frame."""
    b = open_browser()
    try:
        results = compare_scripts(site, b, native.runner, SEED, SCRIPTS, out=lambda line: print("    " + line))
    finally:
        b.close()
    differing = ["script %d: %s" % (i, d) for i, d in results if d]
    assert not differing, "; ".join(differing)


TESTS = [test_random_scripts_as_on_the_desktop]
