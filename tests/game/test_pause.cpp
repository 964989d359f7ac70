// The pause overlay, whole frames at a time: opening and closing it, its
// highlight, Restart and Back to menu, its running clock and its layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.hpp"
#include "game/coins.hpp"
#include "game/game_screen.hpp"
#include "game/run.hpp"
#include "game/state.hpp"
#include "platform/audio.hpp"
#include "record.hpp"
#include "session.hpp"
#include "testdir.hpp"

namespace {

// These tests run the pause overlay inside a scripted game session. The fixture skips the menu and
// puts the player straight into level 0, then each test scripts keys and clock values by frame and
// calls run_session. Whether the game is frozen is read from the player's sprite position in
// successive frames, and the overlay's state from the recorded texts, pause_option and paused.
// Several checks turn on what happens within one frame, because input is handled before that frame
// is drawn.
const char* const OPTIONS[3] = {"Resume", "Restart", "Back to menu"};

// In the game, the player standing at level 0's start.
struct PauseTest : ScreenTest {
    // Tests that loop over cases call this again to get out of the state the previous session
    // left, such as a game still paused.
    void SetUp() override {
        ScreenTest::SetUp();
        screen = SCREEN_GAME;
        p.x = 16;
        p.y = 112;
    }
};

int highlighted(uint32_t frame) { return highlighted_entry(frame, OPTIONS); }

// The title is taken as the sign of the overlay, so this holds for a frame only if the overlay was
// really drawn in it, whatever paused says afterwards.
bool overlay_shown(uint32_t frame) { return shows_text(frame, "GAME PAUSED"); }

// Right is held throughout, so the player moves in each frame that is not paused. P pauses in
// frame 5 and resumes in frame 10, and Escape pauses again in frame 12. The sprite must stand
// still from frame 5 to 9 and move again in frame 10 itself.
TEST_F(PauseTest, BackPausesAndResumesInTheSameFrame) {
    script_t s = rec_idle(16);
    hold_key(s, KEY_RIGHT, 0, 16);
    press_key(s, KEY_P, 5);
    press_key(s, KEY_DOWN, 5);  // the overlay's own update already runs in this frame
    press_key(s, KEY_P, 10);
    press_key(s, KEY_ESCAPE, 12);
    session_t run = run_session(s);

    for (uint32_t f = 0; f < 16; ++f)
        EXPECT_EQ(overlay_shown(f), (f >= 5 && f < 10) || f >= 12) << "frame " << f;
    EXPECT_EQ(highlighted(5), 1) << "down in the pausing frame moved the highlight";
    // The overlay was closed with Restart highlighted, so this shows that the option is reset and
    // not carried over to the next pause.
    EXPECT_EQ(highlighted(12), 0) << "pausing again opens on Resume";
    for (uint32_t f = 5; f < 10; ++f)
        EXPECT_FLOAT_EQ(sprite_drawn(run, f).x, sprite_drawn(run, 4).x) << "frame " << f;
    EXPECT_GT(sprite_drawn(run, 10).x, sprite_drawn(run, 9).x) << "back resumes at once";
    EXPECT_GT(sprite_drawn(run, 11).x, sprite_drawn(run, 10).x);
    EXPECT_FLOAT_EQ(sprite_drawn(run, 12).x, sprite_drawn(run, 11).x);
    EXPECT_TRUE(sounds_heard().empty()) << "back opens and closes the overlay silently";
}

// Unlike back, choosing Resume costs a frame: the overlay is gone from frame 5's picture, but the
// player stays where frame 1 left it and moves only from frame 6.
TEST_F(PauseTest, ResumePlaysTheSelectSoundAndTheGameGoesOnFromTheNextFrame) {
    script_t s = rec_idle(8);
    hold_key(s, KEY_RIGHT, 0, 8);
    press_key(s, KEY_P, 2);
    press_key(s, KEY_ENTER, 5);
    session_t run = run_session(s);
    EXPECT_EQ(paused, 0);
    std::vector<heard_t> heard = sounds_heard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].sfx, SFX_SELECT);
    EXPECT_EQ(heard[0].frame, 5u);
    EXPECT_FALSE(overlay_shown(5)) << "closed before the frame is drawn";
    EXPECT_FLOAT_EQ(sprite_drawn(run, 5).x, sprite_drawn(run, 1).x) << "not yet moving";
    EXPECT_GT(sprite_drawn(run, 6).x, sprite_drawn(run, 5).x);
}

