// The shared globals: their start values, the reset to them, and snapshots
// that put a game back exactly where it stood.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "game/game_screen.hpp"
#include "game/state.hpp"
#include "record.hpp"

namespace {

// Every value a snapshot holds, as one comparable line.
std::string describe(const game_snapshot_t& s) {
    const game_values_t& v = s.values;
    char line[512];
    // Nine significant digits are enough to tell any two different floats apart, so equal lines
    // mean equal positions and speeds, not just close ones.
    std::snprintf(line, sizeof line,
                  "screen %u t %u level %u finished %u paused %u option %d item %u "
                  "p %.9g,%.9g,%.9g,%.9g coins %d deaths %u %u %u %u shake %d %d %d "
                  "start %ld.%06ld now %ld.%06ld diff %lld best %lld least %d",
                  v.screen, v.t, v.level_no, v.finished_game, v.paused, v.pause_option,
                  v.menu_item, double(v.p.x), double(v.p.y), double(v.p.vx), double(v.p.vy),
                  v.p.coins, v.p.deaths, v.p.grounded, v.p.cframe, v.p.orientation, v.shake,
                  v.soff_x, v.soff_y, long(v.initial_time.tv_sec), long(v.initial_time.tv_usec),
                  long(v.now.tv_sec), long(v.now.tv_usec), (long long)v.diff,
                  (long long)v.best_time, v.least_deaths);
    std::string out = line;
    for (const vec2_t& c : s.coin_locs)
        out += " coin " + std::to_string(c.x) + "," + std::to_string(c.y);
    // Only the map's size goes into the line. Two snapshots whose cells differ still describe
    // alike, so a test that cares about the cells must compare map_cells or cells itself.
    out += " map " + std::to_string(s.map_cells.size()) + " bytes";
    return out;
}

struct StateTest : ::testing::Test {
    // The buffer the installed map points at. Play changes its cells in place, so a test that
    // wants an earlier state of them must take a copy first.
    std::vector<u8> cells;
    void SetUp() override {
        reset_game_state();
        cells = fixture_levels();
        fixture_install(cells);
        // Walking right from the start takes level 0's coins, then its exit.
        std::vector<rec_input_t> script(240);
        // Right is held in all 240 frames, which covers the furthest any test here plays, frame
        // 199.
        for (auto& in : script) in.keys = {KEY_RIGHT};
        rec_begin(script);
        // Set after the reset, which puts the screen back to the menu.
        screen = SCREEN_GAME;
    }
    void TearDown() override {
        fixture_uninstall();
        reset_game_state();
    }
    // Plays frames from up to but not including to, so play(0, 40) followed by play(40, 200) runs
    // each frame once. The recorder's frame is set before its refresh, so the update sees the keys
    // scripted for frame k. The frame counter t is moved on here, once per update.
    static void play(uint32_t from, uint32_t to) {
        for (uint32_t k = from; k < to; ++k) {
            rec.frame = k;
            rec_refresh();
            update_game(1.0f);
            ++t;
        }
    }
};

TEST_F(StateTest, ResetGivesTheStartValuesOfAFreshProgram) {
    play(0, 120);
    // These three are set by hand to something other than their start values (0, -1 and 2), so
    // that the checks below can fail if the reset skips one.
    best_time = 5000;
    least_deaths = 3;
    soff_y = 0;
    reset_game_state();
    EXPECT_EQ(screen, SCREEN_MENU);
    EXPECT_EQ(t, 0u);
    EXPECT_EQ(level_no, 0u);
    EXPECT_EQ(p.x, 16.0f);
    EXPECT_EQ(p.y, 216.0f) << "below the level, so the first game frame respawns";
    EXPECT_EQ(p.deaths, 0u);
    EXPECT_EQ(coin_locs.cnt, 0u);
    EXPECT_EQ(coin_locs.data, nullptr);
    EXPECT_EQ(soff_y, 2);
    EXPECT_EQ(best_time, 0);
    EXPECT_EQ(least_deaths, -1);
    EXPECT_EQ(map, cells.data()) << "the map is not the state's to reset";
    EXPECT_EQ(describe(snapshot_game_state()),
              describe(game_snapshot_t{GAME_START, {}, cells}));
}

TEST_F(StateTest, ARestoredSnapshotPlaysOnExactlyAsBefore) {
    play(0, 40);
    ASSERT_GT(p.coins, 0) << "the fixture's first coins are taken by now";
    game_snapshot_t mid = snapshot_game_state();
    std::string mid_text = describe(mid);
    play(40, 200);
    std::string end_text = describe(snapshot_game_state());
    // A copy, because the restore and the second run write to cells again.
    std::vector<u8> end_cells = cells;
    // Without a visible change between the two points, the comparisons after the restore would
    // prove nothing.
    ASSERT_NE(end_text, mid_text);
    ASSERT_GT(level_no, 0u) << "the run left level 0, changing coins and cells";

    restore_game_state(mid);
    EXPECT_EQ(describe(snapshot_game_state()), mid_text);
    // The described line holds just the byte count, so the cells need their own comparison.
    EXPECT_EQ(snapshot_game_state().map_cells, mid.map_cells);
    // The same frames again with the same scripted keys: any value the snapshot failed to hold
    // could make this run end differently.
    play(40, 200);
    EXPECT_EQ(describe(snapshot_game_state()), end_text);
    EXPECT_EQ(cells, end_cells);
}

TEST_F(StateTest, ASnapshotOfAnotherSizeOfMapLeavesTheCellsAlone) {
    game_snapshot_t s = snapshot_game_state();
    // At 10 bytes the snapshot no longer matches the installed map in size, so restoring it must
    // not write any of its cells.
    s.map_cells.resize(10, TILE_EXIT);
    std::vector<u8> before = cells;
    restore_game_state(s);
    EXPECT_EQ(cells, before);
}

}  // namespace
