#!/usr/bin/python3
"""The first visit over a slow link: how long until the first frame, and
what the whole visit downloads, for two builds of the site side by side
(this one and an older one, to compare).

usage: bench_first_visit.py SITE [OTHER_SITE] [RUNS]

Each visit is a fresh headless Chromium (nothing cached), the site served by
tests/web/throttle.py: one link shared by all connections, at 1.6 Mbit/s with
150 ms round trips and at 10 Mbit/s with 40 ms, with and without compression.
Prints, per site and link, the median first frame after the navigation
started, the goal it is held to, the requests and bytes of the whole visit
(the page and its service worker, until the service worker has stored the
site) and any file fetched twice. Prints figures; asserts nothing.
"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
import throttle  # noqa: E402

LINKS = ((1.6e6, 0.150), (10e6, 0.040))
# What the first frame waits for; the rest (sw.js, the manifest and icons)
# comes after it.
NOT_FOR_THE_FIRST_FRAME = ("sw.js", "manifest.webmanifest", "icon-192.png", "icon-512.png", "favicon.ico")
SETTLE = """(async () => {
  const reg = await navigator.serviceWorker.getRegistration();
  if (!reg) return false;
  await navigator.serviceWorker.ready;
  const names = await caches.keys();
  return names.some(n => n.startsWith('glimmerpath ') && !n.endsWith(' fetched'));
})()"""


def visit(site, bits, rtt, compress):
    server, base, link = throttle.serve(site, bits, rtt, compress)
    b = cdp.Browser()
    try:
        b.navigate(base + "/index.html")
        first = b.wait_for("window.Module && Module.rlweb && Module.rlweb.firstFrameAt", timeout=120)
        at_first_frame = len(link.log)
        # The rest of the visit: the service worker installed and its cache filled.
        end = time.monotonic() + 60
        while not b.evaluate(SETTLE) and time.monotonic() < end:
            time.sleep(0.2)
        time.sleep(0.5)
        log = list(link.log)
    finally:
        b.close()
        server.shutdown()
        server.server_close()
    needed = {}
    for path, _, size, _, _ in log[:at_first_frame]:
        name = path.rsplit("/", 1)[-1] or "index.html"
        if name not in NOT_FOR_THE_FIRST_FRAME:
            needed.setdefault(name, size)
    counts = {}
    for path, _, _, _, _ in log:
        counts[path] = counts.get(path, 0) + 1
    return {"first": first, "needed": sum(needed.values()), "files": len(needed),
            "requests": len(log), "bytes": sum(r[2] for r in log),
            "twice": sorted(p for p, n in counts.items() if n > 1)}


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    sites = [os.path.abspath(a) for a in sys.argv[1:] if not a.isdigit()]
    runs = next((int(a) for a in sys.argv[1:] if a.isdigit()), 3)
    print("first visit, %d fresh browsers each; goal: 1.2 s compressed at 1.6 Mbit/s and 150 ms,"
          " uncompressed 1.15 x (bytes the first frame needs at the link's rate + 2 round trips)" % runs)
    for site in sites:
        print("site %s" % site)
        for bits, rtt in LINKS:
            for compress in (True, False):
                got = [visit(site, bits, rtt, compress) for _ in range(runs)]
                first = statistics.median(g["first"] for g in got)
                one = got[-1]
                floor = one["needed"] * 8 / bits * 1000 + 2 * rtt * 1000
                # The goals are those of the slow link.
                goal = None if bits != LINKS[0][0] else 1200 if compress else 1.15 * floor
                print("  %4.1f Mbit/s %3.0f ms %-12s first frame %5.0f ms (%s)  needs %6d bytes in %d files"
                      " (%4.0f ms at the rate + 2 round trips)%s" % (
                          bits / 1e6, rtt * 1000, "compressed" if compress else "uncompressed", first,
                          ", ".join("%.0f" % g["first"] for g in got), one["needed"], one["files"], floor,
                          "  goal %.0f ms: %s" % (goal, "met" if first <= goal else "MISSED") if goal else ""))
                print("      whole visit: %d requests, %d bytes; fetched twice: %s" % (
                    one["requests"], one["bytes"], ", ".join(one["twice"]) or "nothing"))


if __name__ == "__main__":
    main()