TEST_F(PauseTest, TheHighlightStopsAtBothEnds) {
    struct move_case {
        std::vector<int> keys;  // one press every other frame after pausing
        int option;
    };
    const move_case cases[] = {
        {{}, 0},
        {{KEY_UP}, 0},
        {{KEY_DOWN}, 1},
        {{KEY_DOWN, KEY_DOWN, KEY_DOWN}, 2},
        {{KEY_DOWN, KEY_DOWN, KEY_UP}, 1},
        {{KEY_DOWN, KEY_UP, KEY_UP}, 0},
    };
    for (const move_case& c : cases) {
        SetUp();
        script_t s = rec_idle(8);
        press_key(s, KEY_P, 0);
        // The pause itself takes frame 0, so the presses go to frames 1, 3 and 5 at most, and
        // frame 7 shows the final highlight.
        for (size_t i = 0; i < c.keys.size(); ++i) press_key(s, c.keys[i], 1 + 2 * i);
        run_session(s);
        EXPECT_EQ(pause_option, c.option) << ::testing::PrintToString(c.keys);
        EXPECT_EQ(highlighted(7), c.option) << ::testing::PrintToString(c.keys);
        EXPECT_EQ(paused, 1);
    }
}

// Each pass first builds up a run worth dropping, with another level and position, a collected
// coin, loaded deaths and time and a nonzero clock, so that each reset checked below has something
// to undo.
TEST_F(PauseTest, RestartAndBackToMenuDropTheRun) {
    struct drop_case {
        const char* option;
        size_t downs;
        u8 screen_after;
    };
    const drop_case cases[] = {
        {"Restart", 1, SCREEN_GAME},
        {"Back to menu", 2, SCREEN_MENU},
    };
    for (const drop_case& c : cases) {
        SetUp();
        fixture_put(cells, 2, 4, 14, TILE_COIN);
        write_file("save.dat", "1,2,3,4");  // loaded at the start: 3 deaths, 1 ms
        level_no = 2;
        p.x = 100;
        p.y = 50;
        // Collecting goes by the column of the whole map, which fix_column works out from the
        // level and the column within it. The cell has to hold the coin before this call.
        collect_coin(fix_column(2, 4), 14);
        now.tv_sec = 123;

        // A key held on in the next frame is no new press: every other frame.
        const size_t select_frame = 1 + 2 * c.downs;
        // The selecting frame is the last one, so the checks see exactly what the selection left,
        // before another frame can move the player or advance the clock.
        script_t s = rec_idle(select_frame + 1);
        press_key(s, KEY_P, 0);
        for (size_t i = 0; i < c.downs; ++i) press_key(s, KEY_DOWN, 1 + 2 * i);
        press_key(s, KEY_ENTER, select_frame);
        // Only the selecting frame reads 5 s, so an initial_time of 5 s past the clock's start can
        // come from no other frame.
        set_clock_ms(s, 5000, select_frame, select_frame + 1);
        run_session(s);

        EXPECT_EQ(screen, c.screen_after) << c.option;
        // Clearing the window marks the menu's drawing; the game's frames do not clear.
        EXPECT_EQ(cleared(uint32_t(select_frame)), c.screen_after == SCREEN_MENU)
            << c.option << ": the new screen is drawn in the same frame";
        EXPECT_EQ(sfx_in_frame(uint32_t(select_frame)), std::vector<int>{SFX_SELECT})
            << c.option << ": the respawn itself is silent";
        EXPECT_EQ(sounds_heard().size(), 1u) << c.option;
        EXPECT_EQ(p.deaths, 0u) << c.option;
        EXPECT_EQ(diff, 0) << c.option;
        EXPECT_EQ(paused, 0) << c.option;
        EXPECT_EQ(level_no, 0u) << c.option;
        EXPECT_EQ(finished_game, 0) << c.option;
        EXPECT_EQ(now.tv_sec, 0) << c.option;
        EXPECT_FLOAT_EQ(p.x, 16) << c.option;
        EXPECT_FLOAT_EQ(p.y, 112) << c.option;
        EXPECT_EQ(p.coins, 0) << c.option;
        EXPECT_EQ(coin_locs.cnt, 0u) << c.option;
        EXPECT_EQ(fixture_at(cells, 2, 4, 14), TILE_COIN) << c.option << ": the coin is back";
        EXPECT_EQ(time_ms(initial_time), time_ms(timeval{1000000000 + 5, 0}))
            << c.option << ": the clock starts afresh";
        std::string saved;
        // The loaded deaths and time are zeroed in memory, but the file must keep its old
        // contents.
        EXPECT_TRUE(read_file("save.dat", &saved));
        EXPECT_EQ(saved, "1,2,3,4") << c.option << " saves nothing";
        TearDown();
    }
}

