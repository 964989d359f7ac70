"""Browser tests of the record kept in IndexedDB: two tabs finishing runs in
every order keep the best of both, the page left at any moment of a store
leaves the old record or the new one, and a notice about the record stays on
the page. The ghost of the best run, kept beside the record, is folded alike."""
import json
import os

from harness import (SOLUTIONS, expect_same_picture, frame_count, no_console_errors, open_browser,
                     play_real_keys, png_url, read, test_page)
from test_game import STORED_RECORD
from test_ghost import STORED_GHOST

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

# The next thing this tab does: stands at a step of its save (the test page's
# stops=) or ends its game. Each event it waits on is one it can count: an
# exit status set, a step reached.
NEXT_EVENT = """new Promise(ok => {
    (function look() {
      if (webtest.exitCode !== null) return ok('ended');
      if (recordSteps.at) return ok('at ' + recordSteps.at);
      setTimeout(look, 5);
    })(); })"""

# Waits until the tab's held transaction has answered n more reads; -1 at
# once where the save stands at "read" outside any transaction.
SPINS = """(n => new Promise(ok => {
    const r = recordSteps, until = r.spins + n;
    if (!r.holding) return ok(-1);
    (function look() { if (r.spins >= until) ok(r.spins); else setTimeout(look, 5); })(); }))"""

ALL_STEPS = ["begin", "read", "stored"]

# The Web Locks API gone, as where a browser lacks it (an older one, a page
# served over plain http from a LAN address): the saves must hold without it.
NO_LOCKS = "delete Navigator.prototype.locks; delete navigator.locks;"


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


def next_event(tab):
    return tab.evaluate(NEXT_EVENT, timeout=300)


def go_on(tab):
    tab.evaluate("recordSteps.go(), true")


def run_to(tab, who, step):
    """Lets the tab's save go on until it stands at step (None: its end)."""
    while True:
        e = next_event(tab)
        if e == "ended":
            assert step is None, "%s ended before %s" % (who, step)
            return
        if e == "at %s" % step:
            return
        go_on(tab)


# (name, the tab with the faster run, what happens). The faster run is always
# the one a stale save would lose: it is stored first.
#   "A, B": A saves whole, then B;  "A holds, B": A stands in its
#   transaction, having read, while B tries to save; "both": both go on at once.
ORDERS = [
    ("A then B", "A", "A, B"),
    ("B then A", "B", "B, A"),
    ("A holds its transaction, B waits", "A", "A holds, B"),
    ("B holds its transaction, A waits", "B", "B holds, A"),
    ("both at once, A the faster", "A", "both"),
    ("both at once, B the faster", "B", "both"),
]


