"""Browser tests of what the page lives through beside the game: focus lost
while a key is held, the canvas's pixels dropped and given back, and the
Escape that leaves fullscreen. Each is played on the stepped test page and
judged against the desktop runner's picture of the same frames."""
import cdp
from harness import (chromium_only, expect_same_picture, expect_screenshot_same, frame_count,
                     no_console_errors, open_browser, png_url, test_page)
from test_page import key, tap_key

CANVAS = "document.getElementById('canvas')"


def stepped_page(b, site, script, last, page=False):
    """A stepped test page taking real keys, with the canvas focused."""
    url = test_page(site, step=True, shots=[last]) + ("&page=1" if page else "")
    b.navigate(url)
    b.wait_for("window.webtest && webtest.atGate()" + (" && window.glimmerPage" if page else ""))
    b.click(480, 272)
    assert b.evaluate("document.activeElement.id") == "canvas", "a click did not focus the canvas"


def start_and_run_right(b, frames):
    """Enter on the menu, then Right held for `frames` frames; Right is left held."""
    b.key("ENTER", True)
    b.evaluate("webtest.step(1)")
    b.key("ENTER", False)
    b.key("RIGHT", True)
    b.evaluate("webtest.step(%d)" % frames)


@chromium_only("a page with the system's focus: headless Firefox's has none (document.hasFocus() is "
               "false), so taking the focus away fires no blur event")
def test_losing_focus_lets_go_of_held_keys(site, native):
    """Right held while the canvas loses focus (another window, a click
    elsewhere): the key's release never reaches the page, so the game must
    take it as let go, as the desktop game does when Right is let go."""
    script = "1 ENTER\n20 RIGHT\n30\n"
    last = frame_count(script) - 1
    _, _, pictures = native.run(script, shots=[last])
    b = open_browser()
    try:
        stepped_page(b, site, script, last)
        start_and_run_right(b, 20)
        b.evaluate("%s.blur(), true" % CANVAS)
        assert b.evaluate("document.activeElement.id") != "canvas"
        b.evaluate("webtest.step(30)")
        b.wait_for("webtest.shots[%d]" % last)
        expect_same_picture(b, last, png_url(site, pictures[last]), "Right held through a lost focus")
        b.key("RIGHT", False)
        no_console_errors(b)
    finally:
        b.close()


def test_a_canvas_given_back_is_drawn_whole(site, native):
    """The browser may drop a canvas's pixels and give it back blank
    (contextrestored): the next frame puts the whole picture, not only the
    part that changed, so the page shows exactly the desktop's frame."""
    script = "1 ENTER\n20 RIGHT\n11\n"
    last = frame_count(script) - 1
    _, _, pictures = native.run(script, shots=[last])
    b = open_browser()
    try:
        stepped_page(b, site, script, last)
        start_and_run_right(b, 20)
        b.key("RIGHT", False)
        b.evaluate("webtest.step(10)")
        b.evaluate("(() => { const c = %s; c.getContext('2d').clearRect(0, 0, c.width, c.height);"
                   " c.dispatchEvent(new Event('contextrestored')); return true; })()" % CANVAS)
        b.evaluate("webtest.step(1)")
        b.wait_for("webtest.shots[%d]" % last)
        expect_same_picture(b, last, png_url(site, pictures[last]), "the frame after the canvas came back")
        expect_screenshot_same(b, last, "the frame after the canvas came back")
        no_console_errors(b)
    finally:
        b.close()


@chromium_only("fullscreen in a headless browser and keys by DevTools' Input.dispatchKeyEvent")
def test_the_escape_that_leaves_fullscreen_is_not_the_games(site, native):
    """A browser that hands the page the Escape with which it leaves
    fullscreen: the game must not take it as its own (which would pause)."""
    script = "1 ENTER\n20 RIGHT\n40\n"
    last = frame_count(script) - 1
    _, _, pictures = native.run(script, shots=[last])
    b = cdp.Browser()
    try:
        stepped_page(b, site, script, last, page=True)
        start_and_run_right(b, 20)
        b.key("RIGHT", False)
        tap_key(b, "KeyF", "f", 70)
        b.wait_for("document.fullscreenElement")
        b.evaluate("webtest.step(10)")
        # The Escape reaches the page first, then the browser leaves fullscreen.
        b.evaluate("(() => { %s.dispatchEvent(new KeyboardEvent('keydown', {code: 'Escape', key: 'Escape',"
                   " bubbles: true})); document.exitFullscreen(); return true; })()" % CANVAS)
        b.wait_for("!document.fullscreenElement")
        b.evaluate("%s.dispatchEvent(new KeyboardEvent('keyup', {code: 'Escape', key: 'Escape',"
                   " bubbles: true})), true" % CANVAS)
        b.evaluate("webtest.step(30)")
        b.wait_for("webtest.shots[%d]" % last)
        expect_same_picture(b, last, png_url(site, pictures[last]), "after fullscreen left by Escape")
        no_console_errors(b)
    finally:
        b.close()


TESTS = [test_losing_focus_lets_go_of_held_keys, test_a_canvas_given_back_is_drawn_whole,
         test_the_escape_that_leaves_fullscreen_is_not_the_games]