// Times are shown as minutes, seconds and milliseconds without padding, and minutes do not turn
// into hours. 65007 ms is 1 min, 5 s and 7 ms, so "1:5.7"; 3723004 ms is 62 min, 3 s and 4 ms, so
// "62:3.4".
TEST_F(PauseTest, TheRunClockKeepsCountingWhilePaused) {
    level_no = 6;
    p.coins = 10;
    // The cell starts at x 24, just right of the player's box at x 16 to 23, so walking right for
    // a few frames reaches it.
    fixture_put(cells, 6, 3, 14, TILE_EXIT);
    script_t s = rec_idle(9);
    press_key(s, KEY_P, 0);
    set_clock_ms(s, 65007, 1, 2);
    set_clock_ms(s, 3723004, 2, 3);
    press_key(s, KEY_P, 3);
    hold_key(s, KEY_RIGHT, 3, 9);
    // The clock stands still from the resuming frame on, so the finished time is exact whichever
    // of these frames reaches the exit: 3800 s is 63 min and 20 s.
    set_clock_ms(s, 3800000, 3, 9);
    run_session(s);
    EXPECT_TRUE(shows_text(0, "0:0.0"));
    EXPECT_TRUE(shows_text(1, "1:5.7"));
    EXPECT_TRUE(shows_text(2, "62:3.4"));
    // Resumed in frame 3, the exit is reached three frames later; the
    // finished run's time includes the whole pause.
    EXPECT_EQ(finished_game, 1);
    EXPECT_EQ(diff, 3800000);
    EXPECT_TRUE(shows_text(8,
                           "     GAME COMPLETE!\n\n  Your time is: 63:20.0\n        Deaths: 1\n"
                           "Press ESC to save and exit"));
}

TEST_F(PauseTest, TheOverlayLayout) {
    script_t s = rec_idle(1);
    press_key(s, KEY_P, 0);
    session_t run = run_session(s);

    std::vector<rec_event_t> rects = rec_find(REC_RECT, 0);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].dst.x, 0);
    EXPECT_EQ(rects[0].dst.y, 0);
    EXPECT_EQ(rects[0].dst.width, 960) << "the whole window";
    EXPECT_EQ(rects[0].dst.height, 544);
    EXPECT_TRUE(same_color(rects[0].color, DIMMING));
    // Drawn over the level and the player.
    size_t dim_at = 0, sprite_at = 0;
    for (size_t i = 0; i < rec.events.size(); ++i) {
        if (rec.events[i].kind == REC_RECT) dim_at = i;
        if (rec.events[i].kind == REC_TEXTURE && rec.events[i].texture_id == run.sprites_id)
            sprite_at = i;
    }
    EXPECT_GT(dim_at, sprite_at);

    struct text_case {
        const char* text;
        float left;  // monospace: 20 pixels a character, centred texts on x 480
        float top;   // the y given minus the size
        Color color;
    };
    // In drawing order, compared by index. "Back to menu" is 12 characters, 240 pixels, so centred
    // on x 480 it starts at 360. The clock reads zero because the script leaves the time alone.
    const text_case expected[] = {
        {"GAME PAUSED", 480 - 11 * 10, 90.67f - 20, WHITE},
        {"Resume", 480 - 6 * 10, 241.78f - 20, WHITE},
        {"Restart", 480 - 7 * 10, 281.78f - 20, GREY},
        {"Back to menu", 480 - 12 * 10, 321.78f - 20, GREY},
        {" Select", 8, 536 - 20, WHITE},
        {"X", 8, 536 - 20, GREEN},
        {"0:0.0", 480 - 5 * 10, 453.33f - 20, WHITE},
    };
    std::vector<rec_event_t> texts = rec_find(REC_TEXT, 0);
    ASSERT_EQ(texts.size(), std::size(expected));
    for (size_t i = 0; i < texts.size(); ++i) {
        const text_case& want = expected[i];
        EXPECT_EQ(texts[i].text, want.text);
        EXPECT_FLOAT_EQ(texts[i].pos.x, want.left) << want.text;
        // The expected tops are written to two decimals, so half a unit of the last digit is
        // allowed. The other coordinates are whole numbers and are compared more tightly.
        EXPECT_NEAR(texts[i].pos.y, want.top, 0.005) << want.text;
        EXPECT_FLOAT_EQ(texts[i].size, 20) << want.text;
        EXPECT_TRUE(same_color(texts[i].color, want.color)) << want.text;
    }
}

}  // namespace
