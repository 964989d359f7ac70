"""Browser tests of the record kept in IndexedDB: two tabs finishing runs in
every order keep the best of both, the page left at any moment of a store
leaves the old record or the new one, and a notice about the record stays on
the page."""
import json
import os

from harness import open_browser
from harness import SOLUTIONS, read, test_page
from test_game import STORED_RECORD

# A record put in IndexedDB as the page keeps it, before a game reads it.
PUT_RECORD = """(text => new Promise((ok, fail) => {
    const r = indexedDB.open('/persist', 21);
    r.onupgradeneeded = () => r.result.createObjectStore('FILE_DATA')
        .createIndex('timestamp', 'timestamp', {unique: false});
    r.onerror = () => fail(r.error);
    r.onsuccess = () => {
      const t = r.result.transaction('FILE_DATA', 'readwrite');
      t.objectStore('FILE_DATA').put({timestamp: new Date(), mode: 33206,
                                      contents: new TextEncoder().encode(text)}, '/persist/save.dat');
      t.oncomplete = () => { r.result.close(); ok(true); };
      t.onerror = () => fail(t.error); }; }))"""

# Stops the save of the game in window w at each step named in stops; the
# test lets it go on with w.recordSteps.go().
INSTALL_STEPS = """((w, stops) => {
    w.recordSteps = {at: null, go: null, stops: new Set(stops), seen: []};
    w.Module.webtestRecordStep = step => {
      const r = w.recordSteps;
      r.seen.push(step);
      if (!r.stops.has(step)) return null;
      r.at = step;
      return new Promise(ok => { r.go = () => { r.at = null; r.go = null; ok(); }; });
    };
    return true; })"""

# The next thing the tab does: stands at a step, waits for the lock another
# tab holds, or ends its game.
NEXT_EVENT = """(who => new Promise(ok => {
    const w = tabs[who];
    (async function look() {
      if (w.webtest.exitCode !== null) return ok('ended');
      if (w.recordSteps.at) return ok('at ' + w.recordSteps.at);
      const locks = await navigator.locks.query();
      // Its own request waits while another holds the lock (a request just
      // granted is held, not pending, before the tab notes that it has it).
      if (w.Module.rlweb.waitingForLock && locks.pending.length > 0 && locks.held.length > 0)
        return ok('blocked');
      setTimeout(look, 5);
    })(); }))"""

ALL_STEPS = ["begin", "locked", "read", "stored"]


def full_run_scripts():
    fast = read(os.path.join(SOLUTIONS, "full_run.txt"))
    # Ten seconds standing still at the start of the first level.
    slow = fast.replace("1 ENTER\n", "1 ENTER\n600\n", 1)
    return slow, fast


def run_times(native, slow, fast):
    """The run times, in ms, the desktop game stores for the two runs: neither
    with a death of its own (the 7 are the level changes), the slow one ten
    seconds longer."""
    _, saved_slow, _ = native.run(slow)
    _, saved_fast, _ = native.run(fast)
    slow_ms, fast_ms = (int(saved.split(",")[0]) for saved in (saved_slow, saved_fast))
    assert (saved_slow, saved_fast) == ("%d,%d,7,7" % (slow_ms, slow_ms),
                                        "%d,%d,7,7" % (fast_ms, fast_ms)), (saved_slow, saved_fast)
    assert slow_ms - fast_ms == 10000, (slow_ms, fast_ms)
    return slow_ms, fast_ms


def next_event(b, who):
    return b.evaluate("(%s)(%s)" % (NEXT_EVENT, json.dumps(who)), timeout=300)


def go_on(b, who):
    b.evaluate("tabs[%s].recordSteps.go(), true" % json.dumps(who))