def test_two_tabs_keep_the_best_of_both(site, native):
    """Two tabs of the page, without the Web Locks API, each driven over its
    own connection, each finish a run, one ten seconds faster, both with 7
    deaths; a record of 3 deaths was stored before. Whatever the order of
    their saves (one after the other, one standing inside its transaction
    while the other tries, both at once), the first to store read the record
    from before, the other read what the first stored, never the record from
    before; the stored record has the faster time, the run saved last as its
    latest, and the 3 deaths, and the ghost beside it is the faster run's;
    and no save needed the late path of a transaction the browser closed
    early."""
    slow, fast = full_run_scripts()
    slow_ms, fast_ms = run_times(native, slow, fast)
    before = "%d,%d,3,3" % (slow_ms + 5000, slow_ms + 5000)
    for name, faster, order in ORDERS:
        scripts = {"A": fast if faster == "A" else slow, "B": slow if faster == "A" else fast}
        run_ms = {who: fast_ms if who == faster else slow_ms for who in "AB"}
        b = open_browser()
        try:
            b.add_init_script(NO_LOCKS)
            b.navigate(test_page(site, scripts["A"], save=before, stops=ALL_STEPS))
            b.wait_for("window.webtest && window.Module && webtest.storageCleared")
            # The record from before is stored, as an earlier visit left it.
            b.evaluate("(%s)(%s)" % (PUT_RECORD, json.dumps(before)))
            # B keeps the storage A has open: A's game holds the record's database.
            tabs = {"A": b, "B": b.new_tab(test_page(site, scripts["B"], keep=True, stops=ALL_STEPS),
                                          init_script=NO_LOCKS)}
            tabs["B"].wait_for("window.webtest && window.Module")
            for who in "AB":
                assert tabs[who].evaluate("!navigator.locks"), "%s: %s still has the locks" % (name, who)
            # Both have played their runs and stand before their saves.
            for who in "AB":
                assert next_event(tabs[who]) == "at begin", (name, who)
            if order == "both":
                # Neither stands at "read": both saves race through their transactions.
                for who in "AB":
                    tabs[who].evaluate("recordSteps.stops.delete('read'), true")
                for who in "AB":
                    go_on(tabs[who])
                for who in "AB":
                    run_to(tabs[who], who, None)
            elif "holds" in order:
                first, second = order[0], order[-1]
                run_to(tabs[first], first, "read")
                go_on(tabs[second])  # past "begin": its transaction waits for the first's
                spins = tabs[first].evaluate("(%s)(50)" % SPINS, timeout=300)
                assert spins >= 0, "%s: %s read the stored record outside its save's transaction" % (
                    name, first)
                seen = tabs[second].evaluate("recordSteps.seen")
                assert seen == ["begin"], "%s: %s read while %s's transaction was open (after %d " \
                    "reads of it): %s" % (name, second, first, spins, seen)
                run_to(tabs[first], first, None)
                run_to(tabs[second], second, None)
            else:
                first, second = order[0], order[-1]
                run_to(tabs[first], first, None)
                run_to(tabs[second], second, None)
            read = {who: tabs[who].evaluate("recordSteps.read") for who in "AB"}
            # One save read the record from before and stored first; the other
            # read exactly what it stored (it ran wholly after), and stored last.
            assert list(read.values()).count(before) == 1, "%s: both or neither read the record " \
                "from before: %s" % (name, read)
            first = "A" if read["A"] == before else "B"
            latest = "B" if first == "A" else "A"
            first_stored = "%d,%d,7,3" % (run_ms[first], run_ms[first])
            assert read[latest] == first_stored, "%s: %s read %r, not what %s stored (%r)" % (
                name, latest, read[latest], first, first_stored)
            expected = "%d,%d,7,3" % (run_ms[latest], fast_ms)
            stored = b.evaluate(STORED_RECORD)
            assert stored == expected, "%s: stored %r, not %r (read %s)" % (name, stored, expected, read)
            ghost = b.evaluate(STORED_GHOST)
            assert ghost, "%s: no ghost stored" % name
            ghost_ms = int.from_bytes(bytes(ghost[20:28]), "little")
            assert ghost_ms == fast_ms, "%s: the ghost's run took %d ms, not %d" % (name, ghost_ms, fast_ms)
            for who in "AB":
                seen = tabs[who].evaluate("recordSteps.seen")
                # The ghost, where it is written, is written within the same save.
                assert seen[:2] == ["begin", "read"] and seen[-1] == "stored" and \
                    set(seen[2:-1]) == {"written"}, (name, who, seen)
                assert tabs[who].evaluate("webtest.exitCode") == 0, (name, who)
                late = tabs[who].evaluate("Module.rlweb.lateWrites")
                assert late == 0, "%s: %s stored by the late path %d times" % (name, who, late)
                no_console_errors(tabs[who])
            print("    %s: %s (%s stored first)" % (name, stored, first))
        finally:
            b.close()


# The moment, by Date.now(), that the tab stored the record (the tabs share
# that clock), in window.news.stored.
WATCH_NEWS = """(() => {
    window.news = {};
    Module.webtestRecordStep = step => { if (step === 'stored') news.stored = Date.now(); return null; };
    return true; })()"""

