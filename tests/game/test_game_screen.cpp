// The game screen, whole frames at a time: the rules of the cell under the
// player, the level change and the finish, the shake, the run clock and its
// display, and Escape on the completion message.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "game/game_screen.hpp"
#include "game/map.hpp"
#include "game/player.hpp"
#include "game/run.hpp"
#include "game/state.hpp"
#include "platform/audio.hpp"
#include "record.hpp"
#include "session.hpp"
#include "testdir.hpp"

namespace {

struct GameScreenTest : ScreenTest {
    // Play on the given level, the player standing at its start.
    static void start_on_level(uint level) {
        screen = SCREEN_GAME;
        level_no = level;
        p.x = 16;
        p.y = 112;
    }
};

script_t walking_right(size_t frames) {
    script_t s = rec_idle(frames);
    hold_key(s, KEY_RIGHT, 0, frames);
    return s;
}

TEST_F(GameScreenTest, TheExitOpensOnlyAtExactlyTheLevelsCoinTarget) {
    struct exit_case {
        uint coins;  // coins taken on the way to the exit of level 0, which asks for 3
        uint level_after;
    };
    const exit_case cases[] = {{2, 0}, {3, 1}, {4, 0}};
    for (const exit_case& c : cases) {
        reset_game_state();
        use_map(fixture_floors());
        for (uint i = 0; i < c.coins; ++i) fixture_put(cells, 0, 4 + i, 14, TILE_COIN);
        fixture_put(cells, 0, 12, 14, TILE_EXIT);
        start_on_level(0);
        run_session(walking_right(70));  // well past the exit
        const bool opened = c.level_after == 1;
        EXPECT_EQ(level_no, c.level_after) << c.coins << " coins";
        EXPECT_EQ(p.deaths, opened ? 1u : 0u) << "a level change counts as a death";
        int deaths_heard = 0;
        for (const heard_t& h : sounds_heard()) deaths_heard += h.sfx == SFX_DEATH;
        EXPECT_EQ(deaths_heard, opened ? 1 : 0) << c.coins << " coins";
        if (opened) {
            EXPECT_EQ(shake, 0) << "the level change shook the screen for 8 frames, now over";
            EXPECT_EQ(fixture_at(cells, 0, 4, 14), TILE_COIN) << "the left level's coins are back";
            EXPECT_EQ(coin_locs.cnt, 0u);
        } else {
            EXPECT_EQ(p.coins, int(c.coins)) << "the coins are still held";
        }
    }
}

TEST_F(GameScreenTest, BothCoinPicturesAreTakenWithTheHalfLevelPickup) {
    fixture_put(cells, 0, 4, 14, TILE_COIN);
    fixture_put(cells, 0, 5, 14, TILE_COIN_ALT);
    fixture_put(cells, 0, 7, 14, TILE_TRAP_FIRST);
    screen = SCREEN_GAME;  // the program's first game: the player starts below the level
    session_t s = run_session(walking_right(32));

    struct heard_case {
        int sfx;
        float volume;
    };
    const heard_case expected[] = {
        {SFX_NEXT, 1.0f},    // the first frame puts the player at the start
        {SFX_PICKUP, 0.5f},  // coin 59
        {SFX_PICKUP, 0.5f},  // coin 60
        {SFX_DEATH, 1.0f},   // the trap: the level is back to full after each pickup
    };
    std::vector<heard_t> heard = sounds_heard();
    ASSERT_EQ(heard.size(), std::size(expected));
    for (size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].sfx, expected[i].sfx) << "sound " << i;
        EXPECT_FLOAT_EQ(heard[i].volume, expected[i].volume) << "sound " << i;
    }
    // Between the second pickup and the death both cells show the taken coin.
    uint32_t second_pickup = heard[2].frame;
    EXPECT_EQ(tile_drawn_at(s, second_pickup, 4 * 32, 14 * 32), TILE_COIN_TAKEN);
    EXPECT_EQ(tile_drawn_at(s, second_pickup, 5 * 32, 14 * 32), TILE_COIN_TAKEN);
    // The death put both back as the plain coin.
    EXPECT_EQ(fixture_at(cells, 0, 4, 14), TILE_COIN);
    EXPECT_EQ(fixture_at(cells, 0, 5, 14), TILE_COIN);
    EXPECT_EQ(p.coins, 0);
    EXPECT_EQ(p.deaths, 1u);
    EXPECT_DOUBLE_EQ(sfx_level, 1.0);
}