def run_to(b, who, step):
    """Lets the tab's save go on until it stands at step (None: its end)."""
    other = "B" if who == "A" else "A"
    while True:
        e = next_event(b, who)
        if e == "ended":
            assert step is None, "%s ended before %s" % (who, step)
            return
        if e == "at %s" % step:
            return
        if e == "blocked" and b.evaluate("tabs.%s.webtest.exitCode !== null" % other):
            # The other tab has ended its game; the lock it let go of is
            # freed by the browser a moment later.
            continue
        assert e.startswith("at "), (who, e)
        go_on(b, who)


def run_as_far_as_it_can(b, who):
    """Lets the tab's save go on until it ends or waits for the lock."""
    while True:
        e = next_event(b, who)
        if e in ("ended", "blocked"):
            return e
        go_on(b, who)


# (name, the tab that goes first, the step where it stops while the other
# saves (None: after its end), the tab whose run is the latest in the end)
ORDERS = [
    ("A then B", "A", None, "B"),
    ("B then A", "B", None, "A"),
    ("A stops before the lock, B saves", "A", "begin", "A"),
    ("A holds the lock, B waits", "A", "locked", "B"),
    ("A has read the stored record, B waits", "A", "read", "B"),
    ("A has stored its record, B waits", "A", "stored", "B"),
    ("B stops before the lock, A saves", "B", "begin", "B"),
    ("B holds the lock, A waits", "B", "locked", "A"),
    ("B has read the stored record, A waits", "B", "read", "A"),
    ("B has stored its record, A waits", "B", "stored", "A"),
]


def test_two_tabs_keep_the_best_of_both(site, native):
    """Two tabs of the page each finish a run: A slower, and holding a record
    of 3 deaths from before; B faster with 7. Whatever the order of their
    saves, the stored record has B's time and A's deaths."""
    slow, fast = full_run_scripts()
    slow_ms, fast_ms = run_times(native, slow, fast)
    before = "%d,%d,3,3" % (slow_ms + 5000, slow_ms + 5000)
    for name, first, stops, latest in ORDERS:
        other = "B" if first == "A" else "A"
        b = open_browser(chromium_flags=("--disable-popup-blocking",))
        try:
            b.navigate(test_page(site, slow, save=before))
            b.wait_for("window.webtest && window.Module")
            b.evaluate("window.tabs = {A: window, B: window.open(%s)}; true" %
                       json.dumps(test_page(site, fast)))
            b.wait_for("tabs.B.webtest && tabs.B.Module")
            for who in "AB":
                b.evaluate("(%s)(tabs.%s, %s)" % (INSTALL_STEPS, who, json.dumps(ALL_STEPS)))
            # Both have played their runs and read what was stored before either saves.
            for who in "AB":
                assert next_event(b, who) == "at begin", (name, who)
            if stops == "begin":
                pass
            else:
                run_to(b, first, stops)
            go_on(b, other)
            done = run_as_far_as_it_can(b, other)
            run_to(b, first, None)
            if done != "ended":
                run_to(b, other, None)
            stored = b.evaluate(STORED_RECORD)
            expected = "%d,%d,7,3" % (slow_ms if latest == "A" else fast_ms, fast_ms)
            assert stored == expected, "%s: stored %r, not %r" % (name, stored, expected)
            for who in "AB":
                assert b.evaluate("tabs.%s.webtest.exitCode" % who) == 0, (name, who)
            print("    %s: %s" % (name, stored))
        finally:
            b.close()


# Leaves the page after n turns of its event loop (messages to itself, which
# wait for nothing), counted from the moment its save begins; with n < 0 it
# stays and counts the turns until the new record is stored. The steps the
# save reached go to sessionStorage.
LEAVE_DURING_SAVE = """((n, away) => {
    window.recordSteps = {seen: [], turns: -1};
    sessionStorage.seen = '';
    const channel = new MessageChannel();
    let left = n, counted = 0, counting = false;
    channel.port1.onmessage = () => {
      counted++;
      if (n >= 0 && --left < 0) return location.replace(away);
      if (n >= 0 || counting) channel.port2.postMessage(0);
    };
    Module.webtestRecordStep = step => {
      recordSteps.seen.push(step);
      sessionStorage.seen = recordSteps.seen.join(' ');
      if (step === 'begin') {
        counting = n < 0;
        channel.port2.postMessage(0);
      }
      if (step === 'stored' && counting) {
        counting = false;
        recordSteps.turns = counted;
      }
      return null;
    };
    return true; })"""


