"""Browser tests of the page's pace: the real page on displays of many refresh
rates, each a virtual display whose animation frames and clock the test
drives (requestAnimationFrame and performance.now are replaced before the
page's own scripts run), so a busy machine cannot change what is seen."""
import os

from harness import open_browser
from harness import (SOLUTIONS, expect_same_picture, expect_same_sounds, frame_count,
                     install_page_compare, no_console_errors, png_url, read, script_runs, test_page)

# The virtual display. Animation frames come at the display's refresh times
# (k / HZ s), each LATE ms after its refresh; a request is answered by the
# first refresh after it, as a browser does. virtualDisplay.frames(n) lets the
# game run n more frames (n waits for its tick end) and resolves once it waits
# again; virtualDisplay.now() is the page's clock in ms, and
# virtualDisplay.away(ms) moves it on with no animation frame.
VIRTUAL_DISPLAY = """(() => {
  const HZ = %(hz)r, LATE = %(late)r;
  let now = 1000, lastRefresh = -1, waiting = [], budget = 0, seen = 0, whenSpent = null;
  performance.now = () => now;
  window.requestAnimationFrame = (cb) => { waiting.push(cb); later(); return waiting.length; };
  window.cancelAnimationFrame = () => {};
  const channel = new MessageChannel();
  let posted = false;
  function later() { if (!posted) { posted = true; channel.port2.postMessage(0); } }
  function framesDone() {
    const r = window.Module && Module.rlweb;
    return r && r.pacedFrames ? r.pacedFrames : 0;
  }
  channel.port1.onmessage = () => {
    posted = false;
    const done = framesDone();
    budget -= done - seen;
    seen = done;
    if (budget <= 0) {
      // The game has had its frames; once it asks for the next one, it waits.
      if (whenSpent && waiting.length) { const f = whenSpent; whenSpent = null; f(now); }
      return;
    }
    if (!waiting.length) { setTimeout(later, 1); return; }
    const k = Math.max(lastRefresh + 1, Math.floor(now * HZ / 1000 + 1e-9) + 1);
    lastRefresh = k;
    now = Math.max(now, k * 1000 / HZ + LATE);
    const callbacks = waiting;
    waiting = [];
    for (const cb of callbacks) cb(now);
    later();
  };
  window.virtualDisplay = {
    now: () => now,
    // True once the game has drawn its first frame and waits for the next.
    waiting: () => waiting.length > 0 && framesDone() === 0,
    // The page's clock moves on with no animation frame, as while hidden.
    away(ms) { now += ms; return now; },
    frames(n) {
      budget += n;
      return new Promise((ok) => { whenSpent = ok; later(); });
    },
  };
})();"""

ONE_TICK = "Math.fround(1 / 60)"
TWO_TICKS = "Math.fround(2 / 60)"

DISPLAYS_HZ = [60, 75, 90, 100, 120, 144, 165, 240]


def open_on_display(site, hz, late=0.0):
    b = open_browser()
    b.add_init_script(VIRTUAL_DISPLAY % {"hz": float(hz), "late": late})
    b.navigate(site.base + "/site/index.html")
    # Polls by real time, not the page's (virtual) clock.
    b.evaluate("""new Promise((ok) => { (function poll() {
        if (window.virtualDisplay && virtualDisplay.waiting()) ok(true); else setTimeout(poll, 10);
      })(); })""")
    return b


def frame_times_since(b, first):
    """The lengths of the paced frames from the first-th on (the page keeps
    the latest thousand or more)."""
    kept, paced = b.evaluate("[Module.rlweb.frameTimes.length, Module.rlweb.pacedFrames]")
    assert paced - kept <= first, "the page no longer keeps frame %d" % first
    return b.evaluate("Module.rlweb.frameTimes.slice(%d)" % (first - (paced - kept)))


