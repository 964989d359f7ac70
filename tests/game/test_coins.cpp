// Coins: the level targets, taking coins and putting them back on the map.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "fixture.hpp"
#include "game/coins.hpp"
#include "game/map.hpp"
#include "game/state.hpp"

namespace {

// Checks the life of a coin on the map: taking it counts it, records its place and marks its cell,
// and a reset walks the record to put coins back. The fixture installs its own cell vector as the
// game's global map, so the tests see the game's writes directly in that vector. The player, the
// coin list and the map are globals, which is why they are reset before and after each test and
// the map is uninstalled while the vector still exists.
struct CoinTest : ::testing::Test {
    std::vector<u8> cells = fixture_floors();
    void SetUp() override {
        reset_game_state();
        fixture_install(cells);
    }
    void TearDown() override {
        fixture_uninstall();
        reset_game_state();
    }
    u8 cell(uint x, uint y) const { return cells[size_t(x) + size_t(MAP_WIDTH) * y]; }
    void put(uint x, uint y, u8 id) { cells[size_t(x) + size_t(MAP_WIDTH) * y] = id; }
};

// Level 7 and up, as far as UINT_MAX, must give 0 and not read past the levels. The sum 3 + 6 + 10
// + 11 + 14 + 10 + 10 pins the total at 64.
TEST(LevelCoins, EachLevelAsksForItsNumberAndTheRestForNone) {
    const struct {
        uint level;
        uint coins;
    } table[] = {{0, 3}, {1, 6}, {2, 10}, {3, 11}, {4, 14}, {5, 10}, {6, 10},
                 {7, 0}, {8, 0}, {100, 0}, {UINT_MAX, 0}};
    for (const auto& row : table) EXPECT_EQ(get_level_coins(row.level), row.coins) << row.level;
    uint total = 0;
    for (uint level = 0; level < 7; ++level) total += get_level_coins(level);
    EXPECT_EQ(total, 64u);
}

TEST_F(CoinTest, TakenCoinsAreCountedRecordedInOrderAndMarkedTaken) {
    const uint taken[3][2] = {{35, 10}, {40, 12}, {41, 12}};
    for (const auto& c : taken) put(c[0], c[1], TILE_COIN);
    for (const auto& c : taken) collect_coin(c[0], c[1]);

    EXPECT_EQ(p.coins, 3);
    ASSERT_EQ(coin_locs.cnt, 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cell(taken[i][0], taken[i][1]), TILE_COIN_TAKEN) << i;
        EXPECT_EQ(coin_locs.data[i].x, float(taken[i][0])) << i;
        EXPECT_EQ(coin_locs.data[i].y, float(taken[i][1])) << i;
    }
    EXPECT_EQ(cell(36, 10), FIX_BACKGROUND) << "only the taken cells change";

    reset_coins(map, &coin_locs);
    for (const auto& c : taken) EXPECT_EQ(cell(c[0], c[1]), TILE_COIN);
    EXPECT_EQ(coin_locs.cnt, 0u);
    EXPECT_EQ(coin_locs.data, nullptr) << "the list's storage is released";
    EXPECT_EQ(p.coins, 3) << "the callers clear the count, not the reset";
}

TEST_F(CoinTest, ResetOfAnEmptyListChangesNothing) {
    // This taken cell was never recorded, so it must stay taken: the reset goes by the list and
    // does not search the map.
    put(12, 3, TILE_COIN_TAKEN);
    put(13, 3, TILE_COIN_ALT);
    std::vector<u8> before = cells;
    reset_coins(map, &coin_locs);
    EXPECT_EQ(cells, before);
    EXPECT_EQ(coin_locs.cnt, 0u);
    EXPECT_EQ(coin_locs.data, nullptr);
}

// The reset writes TILE_COIN whichever coin picture stood there before.
TEST_F(CoinTest, SecondPictureCoinComesBackAsAnOrdinaryCoin) {
    put(70, 14, TILE_COIN_ALT);
    collect_coin(70, 14);
    EXPECT_EQ(cell(70, 14), TILE_COIN_TAKEN);
    reset_coins(map, &coin_locs);
    EXPECT_EQ(cell(70, 14), TILE_COIN);
}

TEST_F(CoinTest, EveryRecordedCellGoesBackAcrossLevelsAndTheWholeMap) {
    // The last level's corner and the menu window's last cell: far cells
    // survive the float round trip exactly.
    const uint taken[][2] = {{0, 0}, {209, 16}, {239, 135}, {1, 1}};
    // No coins are placed first: collecting does not depend on what the cell holds, so these
    // background cells become coins after the reset. With 240 columns, (239, 135) is byte 32,639,
    // the last of the full map.
    for (const auto& c : taken) collect_coin(c[0], c[1]);
    reset_coins(map, &coin_locs);
    for (const auto& c : taken) EXPECT_EQ(cell(c[0], c[1]), TILE_COIN) << c[0] << "," << c[1];
}

TEST(CoinShortMap, CellsPastAShortMapAreRecordedButNeverWritten) {
    reset_game_state();
    std::vector<u8> cells(300, FIX_BACKGROUND);
    std::vector<u8> before = cells;
    fixture_install(cells);
    collect_coin(10, 5);  // byte 1210, past the 300 bytes
    // The count and the record grow even though the cell lies outside the map; only the write is
    // skipped, both here and in the reset.
    EXPECT_EQ(p.coins, 1);
    EXPECT_EQ(coin_locs.cnt, 1u);
    reset_coins(map, &coin_locs);
    EXPECT_EQ(cells, before);
    EXPECT_EQ(coin_locs.cnt, 0u);
    // Must come before the local vector goes out of scope, or the global map would point at freed
    // memory.
    fixture_uninstall();
    reset_game_state();
}

}  // namespace