def wait_across_navigation(b, expression):
    """wait_for over a page that is about to navigate: a wait cut short by
    the page going away is begun again on the next one."""
    for _ in range(100):
        try:
            return b.wait_for(expression, timeout=300)
        except RuntimeError as e:
            if "navigated or closed" not in str(e) and "Cannot find context" not in str(e):
                raise
    raise AssertionError("the page kept navigating")


def test_leaving_at_any_moment_of_a_store_keeps_a_record(site, native):
    """The page reloaded or closed at 20 moments of a save, from before it
    takes the lock to after the new record is stored: IndexedDB holds the old
    record or the new one, whole, every time."""
    slow, fast = full_run_scripts()
    _, fast_ms = run_times(native, slow, fast)
    old = "%d,%d,9,9" % (fast_ms + 15000, fast_ms + 15000)
    new = "%d,%d,7,7" % (fast_ms, fast_ms)
    landed = {}
    b = open_browser()
    try:
        away = site.base + "/webtest/test.html?step=1"
        # How many turns one store takes here, to spread the 20 moments over it.
        b.navigate(test_page(site, fast))
        b.wait_for("window.webtest && window.Module")
        b.evaluate("(%s)(-1, '')" % LEAVE_DURING_SAVE)
        turns = b.wait_for("recordSteps.turns >= 0 && recordSteps.turns + 1", timeout=300) - 1
        moments = sorted({round(i * (turns + 2) / 19) for i in range(20)})
        print("    a store takes %d turns of the page's event loop; leaving after %s" % (turns, moments))
        for moment in moments:
            b.navigate(away)
            b.wait_for("window.webtest && webtest.ready")
            b.evaluate("(%s)(%s)" % (PUT_RECORD, json.dumps(old)))
            b.navigate(test_page(site, fast))
            b.wait_for("window.webtest && window.Module")
            b.evaluate("(%s)(%d, 'about:blank')" % (LEAVE_DURING_SAVE, moment))
            wait_across_navigation(b, "location.href === 'about:blank'")
            # Back on the site, the step page reads what is stored.
            b.navigate(away)
            b.wait_for("window.webtest && webtest.ready")
            stored = b.evaluate(STORED_RECORD)
            seen = b.evaluate("sessionStorage.seen")
            assert stored in (old, new), "left after %d turns (%s): stored %r" % (moment, seen, stored)
            landed.setdefault(stored == new, []).append(moment)
        print("    old record kept when left after turns %s; new one stored after %s" %
              (landed.get(False, []), landed.get(True, [])))
    finally:
        b.close()


def test_record_notice_stays_on_the_page(site, native):
    """Without IndexedDB the real page says that it keeps no record, and the
    first frames do not wipe that notice."""
    b = open_browser()
    try:
        b.add_init_script("Object.defineProperty(window, 'indexedDB', {get() {"
                      " throw new DOMException('The user denied permission to access the database.',"
                      " 'SecurityError'); }});")
        b.navigate(site.base + "/site/index.html")
        b.wait_for("Module.rlweb && Module.rlweb.frames > 30")
        text = b.evaluate("document.getElementById('status').textContent")
        assert "keeps no record" in text, text
        assert b.evaluate("document.getElementById('status').className") == "alert"
        shot = os.environ.get("GLIMMERPATH_WEB_SHOTS")
        if shot:
            with open(os.path.join(shot, "record_notice.png"), "wb") as f:
                f.write(b.screenshot_png())
    finally:
        b.close()


TESTS = [test_two_tabs_keep_the_best_of_both, test_leaving_at_any_moment_of_a_store_keeps_a_record,
         test_record_notice_stays_on_the_page]
