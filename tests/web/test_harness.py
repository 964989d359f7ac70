"""The harness itself: a browser (Chromium or Firefox) that does not start
is explained by its own last lines of standard error, not only by the
harness's words."""
import os
import shutil
import stat
import tempfile

import bidi
import cdp
import harness


def test_browser_that_does_not_start_shows_its_error(site, native):
    """A stand-in browser that complains and exits: the failure names its
    exit status and carries its last lines, the earliest beyond the kept
    tail left out, and its profile folder is gone."""
    driver, program = (bidi, "FIREFOX") if harness.BROWSER == "firefox" else (cdp, "CHROMIUM")
    folder = tempfile.mkdtemp(prefix="glimmerpath-fake-browser-")
    fake = os.path.join(folder, "browser")
    lines = ["line %d of the start-up" % i for i in range(driver.STDERR_LINES_SHOWN + 5)]
    lines.append("No usable sandbox! (its last words)")
    with open(fake, "w") as f:
        f.write("#!/bin/sh\n")
        f.writelines("echo '%s' >&2\n" % line for line in lines)
        f.write("exit 3\n")
    os.chmod(fake, stat.S_IRWXU)
    real, real_tempdir = getattr(driver, program), tempfile.tempdir
    # The profile goes into the stand-in's folder, away from other runs.
    setattr(driver, program, fake)
    tempfile.tempdir = folder
    try:
        driver.Browser()
    except RuntimeError as e:
        message = str(e)
    else:
        raise AssertionError("a browser that exits at once gave a page")
    finally:
        setattr(driver, program, real)
        tempfile.tempdir = real_tempdir
        left = sorted(set(os.listdir(folder)) - {"browser"})
        os.remove(fake)
        for name in left:
            shutil.rmtree(os.path.join(folder, name), ignore_errors=True)
        os.rmdir(folder)
    assert "exit status 3" in message, message
    shown = lines[-driver.STDERR_LINES_SHOWN:]
    for line in shown:
        assert line in message, "%r is not in: %s" % (line, message)
    assert lines[0] not in message, "more than the last lines: %s" % message
    assert not left, "the profile folder stayed: %s" % left


TESTS = [test_browser_that_does_not_start_shows_its_error]
