// The trap tiles at both ends of their ranges, touched by walking into them:
// hidden traps 65..68 turn into the shown traps 71..74 and kill, shown traps
// kill and stay, and the ids just outside either range are harmless.
#include <gtest/gtest.h>

#include <cmath>

#include "fixture.hpp"
#include "game/map.hpp"
#include "game/player.hpp"
#include "game/state.hpp"
#include "record.hpp"
#include "session.hpp"

namespace {

using TrapTest = ScreenTest;

constexpr uint TRAP_COL = 5;  // on the walk from the start, row 14
constexpr uint TRAP_ROW = 14;

TEST_F(TrapTest, EachEndOfBothTrapRangesKillsAndTheIdsBesideThemDoNot) {
    struct trap_case {
        u8 id;
        bool deadly;
        u8 after;  // the cell once the player went through it
    };
    const trap_case cases[] = {
        {TILE_TRAP_HIDDEN_FIRST - 1, false, TILE_TRAP_HIDDEN_FIRST - 1},
        {TILE_TRAP_HIDDEN_FIRST, true, TILE_TRAP_FIRST},
        {TILE_TRAP_HIDDEN_LAST, true, TILE_TRAP_LAST},
        {TILE_TRAP_HIDDEN_LAST + 1, false, TILE_TRAP_HIDDEN_LAST + 1},
        {TILE_TRAP_FIRST - 1, false, TILE_TRAP_FIRST - 1},
        {TILE_TRAP_FIRST, true, TILE_TRAP_FIRST},
        {TILE_TRAP_LAST, true, TILE_TRAP_LAST},
        {TILE_TRAP_LAST + 1, false, TILE_TRAP_LAST + 1},
    };
    static_assert(TILE_TRAP_HIDDEN_FIRST == 65 && TILE_TRAP_HIDDEN_LAST == 68);
    static_assert(TILE_TRAP_FIRST == 71 && TILE_TRAP_LAST == 74);
    for (const trap_case& c : cases) {
        SetUp();
        fixture_put(cells, 0, TRAP_COL, TRAP_ROW, c.id);
        screen = SCREEN_GAME;
        level_no = 0;
        p.x = 16;
        p.y = 112;
        script_t walk = rec_idle(20);
        hold_key(walk, KEY_RIGHT, 0, walk.size());
        run_session(walk);
        EXPECT_EQ(p.deaths, c.deadly ? 1u : 0u) << "id " << int(c.id);
        EXPECT_EQ(fixture_at(cells, 0, TRAP_COL, TRAP_ROW), c.after) << "id " << int(c.id);
        // A harmless id was stood on (the game reads the cell nearest the
        // player's corner), not missed.
        if (!c.deadly) {
            EXPECT_GE(std::lround(p.x / 8), long(TRAP_COL)) << "id " << int(c.id);
        }
    }
}

}  // namespace
