// The main menu, whole frames at a time: choosing and moving in one frame,
// Scores with and without a save file, Exit, the run clock's restarts, the
// map window behind it and its layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "game/game_screen.hpp"
#include "game/run.hpp"
#include "game/state.hpp"
#include "platform/audio.hpp"
#include "record.hpp"
#include "session.hpp"
#include "testdir.hpp"

namespace {

// These tests drive the main menu through scripted sessions. Each one lays out key presses and
// clock values by frame, hands the script to run_session, then checks the globals left at the end
// and the draw and sound events recorded for single frames. A session starts from whatever the
// globals hold, so state set before the call, such as menu_item or the save file, is part of the
// test. For the same reason, tests that go through several cases call SetUp again before each one.
const char* const ENTRIES[3] = {"Play Game", "Scores", "Exit"};

// On the menu, with no save file.
struct MenuTest : ScreenTest {
    // Runs before each test, and again by hand inside the looping tests. It deletes the save file,
    // so a test that wants one must write it after this call and before run_session.
    void SetUp() override {
        ScreenTest::SetUp();
        // The file may well not exist. std::remove then merely returns an error, which is dropped.
        std::remove("save.dat");
    }
};

// Gives the index in ENTRIES of the highlighted entry in that frame, or -1 when the menu was not
// drawn.
int highlighted(uint32_t frame) { return highlighted_entry(frame, ENTRIES); }

// Presses each key in its own frame, one every other frame from frame 0.
script_t presses(const std::vector<int>& keys, size_t frames) {
    // The idle frame between presses lets the same key count as pressed again. Key i goes to frame
    // 2 * i, so frames must be greater than 2 * (keys.size() - 1) for the last press to fit in the
    // script.
    script_t s = rec_idle(frames);
    for (size_t i = 0; i < keys.size(); ++i) press_key(s, keys[i], 2 * i);
    return s;
}

// Enter and Down share frame 0. Enter takes Play Game, entry 0, while Down still moves the
// highlight to entry 1. That move can't be seen until the menu is drawn again, which is why the
// script goes on through the pause overlay and back.
TEST_F(MenuTest, SelectActsOnTheEntryHighlightedBeforeThatFramesMove) {
    script_t s = rec_idle(8);
    press_key(s, KEY_ENTER, 0);
    press_key(s, KEY_DOWN, 0);
    // Later: pause, Back to menu.
    press_key(s, KEY_P, 2);
    // Two downs take the overlay from Resume to Back to menu, and Enter picks it in frame 7, the
    // script's last frame.
    press_key(s, KEY_DOWN, 3);
    press_key(s, KEY_DOWN, 5);
    press_key(s, KEY_ENTER, 7);
    session_t run = run_session(s);
    EXPECT_EQ(highlighted(0), -1) << "the game, not the menu, is drawn in frame 0";
    EXPECT_FALSE(cleared(0));
    EXPECT_NE(sprite_drawn(run, 0).x, -1);
    EXPECT_EQ(sfx_in_frame(0), std::vector<int>{SFX_SELECT});
    EXPECT_EQ(screen, SCREEN_MENU);
    EXPECT_TRUE(cleared(7));
    EXPECT_EQ(highlighted(7), 1) << "the down of frame 0 moved the highlight to Scores";
}

// The presses land in frames 0, 2 and 4: Down to Scores, Enter, then Escape. Without a file, Enter
// still plays the sound but the menu stays up; with one, the statistics replace it until Escape.
TEST_F(MenuTest, ScoresOpensTheStatisticsOnlyWithASaveFile) {
    for (bool saved : {false, true}) {
        SetUp();
        if (saved) write_file("save.dat", "83456,80000,3,2");
        run_session(presses({KEY_DOWN, KEY_ENTER, KEY_ESCAPE}, 6));
        const char* what = saved ? "with save.dat" : "without save.dat";
        EXPECT_EQ(sfx_in_frame(2), std::vector<int>{SFX_SELECT}) << what;
        bool stats_shown = false;
        // Searching backwards from position 0 can match only at the start of the text, so this is
        // a starts-with test.
        for (const std::string& text : rec_texts(2)) stats_shown |= text.rfind("Statistics", 0) == 0;
        EXPECT_EQ(stats_shown, saved) << what << ": drawn in the frame it is chosen";
        EXPECT_EQ(highlighted(2), saved ? -1 : 1) << what;
        // Back from the statistics screen (its back plays the select sound);
        // the menu itself ignores Escape.
        EXPECT_EQ(sfx_in_frame(4), saved ? std::vector<int>{SFX_SELECT} : std::vector<int>{})
            << what;
        EXPECT_EQ(screen, SCREEN_MENU) << what;
        EXPECT_EQ(highlighted(5), 1) << what << ": Scores stays highlighted";
        EXPECT_EQ(menu_item, 1u) << what;
    }
}

TEST_F(MenuTest, TheHighlightStopsAtBothEnds) {
    struct move_case {
        std::vector<int> keys;
        uint item;
    };
    // The fifth case shows that a press beyond the end is not stored up: the highlight goes 1, 2,
    // 2, and a single up then brings it to 1.
    const move_case cases[] = {
        {{KEY_UP}, 0},
        {{KEY_DOWN}, 1},
        {{KEY_DOWN, KEY_DOWN}, 2},
        {{KEY_DOWN, KEY_DOWN, KEY_DOWN}, 2},
        {{KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_UP}, 1},
        {{KEY_DOWN, KEY_UP, KEY_UP}, 0},
    };
    for (const move_case& c : cases) {
        SetUp();
        // With n keys the last press is in frame 2n - 2 and the script ends with frame 2n, so the
        // frame checked below comes after all the moves.
        run_session(presses(c.keys, 2 * c.keys.size() + 1));
        EXPECT_EQ(menu_item, c.item) << ::testing::PrintToString(c.keys);
        EXPECT_EQ(highlighted(uint32_t(2 * c.keys.size())), int(c.item));
        EXPECT_EQ(screen, SCREEN_MENU);
    }
}

// The script has ten frames, but Enter in frame 1 clears running and only frames 0 and 1 are
// completed. Frame 1 is still drawn in full, with Exit highlighted.
TEST_F(MenuTest, ExitDrawsTheMenuOnceMoreAndEndsTheLoop) {
    menu_item = 2;
    script_t s = rec_idle(10);
    press_key(s, KEY_ENTER, 1);
    run_session(s);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(rec.frames_ended, 2);
    EXPECT_TRUE(cleared(1));
    EXPECT_EQ(highlighted(1), 2);
    EXPECT_EQ(sfx_in_frame(1), std::vector<int>{SFX_SELECT});
}

TEST_F(MenuTest, TheRunClockStartsInTheFrameInWhichPlayGameIsChosen) {
    script_t s = rec_idle(10);
    // The end of the range is exclusive, so each frame f gets its own time of f seconds. The value
    // left in initial_time therefore tells which frame set it: 4000 ms means frame 4, and frames 5
    // to 9 did not change it.
    for (size_t f = 0; f < s.size(); ++f) set_clock_ms(s, int64_t(f) * 1000, f, f + 1);
    press_key(s, KEY_ENTER, 4);
    run_session(s);
    ASSERT_EQ(screen, SCREEN_GAME);
    // The seam's clock starts at 10^9 s.
    EXPECT_EQ(time_ms(initial_time), 1000000000000 + 4000);

    // The first session ended in the game, so the menu has to be set up again.
    SetUp();
    script_t idle = rec_idle(3);
    for (size_t f = 0; f < idle.size(); ++f) set_clock_ms(idle, int64_t(f) * 7000, f, f + 1);
    run_session(idle);
    EXPECT_EQ(time_ms(initial_time), 1000000000000 + 14000) << "restarted in every menu frame";
}

// The loaded record brings in a last time, a best time, deaths and least deaths, in that order.
// Choosing Play Game zeroes the first and third for the new run and keeps the two records. The
// pause flag is set beforehand to show that it is cleared too.
TEST_F(MenuTest, PlayGameStartsAFreshRunOverTheLoadedRecord) {
    write_file("save.dat", "83456,80000,3,2");
    paused = 1;
    script_t s = rec_idle(2);
    press_key(s, KEY_ENTER, 0);
    run_session(s);
    EXPECT_EQ(screen, SCREEN_GAME);
    EXPECT_EQ(p.deaths, 0u);
    EXPECT_EQ(diff, 0);
    EXPECT_EQ(paused, 0);
    EXPECT_FALSE(shows_text(0, "GAME PAUSED"));
    EXPECT_EQ(best_time, 80000) << "the records stay";
    EXPECT_EQ(least_deaths, 2);
}

// The window is level 7's block of the map, 30 by 17 cells, with its first column at 7 * 30 = 210.
// Cells are drawn 32 pixels wide, so the far corner, 29 columns and 16 rows on, lands at (928,
// 512).
TEST_F(MenuTest, TheMapsMenuWindowIsTheBackdrop) {
    // Mark the window's corners: cell (210, 119) and cell (239, 135).
    fixture_put(cells, 7, 0, 119, 9);
    fixture_put(cells, 7, 29, 135, 10);

    // One idle frame is enough, and it leaves the game on the menu with the marked cells in place,
    // ready for the second session below.
    session_t start = run_session(rec_idle(1));
    std::vector<rec_event_t> clears = rec_find(REC_CLEAR, 0);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_TRUE(same_color(clears[0].color, BACKGROUND));
    size_t tiles_drawn = 0;
    for (const rec_event_t& e : rec_find(REC_TEXTURE, 0)) tiles_drawn += e.texture_id == start.tiles_id;
    EXPECT_EQ(tiles_drawn, 30u * 17u);
    // At program start the picture sits 2 pixels low.
    EXPECT_EQ(tile_drawn_at(start, 0, 0, 2), 9);
    EXPECT_EQ(tile_drawn_at(start, 0, 29 * 32, 16 * 32 + 2), 10);
    EXPECT_EQ(rec.events.front().kind, REC_CLEAR) << "cleared before anything is drawn";

    // After a game frame (no shake) it sits at the window's corner.
    script_t s = rec_idle(8);
    press_key(s, KEY_ENTER, 0);
    press_key(s, KEY_P, 2);
    press_key(s, KEY_DOWN, 3);
    press_key(s, KEY_DOWN, 5);
    press_key(s, KEY_ENTER, 7);
    session_t later = run_session(s);
    ASSERT_EQ(screen, SCREEN_MENU);
    EXPECT_EQ(tile_drawn_at(later, 7, 0, 0), 9);
    EXPECT_EQ(tile_drawn_at(later, 7, 29 * 32, 16 * 32), 10);
}

TEST_F(MenuTest, TheMenuLayout) {
    run_session(rec_idle(1));
    struct text_case {
        const char* text;
        float left;  // monospace: 20 pixels a character
        float top;   // the y given minus the size
        Color color;
    };
    // In drawing order, since the texts are compared by index. A centred text starts half its
    // width left of x 480: "Play Game" is 9 characters, 180 pixels, so it starts at 390. " Select"
    // and "X" share a position, the leading space leaving room for the green letter.
    const text_case expected[] = {
        {"Play Game", 480 - 9 * 10, 272 - 20, WHITE},
        {"Scores", 480 - 6 * 10, 312 - 20, GREY},
        {"Exit", 480 - 4 * 10, 352 - 20, GREY},
        {" Select", 8, 536 - 20, WHITE},
        {"X", 8, 536 - 20, GREEN},
        {"Made by Quarbolt", 952 - 16 * 20, 536 - 20, WHITE},  // ends at x 952
    };
    std::vector<rec_event_t> texts = rec_find(REC_TEXT, 0);
    // Stops the test on a different count, as the loop would otherwise index past the table.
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

}  // namespace
