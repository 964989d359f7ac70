// The statistics screen, whole frames at a time: the record's lines and the
// button hint, back and reset, and the inputs that do each.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "game/state.hpp"
#include "platform/audio.hpp"
#include "record.hpp"
#include "session.hpp"
#include "testdir.hpp"

namespace {

// 83456 ms is 1 minute, 23 seconds and 456 ms. Seconds and milliseconds are not padded, so 80000
// ms reads 1:20.0. The best time is shown before the latest, the reverse of their order in
// save.dat.
const char* const RECORD_83456 =
    "Statistics\n\nBest time: 1:20.0\nLatest time: 1:23.456\nLatest deaths: 3\nLeast deaths: 2";
// Least deaths of -1 stands for no finished run yet, since 0 would be a real result.
const char* const NO_RECORD =
    "Statistics\n\nBest time: 0:0.0\nLatest time: 0:0.0\nLatest deaths: 0\nLeast deaths: -1";

// The statistics screen open on the record of 83456 ms, 80000 ms, 3 and 2
// deaths.
struct StatsTest : ScreenTest {
    // The file's order is latest time, best time, latest deaths, least deaths. This override
    // writes the file and picks the screen but copies no figures into the globals.
    void SetUp() override {
        ScreenTest::SetUp();
        write_file("save.dat", "83456,80000,3,2");
        screen = SCREEN_STATS;
    }
};

TEST_F(StatsTest, TheRecordsLinesAndTheButtonHint) {
    // Reached the way a player does: Scores on the menu reads the file.
    screen = SCREEN_MENU;
    // Down in frame 0 moves to Scores and Enter in frame 1 opens it. The statistics are drawn in
    // that same frame 1, which is why the checks below look there.
    script_t s = rec_idle(2);
    press_key(s, KEY_DOWN, 0);
    press_key(s, KEY_ENTER, 1);
    run_session(s);
    ASSERT_EQ(screen, SCREEN_STATS);

    std::vector<rec_event_t> clears = rec_find(REC_CLEAR, 1);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_TRUE(same_color(clears[0].color, BACKGROUND));
    struct text_case {
        const char* text;
        float left;  // monospace: 20 pixels a character
        float top;   // the y given minus the size
        Color color;
    };
    // The record's left edge is 480 less half of 21 * 20 = 420 pixels, so 270. The hint is three
    // strings drawn from the same left edge: the white one leaves gaps at characters 0 and 7, and
    // the red X and green O, pushed along by seven spaces, land in them.
    const text_case expected[] = {
        // Centred on x 480 by its widest line, "Latest time: 1:23.456" (21).
        {RECORD_83456, 480 - 21 * 10, 232 - 20, WHITE},
        {" Reset  Go back", 8, 536 - 20, WHITE},
        {"X", 8, 536 - 20, RED},
        {"       O", 8, 536 - 20, GREEN},
    };
    std::vector<rec_event_t> texts = rec_find(REC_TEXT, 1);
    // Has to stop the test on a mismatch, since the loop indexes expected by the number of texts
    // found. The loop also fixes the drawing order.
    ASSERT_EQ(texts.size(), std::size(expected));
    for (size_t i = 0; i < texts.size(); ++i) {
        const text_case& want = expected[i];
        EXPECT_EQ(texts[i].text, want.text);
        EXPECT_FLOAT_EQ(texts[i].pos.x, want.left) << want.text;
        EXPECT_FLOAT_EQ(texts[i].pos.y, want.top) << want.text;
        EXPECT_FLOAT_EQ(texts[i].size, 20) << want.text;
        EXPECT_TRUE(same_color(texts[i].color, want.color)) << want.text;
    }
}

TEST_F(StatsTest, BackAndSelectInOneFrameLeaveAndResetBoth) {
    script_t s = rec_idle(3);
    press_key(s, KEY_ESCAPE, 1);
    press_key(s, KEY_ENTER, 1);
    run_session(s);
    EXPECT_TRUE(shows_text(0, RECORD_83456));
    // The one sound belongs to going back; the reset adds none of its own.
    EXPECT_EQ(sfx_in_frame(1), std::vector<int>{SFX_SELECT});
    EXPECT_EQ(screen, SCREEN_MENU);
    EXPECT_TRUE(shows_text(1, "Scores")) << "the menu is drawn in the same frame";
    // The file's absence and the cleared values below show that the reset ran too, although the
    // screen was left in the same frame.
    EXPECT_FALSE(file_exists("save.dat"));
    EXPECT_EQ(diff, 0);
    EXPECT_EQ(best_time, 0);
    EXPECT_EQ(p.deaths, 0u);
    EXPECT_EQ(least_deaths, -1);
}

TEST_F(StatsTest, ResetWipesTheRecordAtOnceAndSilently) {
    script_t s = rec_idle(5);
    press_key(s, KEY_ENTER, 1);
    press_key(s, KEY_ENTER, 3);  // again, with nothing left to wipe
    run_session(s);
    EXPECT_TRUE(shows_text(0, RECORD_83456));
    // Starts at frame 1, the frame of the press itself: the wipe comes before that frame's text is
    // drawn.
    for (uint32_t f = 1; f < 5; ++f) EXPECT_TRUE(shows_text(f, NO_RECORD)) << "frame " << f;
    EXPECT_TRUE(sounds_heard().empty()) << "no confirmation, no sound";
    EXPECT_EQ(screen, SCREEN_STATS);
    EXPECT_FALSE(file_exists("save.dat"));
}

TEST_F(StatsTest, TheInputsOfBackAndSelect) {
    // A key or button of -1 means that the case does not use that device.
    struct input_case {
        const char* what;
        int key;
        int button;
        bool leaves;  // else it resets
    };
    const input_case cases[] = {
        {"Escape", KEY_ESCAPE, -1, true},
        {"P", KEY_P, -1, true},
        {"the gamepad's right face button", -1, GAMEPAD_BUTTON_RIGHT_FACE_RIGHT, true},
        {"Enter", KEY_ENTER, -1, false},
        {"the gamepad's lower face button", -1, GAMEPAD_BUTTON_RIGHT_FACE_DOWN, false},
    };
    for (const input_case& c : cases) {
        // Each case needs the record and the statistics screen back, because the one before either
        // left the screen or deleted the file.
        SetUp();
        script_t s = rec_idle(2);
        if (c.key >= 0) press_key(s, c.key, 0);
        if (c.button >= 0) press_button(s, c.button, 0);
        run_session(s);
        EXPECT_EQ(screen, c.leaves ? SCREEN_MENU : SCREEN_STATS) << c.what;
        EXPECT_EQ(file_exists("save.dat"), c.leaves) << c.what;
        // 2 is the last figure in save.dat, still loaded after going back; a reset puts it to -1.
        EXPECT_EQ(least_deaths, c.leaves ? 2 : -1) << c.what;
        EXPECT_EQ(sfx_in_frame(0), c.leaves ? std::vector<int>{SFX_SELECT} : std::vector<int>{})
            << c.what;
    }
}

}  // namespace
