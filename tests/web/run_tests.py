#!/usr/bin/python3
"""The browser tests: the web build of the game in headless Chromium and in
headless Firefox ESR, each test in both but those marked chromium_only.

usage: run_tests.py [--browser chromium|firefox] WEB_BUILD DESKTOP_BUILD [TEST...]

WEB_BUILD holds site/ and webtest/ (the emcmake build); DESKTOP_BUILD holds
tools/replay/glimmerpath-replay, which plays the same scripts natively: the
web build must give the very same pictures and the same saved record. Every
test fails on any error in the browser's console, except where it expects one.

The tests live in the modules test_*.py beside this file, each listing its
own in TESTS; harness.py holds what they share.
"""
import glob
import importlib
import os
import shutil
import sys
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import harness  # noqa: E402
from harness import Native, Site  # noqa: E402


def all_tests():
    tests = []
    for path in sorted(glob.glob(os.path.join(HERE, "test_*.py"))):
        module = importlib.import_module(os.path.splitext(os.path.basename(path))[0])
        tests += module.TESTS
    return tests


def main():
    browsers = list(harness.BROWSERS)
    if len(sys.argv) > 2 and sys.argv[1] == "--browser":
        browsers = [sys.argv[2]]
        del sys.argv[1:3]
        if browsers[0] not in harness.BROWSERS:
            raise SystemExit("no such browser: %s (%s)" % (browsers[0], ", ".join(harness.BROWSERS)))
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    tests = all_tests()
    names = [t.__name__ for t in tests]
    unknown = [n for n in sys.argv[3:] if n not in names]
    if unknown:
        raise SystemExit("no such browser test: %s" % ", ".join(unknown))
    native = Native(os.path.abspath(sys.argv[2]))
    chosen = [t for t in tests if len(sys.argv) == 3 or t.__name__ in sys.argv[3:]]
    passed = failed = skipped = 0
    for browser in browsers:
        harness.BROWSER = browser
        # Each browser's run serves a folder of its own: the tests put files there by name.
        site = Site(os.path.abspath(sys.argv[1]))
        for test in chosen:
            name = "%s/%s" % (browser, test.__name__)
            why = getattr(test, "chromium_only", None)
            if browser != "chromium" and why:
                skipped += 1
                print("[ SKIP ] %s: Chromium only (%s)" % (name, why), flush=True)
                continue
            print("[ RUN  ] %s" % name, flush=True)
            try:
                test(site, native)
            except Exception as e:  # a failed check or a broken page
                failed += 1
                print("[ FAIL ] %s: %s" % (name, e), flush=True)
                if not isinstance(e, AssertionError):
                    traceback.print_exc()
            else:
                passed += 1
                print("[  OK  ] %s" % name, flush=True)
        site.server.shutdown()
        shutil.rmtree(site.root, ignore_errors=True)
    shutil.rmtree(native.scratch, ignore_errors=True)
    print("web: %d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