TEST_F(GameScreenTest, ARevealedTrapStaysATrapThroughDeathRestartMenuAndANewGame) {
    fixture_put(cells, 0, 5, 14, TILE_TRAP_HIDDEN_FIRST + 1);
    const u8 revealed = TILE_TRAP_FIRST + 1;

    // First touch: revealed and deadly.
    start_on_level(0);
    run_session(walking_right(20));
    EXPECT_EQ(p.deaths, 1u);
    EXPECT_EQ(fixture_at(cells, 0, 5, 14), revealed);

    // Restart from the pause overlay, then walk into it again.
    script_t restart = rec_idle(34);
    press_key(restart, KEY_P, 0);
    press_key(restart, KEY_DOWN, 1);
    press_key(restart, KEY_ENTER, 2);
    hold_key(restart, KEY_RIGHT, 3, 23);
    session_t s = run_session(restart);
    EXPECT_EQ(p.deaths, 1u) << "the restart cleared the count; the trap killed again";
    EXPECT_EQ(fixture_at(cells, 0, 5, 14), revealed);
    EXPECT_EQ(tile_drawn_at(s, 33, 5 * 32, 14 * 32), revealed) << "drawn as the trap";

    // Back to the menu, a new game, and the trap again.
    script_t new_game = rec_idle(38);
    press_key(new_game, KEY_P, 0);
    press_key(new_game, KEY_DOWN, 1);
    press_key(new_game, KEY_DOWN, 3);
    press_key(new_game, KEY_ENTER, 5);  // Back to menu
    press_key(new_game, KEY_ENTER, 7);  // Play Game
    hold_key(new_game, KEY_RIGHT, 8, 28);
    run_session(new_game);
    EXPECT_TRUE(cleared(6)) << "the menu showed";
    EXPECT_EQ(screen, SCREEN_GAME);
    EXPECT_EQ(p.deaths, 1u);
    EXPECT_EQ(fixture_at(cells, 0, 5, 14), revealed);
}

// The completion test map: level 6's exit three cells right of the start, so
// the player holding 10 coins takes it in frame 3.
struct CompletionTest : GameScreenTest {
    static constexpr int64_t RUN_MS = 65007;
    void SetUp() override {
        GameScreenTest::SetUp();
        prepare();
    }
    void prepare() {
        reset_game_state();
        use_map(fixture_floors());
        std::remove("save.dat");
        fixture_put(cells, 6, 3, 14, TILE_EXIT);
        start_on_level(6);
        p.coins = 10;
        p.deaths = 6;
    }
    static script_t finishing(size_t frames) {
        script_t s = rec_idle(frames);
        hold_key(s, KEY_RIGHT, 0, 4);
        set_clock_ms(s, RUN_MS, 1, frames);
        return s;
    }
};

const char* const COMPLETION_TEXT =
    "     GAME COMPLETE!\n\n  Your time is: 1:5.7\n        Deaths: 7\n"
    "Press ESC to save and exit";

TEST_F(CompletionTest, TheLastExitShowsTheCompletionMessageInTheSameFrame) {
    script_t s = finishing(8);
    set_clock_ms(s, 99999, 5, 8);  // the clock goes on; the time shown does not
    run_session(s);
    EXPECT_EQ(level_no, 7u);
    EXPECT_EQ(finished_game, 1);
    EXPECT_TRUE(rec_texts(2).empty()) << "no message before the exit";
    ASSERT_EQ(sfx_in_frame(3), std::vector<int>{SFX_DEATH}) << "the exit is taken in frame 3";
    const rec_event_t* text = text_event(3, COMPLETION_TEXT);
    ASSERT_NE(text, nullptr) << "texts of frame 3: " << ::testing::PrintToString(rec_texts(3));
    // Centred by its widest line (26 characters of 20 pixels) on x 480;
    // the first line's bottom at y 252.
    EXPECT_FLOAT_EQ(text->pos.x, 480 - 26 * 20 / 2);
    EXPECT_FLOAT_EQ(text->pos.y, 252 - 20);
    EXPECT_FLOAT_EQ(text->size, 20);
    EXPECT_TRUE(same_color(text->color, WHITE));
    EXPECT_TRUE(shows_text(7, COMPLETION_TEXT)) << "the time stays frozen";
    EXPECT_EQ(diff, RUN_MS);
}