# The keys of the Scores screen's wipe, by the page's own on-screen key path:
# (frames, keys held on the first of them).
WIPE = [(1, ["DOWN"]), (1, []), (1, ["ENTER"]), (3, []), (1, ["ENTER"]), (3, [])]
KEY_CODES = {"DOWN": "ArrowDown", "ENTER": "Enter"}


def test_other_tabs_see_a_new_record(site, native):
    """A tab stands on the menu while another tab of the game (each driven
    over its own connection) finishes a run and stores it, then a third
    wipes it on its Scores screen: each time the first tab, without a
    reload, shows on Scores what the other stored, as the desktop game
    shows that save.dat."""
    fast = read(os.path.join(SOLUTIONS, "full_run.txt"))
    _, saved, _ = native.run(fast)
    to_scores = "1 DOWN\n1\n1 ENTER\n3\n"
    # Back to the menu, where Scores is still the choice, and into it again.
    again = "1 ESCAPE\n3\n1 ENTER\n3\n"
    shown = frame_count(to_scores) - 1
    _, _, with_record = native.run(to_scores, shots=[shown], save=saved)
    _, _, wiped = native.run(to_scores, shots=[shown])
    b = open_browser()
    try:
        # A steps its frames by the test's keys; B plays the run at once,
        # over the storage A keeps open.
        b.navigate(test_page(site, step=True, shots=[shown, shown + frame_count(again)]))
        b.wait_for("window.webtest && webtest.atGate()")
        runner = b.new_tab(test_page(site, fast, shots=[0], hold=True, keep=True))
        runner.wait_for("window.webtest && webtest.heldAt === 0")
        taken = b.evaluate("Module.rlweb.newsTaken")
        runner.evaluate(WATCH_NEWS)
        runner.evaluate("webtest.release(), true")
        stored_at = runner.wait_for("news.stored", timeout=300)
        # Far more than the second it may take, for a failure to end the test.
        b.wait_for("Module.rlweb.newsTaken > %d" % taken, timeout=30)
        print("    the record B stored was in A's copy %d ms later" %
              (b.evaluate("Module.rlweb.newsTakenAt") - stored_at))
        runner.wait_for("webtest.exitCode !== null", timeout=300)
        assert runner.evaluate("webtest.exitCode") == 0
        no_console_errors(runner)
        b.wait_for("document.visibilityState === 'visible'")
        play_real_keys(b, to_scores)
        b.wait_for("webtest.shots[%d]" % shown)
        expect_same_picture(b, shown, png_url(site, with_record[shown]), "A's Scores after B's run")
        # A new tab wipes the record on its Scores screen.
        taken = b.evaluate("Module.rlweb.newsTaken")
        wiper = b.new_tab(test_page(site, step=True, keep=True))
        wiper.wait_for("window.webtest && webtest.atGate()")
        for count, tokens in WIPE:
            for key in tokens:
                wiper.evaluate("Module.rlweb.pageKey(%s, true), true" % json.dumps(KEY_CODES[key]))
            wiper.evaluate("webtest.step(1)")
            for key in tokens:
                wiper.evaluate("Module.rlweb.pageKey(%s, false), true" % json.dumps(KEY_CODES[key]))
            if count > 1:
                wiper.evaluate("webtest.step(%d)" % (count - 1))
        b.wait_for("Module.rlweb.newsTaken > %d" % taken, timeout=30)
        no_console_errors(wiper)
        b.wait_for("document.visibilityState === 'visible'")
        play_real_keys(b, again)
        last = shown + frame_count(again)
        b.wait_for("webtest.shots[%d]" % last)
        expect_same_picture(b, last, png_url(site, wiped[shown]), "A's Scores after B's wipe")
        no_console_errors(b)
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
        # The page that reads what is stored leaves the storage as it is.
        away = site.base + "/webtest/test.html?step=1&keep=1"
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
            b.navigate(test_page(site, fast, keep=True))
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


TESTS = [test_two_tabs_keep_the_best_of_both, test_other_tabs_see_a_new_record,
         test_leaving_at_any_moment_of_a_store_keeps_a_record,
         test_record_notice_stays_on_the_page]
