// The player's collisions: which cells are solid, walls, floors and
// ceilings, on small fixture maps.
#include "player_fixture.hpp"

namespace {

// ---- Solidity ------------------------------------------------------------

TEST_F(PlayerTest, SolidIsIdsZeroToTwoAndNothingElse) {
    const struct {
        u8 id;
        char solid;
    } ids[] = {{0, 1},  {1, 1},  {2, 1},  {3, 0},  {4, 0},  {57, 0},
               {59, 0}, {60, 0}, {65, 0}, {71, 0}, {74, 0}, {255, 0}};
    for (const auto& c : ids) {
        put(0, 5, 5, c.id);
        // Every point of the cell, edges included.
        EXPECT_EQ(solid(map, 40, 40), c.solid) << int(c.id);
        EXPECT_EQ(solid(map, 47.99f, 47.99f), c.solid) << int(c.id);
        EXPECT_EQ(solid(map, 48, 40), 0) << "the next cell, for id " << int(c.id);
    }
}

struct solid_case {
    const char* what;
    uint level;
    float x;
    float y;
    char expected;
};

TEST_F(PlayerTest, SolidFloorsToTheCellAndReadsAcrossEdges) {
    put(0, 1, 5, FIX_WALL);    // x 8..15, y 40..47 of level 0
    put(0, 29, 5, FIX_WALL);   // last column of level 0
    put(7, 29, 4, FIX_WALL);   // map column 239, row 4
    put(1, 0, 6, FIX_WALL);    // first column of level 1
    put(0, 2, 0, FIX_BACKGROUND);
    const solid_case cases[] = {
        {"the floor's top", 0, 16, 120, 1},
        {"just above the floor", 0, 16, 119.99f, 0},
        {"x 12 lies in column 1 (floor, not round)", 0, 12, 40, 1},
        {"x 15.99 still column 1", 0, 15.99f, 40, 1},
        {"x 16 is column 2", 0, 16, 40, 0},
        {"a row above the map is solid", 0, 16, -0.1f, 1},
        {"far above the map", 0, 16, -5000, 1},
        {"row 0 itself is not", 0, 16, 0, 0},
        {"column -1 of level 1 is level 0's last column", 1, -0.5f, 40, 1},
        {"column 30 of level 0 is level 1's first", 0, 240, 48, 1},
        {"column -1 of level 0 in row 5 is cell (239, 4)", 0, -0.5f, 40, 1},
        {"column -1 of level 0 in row 6 is cell (239, 5)", 0, -0.5f, 48, 0},
        {"column -1 of level 0 in row 0 lies before the map", 0, -0.5f, 3, 1},
        {"far below the map", 0, 16, 1e6f, 1},
        {"the completion room's last column", 7, 239.9f, 36, 1},
    };
    for (const auto& c : cases) {
        level_no = c.level;
        EXPECT_EQ(solid(map, c.x, c.y), c.expected) << c.what;
    }
}

TEST_F(PlayerTest, FarCoordinatesKeepTheLow32BitsOfTheirCell) {
    // Row 2^32 and column 2^32 wrap to 0; beyond the 64-bit range the
    // conversion gives the processor's indefinite value, whose low bits are 0.
    put(0, 0, 5, FIX_WALL);
    const solid_case cases[] = {
        {"row 2^32 reads row 0", 0, 16, 34359738368.0f, 0},
        {"row -2^32 reads row 0", 0, 16, -34359738368.0f, 0},
        {"row 2^32 + 2^24 is far past the map", 0, 16, 34359738368.0f + 134217728.0f, 1},
        {"row 2^31 is negative in 32 bits: above the map", 0, 16, 17179869184.0f, 1},
        {"column 2^32 reads column 0", 0, 34359738368.0f, 40, 1},
        {"column 2^32 + 512 reads cell (32, 7)", 0, 34359738368.0f + 4096, 40, 0},
        {"beyond 64 bits below", 0, 16, 1e30f, 0},
        {"beyond 64 bits above", 0, 16, -1e30f, 0},
        {"beyond 64 bits across", 0, 1e30f, 40, 1},
        {"infinity", 0, 16, INFINITY, 0},
        {"not a number", 0, 16, NAN, 0},
    };
    for (const auto& c : cases) {
        level_no = c.level;
        EXPECT_EQ(solid(map, c.x, c.y), c.expected) << c.what;
    }
}
// ---- Walls and ceilings --------------------------------------------------

struct wall_case {
    const char* what;
    float start_x;
    int key;
    float face;   // x of the wall's face the box runs into
};

TEST_F(PlayerTest, WallStopsTheBoxUpToOneStepShort) {
    put(0, 6, 14, FIX_WALL);  // face at x 48
    put(0, 0, 14, FIX_WALL);  // face at x 8
    const wall_case cases[] = {
        {"right from the start", 16, KEY_RIGHT, 48},
        {"right from half a pixel on", 16.5f, KEY_RIGHT, 48},
        {"right from 1.2 on", 17.2f, KEY_RIGHT, 48},
        {"left from the start", 16, KEY_LEFT, 8},
        {"left from 0.7 on", 16.7f, KEY_LEFT, 8},
    };
    for (const auto& c : cases) {
        at_rest(c.start_x);
        for (int k = 0; k < 40; ++k) step({c.key});
        // From the box's outermost probe to the face.
        float gap = c.key == KEY_RIGHT ? c.face - (p.x + 7) : p.x - c.face;
        EXPECT_GE(gap, 0.0f) << c.what;
        EXPECT_LE(gap, 1.3f + EPS) << c.what;
        EXPECT_EQ(p.vx, 0.0f) << c.what;
        EXPECT_EQ(p.orientation, ORIENTATION_NONE) << c.what << ": pushing shows idle";
        float held = p.x;
        for (int k = 0; k < 10; ++k) step({c.key});
        EXPECT_EQ(p.x, held) << c.what << ": it stays";
    }
}

struct corner_case {
    const char* what;
    float x;
    float y;
    float vy;      // last step's vertical speed, which the side test adds
    bool blocked;
};

TEST_F(PlayerTest, SideTestProbesEachCornerOfTheBoxOneStepAhead) {
    // One solid cell, x 48..55, y 64..71; running right (vx 1.3). The probes
    // are at x + 1.3 and x + 8.3 across, y + vy and y + vy + 7 down.
    put(0, 6, 8, FIX_WALL);
    const corner_case cases[] = {
        {"top-right corner only", 40, 70, 0, true},
        {"bottom-right corner only", 40, 57, 0, true},
        {"top-left corner only", 54, 70, 0, true},
        {"bottom-left corner only", 54, 57, 0, true},
        {"bottom corners one step down (vy)", 40, 54, 3, true},
        {"top corners one step up (vy)", 40, 73, -3, true},
        {"bottom-left corner one step down (vy)", 54, 54, 3, true},
        {"top-left corner one step up (vy)", 54, 73, -3, true},
        {"clear above", 40, 56, 0, false},
        {"clear below", 40, 72, 0, false},
        {"clear before", 39.6f, 64, 0, false},
        {"clear after", 55.2f, 64, 0, false},
    };
    for (const auto& c : cases) {
        p = player_t{c.x, c.y, 0, c.vy, 0, 0, 0, 0, 0};
        step({KEY_RIGHT});
        EXPECT_EQ(p.vx == 0.0f, c.blocked) << c.what;
        EXPECT_EQ(p.orientation, c.blocked ? ORIENTATION_NONE : ORIENTATION_RIGHT) << c.what;
    }
}

struct ledge_edge_case {
    const char* what;
    float x;
    int key;
};

TEST_F(PlayerTest, FloorTestLooksUnderTheBoxWhereItStandsNotWhereItGoes) {
    // Floor only under columns 6 and up (x 48 on); the box stands just off it.
    for (uint col = 0; col < 6; ++col) {
        put(0, col, 15, FIX_BACKGROUND);
        put(0, col, 16, FIX_BACKGROUND);
    }
    const ledge_edge_case cases[] = {
        {"running right onto the floor", 40.5f, KEY_RIGHT},
        {"standing still", 40.5f, 0},
    };
    for (const auto& c : cases) {
        at_rest(c.x);
        step(c.key ? std::vector<int>{c.key} : std::vector<int>{});
        EXPECT_EQ(p.grounded, 0) << c.what;
        EXPECT_FLOAT_EQ(p.vy, 0.3f) << c.what;
    }
    // Just over the edge, one probe on the floor holds the box up.
    at_rest(41.0f);
    step();
    EXPECT_EQ(p.grounded, 1);
    EXPECT_EQ(p.vy, 0.0f);
}

TEST_F(PlayerTest, TopOfTheMapEndsARiseAsACeiling) {
    fixture_row(cells, 0, 2, FIX_WALL);  // a floor at y 16
    at_rest(100, 8);
    step({KEY_SPACE});
    EXPECT_FLOAT_EQ(p.y, 4.5f);
    step();
    EXPECT_FLOAT_EQ(p.y, 1.3f);
    EXPECT_EQ(p.grounded, 0);
    // The next unscaled step would reach row -1: stopped there.
    step();
    EXPECT_EQ(p.vy, 0.0f);
    EXPECT_EQ(p.grounded, 1);
    EXPECT_FLOAT_EQ(p.y, 1.3f);
    for (int k = 0; k < 10; ++k) {
        step();
        EXPECT_GE(p.y, 0.0f);
    }
}

TEST_F(PlayerTest, CeilingTileEndsARise) {
    put(0, 2, 11, FIX_WALL);  // bottom face at y 96
    at_rest();
    step({KEY_SPACE});
    for (int k = 2; k <= 6; ++k) step();
    // Five steps rise 14.5 to y 97.5; the sixth's -2.0 would reach 95.5.
    EXPECT_NEAR(p.y, 97.5, EPS);
    EXPECT_EQ(p.vy, 0.0f);
    EXPECT_EQ(p.grounded, 1);
}

TEST_F(PlayerTest, CeilingTestLooksWhereTheBoxGoes) {
    // A low ceiling one column ahead, x 48..55, y 104..111: the jump's first
    // step would carry the running box's top-right corner into it.
    put(0, 6, 13, FIX_WALL);
    at_rest(40.5f);
    step({KEY_RIGHT, KEY_SPACE});
    EXPECT_EQ(p.vy, 0.0f);
    EXPECT_EQ(p.grounded, 1);
    EXPECT_FLOAT_EQ(p.x, 41.8f) << "the side test saw nothing at the old speed";
    at_rest(40.5f);
    step({KEY_SPACE});
    EXPECT_FLOAT_EQ(p.vy, -3.5f) << "standing still, the ceiling is not above the box";
}

TEST_F(PlayerTest, LeftEdgeOfTheFirstLevelInRowZeroIsSolid) {
    // Column -1 of row 0 lies before the map: a wall, never a read outside it.
    p = player_t{0.5f, 2, 0, 0, 0, 0, 0, 0, 0};
    fixture_row(cells, 0, 2, FIX_WALL);
    step({KEY_LEFT});
    EXPECT_EQ(p.vx, 0.0f);
    EXPECT_FLOAT_EQ(p.x, 0.5f);
    // In row 5 the same column wraps to cell (239, 4), background: open.
    p = player_t{0.5f, 40, 0, 0, 0, 0, 0, 0, 0};
    fixture_row(cells, 0, 6, FIX_WALL);
    step({KEY_LEFT});
    EXPECT_FLOAT_EQ(p.vx, -1.3f);
    EXPECT_LT(p.x, 0.0f);
    step();
    EXPECT_EQ(p.x, 16.0f) << "left of the window: respawned";
}

}  // namespace