TEST_F(CompletionTest, OnlyEscapeItselfSavesAndLeavesTheFinishedGame) {
    struct leave_case {
        const char* what;
        int key;
        int button;
        bool leaves;
    };
    const leave_case cases[] = {
        {"Escape", KEY_ESCAPE, -1, true},
        {"P", KEY_P, -1, false},
        {"the gamepad's back button", -1, GAMEPAD_BUTTON_RIGHT_FACE_RIGHT, false},
    };
    for (const leave_case& c : cases) {
        prepare();
        script_t s = finishing(10);
        if (c.key >= 0) press_key(s, c.key, 8);
        if (c.button >= 0) press_button(s, c.button, 8);
        run_session(s);
        EXPECT_EQ(paused, 0) << c.what << ": the completion room never pauses";
        if (c.leaves) {
            std::string saved;
            ASSERT_TRUE(read_file("save.dat", &saved)) << c.what;
            EXPECT_EQ(saved, "65007,65007,7,7");
            EXPECT_EQ(screen, SCREEN_MENU);
            EXPECT_TRUE(cleared(8)) << "the menu is drawn in the same frame";
            EXPECT_TRUE(sfx_in_frame(8).empty()) << "the respawn is silent";
            EXPECT_EQ(level_no, 0u);
            EXPECT_EQ(finished_game, 0);
            EXPECT_EQ(now.tv_sec, 0);
            EXPECT_FLOAT_EQ(p.x, 16);
            EXPECT_FLOAT_EQ(p.y, 112);
            EXPECT_EQ(p.deaths, 7u) << "the finished run's values stay for the statistics";
            EXPECT_EQ(diff, CompletionTest::RUN_MS);
        } else {
            EXPECT_FALSE(file_exists("save.dat")) << c.what;
            EXPECT_EQ(screen, SCREEN_GAME) << c.what;
            EXPECT_EQ(finished_game, 1) << c.what;
            EXPECT_TRUE(shows_text(9, COMPLETION_TEXT)) << c.what;
        }
    }
}

TEST_F(GameScreenTest, TheCellUnderThePlayerIsFoundByRounding) {
    struct cell_case {
        uint level;
        float x;
        uint column;  // the coin taken, of coins in columns 1, 2 and 3
    };
    const cell_case cases[] = {
        {0, 11.9f, 1},
        {0, 12.0f, 2},  // 1.5 rounds up, where collision floors to column 1
        {0, 19.9f, 2},
        {0, 20.0f, 3},
        {3, 12.0f, 2},  // columns count from the level's window
    };
    for (const cell_case& c : cases) {
        reset_game_state();
        use_map(fixture_floors());
        for (uint col = 1; col <= 3; ++col) fixture_put(cells, c.level, col, 14, TILE_COIN);
        start_on_level(c.level);
        p.x = c.x;
        run_session(rec_idle(1));
        for (uint col = 1; col <= 3; ++col)
            EXPECT_EQ(fixture_at(cells, c.level, col, 14),
                      col == c.column ? TILE_COIN_TAKEN : TILE_COIN)
                << "level " << c.level << ", x " << c.x << ", column " << col;
    }
}

TEST_F(GameScreenTest, APlayerFlungFarByAHugeFrameTimeMeetsNoCell) {
    struct fling_case {
        const char* what;
        bool floor;
        uint coin_col, coin_row;  // where a wrapped 64-bit conversion would land
    };
    const fling_case cases[] = {
        {"far to the right", true, 0, 14},
        {"far down", false, 2, 0},
    };
    for (const fling_case& c : cases) {
        reset_game_state();
        use_map(c.floor ? fixture_floors() : fixture_blank());
        fixture_put(cells, 0, c.coin_col, c.coin_row, TILE_COIN);
        start_on_level(0);
        // The loop never hands the game a frame this long: the game screen
        // itself is called with it.
        script_t s = rec_idle(2);
        if (c.floor) hold_key(s, KEY_RIGHT, 0, 1);
        rec_begin(s);
        init();
        update_game(1e30f);
        // The next frame's respawn would put a wrongly taken coin back: listen.
        EXPECT_TRUE(sounds_heard().empty()) << c.what << ": no coin is taken";
        rec.frame = 1;
        rec_refresh();
        update_game(1.0f);
        std::vector<int> heard;
        for (const heard_t& h : sounds_heard()) heard.push_back(h.sfx);
        EXPECT_EQ(heard, std::vector<int>{SFX_NEXT}) << c.what << ": back to the start";
        quit();
    }
}