def test_every_display_steps_sixty_frames_a_second_of_dt_one(site, native):
    """On a display of 60 to 240 Hz the page runs the game 60 times in each
    second of its clock, and every frame is exactly 1/60 s long (dt 1)."""
    seconds = 4
    for hz in DISPLAYS_HZ:
        b = open_on_display(site, hz)
        try:
            start = b.evaluate("virtualDisplay.now()")
            end = b.evaluate("virtualDisplay.frames(%d)" % (60 * seconds))
            times = frame_times_since(b, 0)
            assert len(times) == 60 * seconds, "%d Hz: %d frames" % (hz, len(times))
            one = b.evaluate(ONE_TICK)
            wrong = [(i, t) for i, t in enumerate(times) if t != one]
            assert not wrong, "%d Hz: frames not 1/60 s long: %s" % (hz, wrong[:5])
            # 240 frames took 4 s of the page's clock, to within one refresh.
            elapsed = end - start
            assert abs(elapsed - 1000.0 * seconds) <= 1000.0 / hz + 0.5, \
                "%d Hz: %d frames took %.2f ms" % (hz, len(times), elapsed)
            no_console_errors(b)
        finally:
            b.close()


def test_a_late_page_gets_longer_frames_on_the_ticks_it_missed(site, native):
    """Every animation frame 20 ms late: the frames that missed a tick last
    2/60 s (dt 2), the others 1/60 s, and the ticks still add up to the
    page's clock: the game keeps its 60 steps a second."""
    for hz, expect_single in ((60, False), (144, True)):
        b = open_on_display(site, hz, late=20.0)
        try:
            start = b.evaluate("virtualDisplay.now()")
            end = b.evaluate("virtualDisplay.frames(120)")
            times = frame_times_since(b, 0)
            one, two = b.evaluate(ONE_TICK), b.evaluate(TWO_TICKS)
            odd = [t for t in times if t not in (one, two)]
            assert not odd, "%d Hz: frames of neither one nor two ticks: %s" % (hz, odd[:5])
            doubles = times.count(two)
            assert doubles > 0, "%d Hz, 20 ms late: no frame made up for a missed tick" % hz
            assert (doubles < len(times)) == expect_single, \
                "%d Hz: %d of %d frames were two ticks long" % (hz, doubles, len(times))
            ticks = len(times) + doubles
            # The clock's first tick was 1/60 s after the first frame's end.
            elapsed_ticks = (end - start) * 60 / 1000.0
            assert abs(ticks - elapsed_ticks) <= 1.5, \
                "%d Hz: %d ticks in %.1f ticks' time" % (hz, ticks, elapsed_ticks)
            no_console_errors(b)
        finally:
            b.close()


def test_a_hidden_page_comes_back_with_an_ordinary_frame(site, native):
    """Two seconds hidden (no animation frames come) count as one frame of
    1/60 s, and the clock ticks on from there: every later frame is 1/60 s."""
    for hz in (60, 144):
        b = open_on_display(site, hz)
        try:
            b.evaluate("virtualDisplay.frames(30)")
            b.evaluate("Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});"
                       " document.dispatchEvent(new Event('visibilitychange')); virtualDisplay.away(2000)")
            b.evaluate("delete document.hidden; document.dispatchEvent(new Event('visibilitychange')); true")
            b.evaluate("virtualDisplay.frames(30)")
            times = frame_times_since(b, 30)
            one = b.evaluate(ONE_TICK)
            assert len(times) == 30, "%d Hz: %d frames after the page came back" % (hz, len(times))
            assert all(t == one for t in times), "%d Hz: frames after the hidden time: %s" % (hz, times[:4])
            no_console_errors(b)
        finally:
            b.close()