TEST_F(GameScreenTest, AShakeMovesTheWholeMapOverTwoBarsForEightDrawnFrames) {
    for (u8 pause : {u8(0), u8(1)}) {
        reset_game_state();
        start_on_level(0);
        paused = pause;  // the shake counts down under the pause overlay too
        shake_screen(8);
        session_t s = run_session(rec_idle(10));
        int moved_x = 0, moved_y = 0;
        for (uint32_t f = 0; f < 10; ++f) {
            std::vector<rec_event_t> tiles_drawn;
            for (const rec_event_t& e : rec_find(REC_TEXTURE, f))
                if (e.texture_id == s.tiles_id) tiles_drawn.push_back(e);
            ASSERT_EQ(tiles_drawn.size(), 30u * 17u) << "frame " << f;
            const float dx = tiles_drawn[0].dst.x;
            const float dy = tiles_drawn[0].dst.y;
            // Every cell moves by the offset of the window's first cell.
            for (size_t i = 0; i < tiles_drawn.size(); ++i) {
                ASSERT_FLOAT_EQ(tiles_drawn[i].dst.x, float(i % 30) * 32 + dx) << "frame " << f;
                ASSERT_FLOAT_EQ(tiles_drawn[i].dst.y, float(i / 30) * 32 + dy) << "frame " << f;
            }
            Vector2 sprite = sprite_drawn(s, f);
            EXPECT_FLOAT_EQ(sprite.x, 64) << "the player does not shake";
            EXPECT_FLOAT_EQ(sprite.y, 448);

            std::vector<rec_event_t> bars;
            for (const rec_event_t& e : rec_find(REC_RECT, f))
                if (same_color(e.color, SHAKE_BAR)) bars.push_back(e);
            if (f < 8) {
                EXPECT_TRUE(dx >= -4 && dx <= 4 && dy >= -4 && dy <= 4) << dx << ", " << dy;
                moved_x += dx != 0;
                moved_y += dy != 0;
                ASSERT_EQ(bars.size(), 2u) << "frame " << f;
                EXPECT_EQ(bars[0].dst.x, 0);
                EXPECT_EQ(bars[0].dst.y, 0);
                EXPECT_EQ(bars[0].dst.width, 480);
                EXPECT_EQ(bars[0].dst.height, 16);
                EXPECT_EQ(bars[1].dst.x, 0);
                EXPECT_EQ(bars[1].dst.y, 16);
                EXPECT_EQ(bars[1].dst.width, 16);
                EXPECT_EQ(bars[1].dst.height, 272);
            } else {
                EXPECT_EQ(dx, 0) << "frame " << f;
                EXPECT_EQ(dy, 0) << "frame " << f;
                EXPECT_TRUE(bars.empty()) << "frame " << f;
            }
        }
        // Seeded draws: both offsets come out non-zero in some of the 8 frames.
        EXPECT_GT(moved_x, 0);
        EXPECT_GT(moved_y, 0);
        EXPECT_EQ(shake, 0);
        // The bars lie under the map: drawn before the frame's first tile.
        size_t first_bar = rec.events.size(), first_tile = rec.events.size();
        for (size_t i = 0; i < rec.events.size(); ++i) {
            const rec_event_t& e = rec.events[i];
            if (e.frame != 0) continue;
            if (e.kind == REC_RECT && same_color(e.color, SHAKE_BAR) && first_bar == rec.events.size())
                first_bar = i;
            if (e.kind == REC_TEXTURE && e.texture_id == s.tiles_id &&
                first_tile == rec.events.size())
                first_tile = i;
        }
        EXPECT_LT(first_bar, first_tile);
    }
}

TEST(TimeDisplay, PartsOfADuration) {
    struct parts_case {
        int64_t ms;
        int minutes, seconds, millis;
    };
    const parts_case cases[] = {
        {65007, 1, 5, 7},
        {3723004, 62, 3, 4},  // no hours
        {0, 0, 0, 0},
        {999, 0, 0, 999},
        {60000, 1, 0, 0},
        {83456, 1, 23, 456},
        {-65007, -1, -5, -7},  // truncation toward zero: every part takes the sign
        {-1, 0, 0, -1},
        // Each part shows its low 32 bits: 2^32 + 5 minutes shows as 5.
        {60000 * ((int64_t(1) << 32) + 5) + 7003, 5, 7, 3},
        {INT64_MAX, int(153722867280912 % 4294967296), 55, 807},
        {INT64_MIN, -int(153722867280912 % 4294967296), -55, -808},
    };
    for (const parts_case& c : cases) {
        time_parts_t t = time_parts(c.ms);
        EXPECT_EQ(t.minutes, c.minutes) << c.ms;
        EXPECT_EQ(t.seconds, c.seconds) << c.ms;
        EXPECT_EQ(t.millis, c.millis) << c.ms;
    }
}

TEST(TimeDisplay, WholeMillisecondsOfATimeOfDay) {
    struct ms_case {
        timeval tv;
        int64_t ms;
    };
    const ms_case cases[] = {
        {{1000000000, 0}, 1000000000000},
        {{1000000000, 999999}, 1000000000999},
        {{5, 1500}, 5001},
        {{0, 999}, 0},
    };
    for (const ms_case& c : cases) EXPECT_EQ(time_ms(c.tv), c.ms) << c.tv.tv_sec << "." << c.tv.tv_usec;
    EXPECT_EQ(run_time_ms({100, 900000}, {165, 907000}), 65007);
    EXPECT_EQ(run_time_ms({165, 907000}, {100, 900000}), -65007) << "a clock set back";
}

}  // namespace