def play_on_display(b, script):
    """Plays a script from the page's frame 1 on by real key events: each
    line's keys go down or up through the browser's input pipeline while
    the game waits, then the display lets its frames run."""
    b.click(480, 272)
    assert b.evaluate("document.activeElement.id") == "canvas", "a click did not focus the canvas"
    held = set()
    for count, tokens in script_runs(script):
        want = set(tokens)
        for k in sorted(held - want):
            b.key(k, False)
        for k in sorted(want - held):
            b.key(k, True)
        held = want
        b.evaluate("virtualDisplay.frames(%d)" % count)
    for k in sorted(held):
        b.key(k, False)


def test_level0_by_real_keys_on_75_and_144_hz_displays(site, native):
    """Play Game and level 0 by real key events at a 75 Hz and a 144 Hz
    display's pace: the page reaches level 1 frame for frame with the
    desktop build, with the same picture and the same sounds."""
    # The page's frame 0 runs before any animation frame, holding nothing.
    level0 = "1 ENTER\n" + read(os.path.join(SOLUTIONS, "level0.txt")) + "20\n"
    script = "1\n" + level0
    last = frame_count(script) - 1
    rows, _, pictures = native.run(script, shots=[last])
    assert rows[last]["level_no"] == "1", "the solution does not leave level 0 natively"
    for hz in (75, 144):
        b = open_on_display(site, hz)
        try:
            play_on_display(b, level0)
            b.evaluate("window.webtest = {shots: {}}; webtest.shots[%d] = (() => {"
                       " const c = document.getElementById('canvas');"
                       " return c.getContext('2d').getImageData(0, 0, c.width, c.height); })(); true" % last)
            install_page_compare(b)
            expect_same_picture(b, last, png_url(site, pictures[last]), "%d Hz: level 1 reached" % hz)
            expect_same_sounds(b, rows)
            one = b.evaluate(ONE_TICK)
            times = frame_times_since(b, 0)
            assert len(times) == last and all(t == one for t in times), \
                "%d Hz: the frames were not all 1/60 s" % hz
            no_console_errors(b)
        finally:
            b.close()


def test_scripts_hold_pads_sticks_and_frame_times(site, native):
    """The test page plays every token the desktop runner takes: gamepad
    buttons, stick positions and a line's own frame time, frame for frame."""
    script = ("10\n1 PAD_A\n1\n40\n30 LX=1\n12 LX=1 PAD_A DT=2\n10 LX=-1 DT=0.5\n"
              "1 PAD_B\n1\n1 PAD_DOWN\n1\n1 PAD_UP\n1\n1 PAD_B DT=3\n20 PAD_RIGHT DT=1.5\n"
              "20 LY=-1 LX=-1 DT=72\n10 LX=0.95\n")
    last = frame_count(script) - 1
    rows, _, pictures = native.run(script, shots=[last])
    # Without its pad, stick and frame-time tokens the run would end elsewhere.
    plain = "\n".join(" ".join([str(c)] + [t for t in tokens if t.startswith("PAD_") is False
                                            and "=" not in t]) for c, tokens in script_runs(script))
    plain_rows, _, _ = native.run(plain + "\n")
    assert rows[last]["screen"] == "1", "the native run never started the game"
    assert (rows[last]["x"], rows[last]["y"]) != (plain_rows[last]["x"], plain_rows[last]["y"]), \
        "the script's pad, stick and frame times change nothing natively"
    b = open_browser()
    try:
        b.navigate(test_page(site, script, shots=[last]))
        b.wait_for("webtest.exitCode !== null", timeout=120)
        expect_same_picture(b, last, png_url(site, pictures[last]), "pad, stick and DT= script")
        expect_same_sounds(b, rows)
        no_console_errors(b)
    finally:
        b.close()


TESTS = [test_every_display_steps_sixty_frames_a_second_of_dt_one,
         test_a_late_page_gets_longer_frames_on_the_ticks_it_missed,
         test_a_hidden_page_comes_back_with_an_ordinary_frame,
         test_level0_by_real_keys_on_75_and_144_hz_displays,
         test_scripts_hold_pads_sticks_and_frame_times]
