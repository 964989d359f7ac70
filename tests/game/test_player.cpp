// The player: solidity, the movement step, respawn, sprite and drawing, on
// small fixture maps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixture.hpp"
#include "game/coins.hpp"
#include "game/loop.hpp"
#include "game/map.hpp"
#include "game/player.hpp"
#include "game/state.hpp"
#include "platform/audio.hpp"
#include "platform/tex.hpp"
#include "record.hpp"
#include "testdir.hpp"

namespace {

constexpr float EPS = 1e-3f;

struct PlayerTest : ::testing::Test {
    scoped_workdir dir;
    std::vector<u8> cells = fixture_floors();
    bool started = false;

    void SetUp() override {
        reset_game_state();
        fixture_assets();
        fixture_install(cells);
        start(rec_idle(1));
    }
    void TearDown() override {
        stop();
        fixture_uninstall();
        reset_game_state();
    }
    // A fresh seam with this script, then the sheets and sounds, so that
    // sprite draws and sound slots (slot = SFX id) are recorded.
    void start(std::vector<rec_input_t> script) {
        stop();
        rec_begin(std::move(script));
        audio_init();
        tex_load();
        started = true;
    }
    void stop() {
        if (!started) return;
        tex_free();
        audio_free();
        started = false;
    }
    // One direct movement step with these keys held; the step before's keys
    // are the previous frame's, so a key held on is not pressed again.
    void step(std::vector<int> keys = {}, float dt = 1.0f) {
        rec.script[rec.frame].keys = std::move(keys);
        null_next_frame(rec_told(rec.frame));
        update_player(dt, map);
    }
    void put(uint level, uint col, uint row, u8 id) { fixture_put(cells, level, col, row, id); }
    // Standing still on the floor at the start cell.
    static void at_rest(float x = 16, float y = 112) { p = player_t{x, y, 0, 0, 0, 0, 1, 0, 0}; }
    static std::vector<int> sounds(int64_t frame = -1) {
        std::vector<int> out;
        for (const auto& e : rec_find(REC_SOUND, frame)) out.push_back(e.sound);
        return out;
    }
};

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

// ---- Jumping -------------------------------------------------------------

// Rise after k steps of a jump: 3.5 less 0.3 per earlier step, summed.
double jump_rise(int k) { return 3.5 * k - 0.15 * k * (k - 1); }

TEST_F(PlayerTest, JumpFromRestRisesTwentyTwoPixelsInTwelveStepsAndLandsAfterTwentyFour) {
    at_rest();
    step({KEY_SPACE});
    EXPECT_FLOAT_EQ(p.vy, -3.5f);
    EXPECT_EQ(p.grounded, 1) << "the floor test found ground before the jump";
    float highest = p.y;
    int apex_step = 1;
    for (int k = 1; k <= 24; ++k) {
        if (k > 1) step();
        EXPECT_NEAR(112 - p.y, jump_rise(k), EPS) << "after step " << k;
        if (k > 1) {
            EXPECT_EQ(p.grounded, 0) << "in the air at step " << k;
        }
        if (p.y < highest) {
            highest = p.y;
            apex_step = k;
        }
    }
    EXPECT_EQ(apex_step, 12);
    EXPECT_NEAR(112 - highest, 22.2, EPS);
    // Step 25's floor test looks one step ahead and finds the floor.
    EXPECT_NEAR(p.y, 110.8, EPS);
    step();
    EXPECT_EQ(p.grounded, 1);
    EXPECT_EQ(p.vy, 0.0f);
    EXPECT_NEAR(p.y, 110.8, EPS) << "a blocked axis keeps its position";
    // Gravity closes the last gap within a few steps.
    for (int k = 0; k < 5; ++k) step();
    EXPECT_GE(p.y, 112.0f);
    EXPECT_LT(p.y, 112.3f);
    EXPECT_EQ(p.grounded, 1);
}

TEST_F(PlayerTest, GravityIsAddedInDoubleAndStoredAsFloat) {
    // Replays depend on the exact speeds: the sum vy + 0.3 is formed in double
    // and rounded once to float. A float sum (vy + 0.3f) drifts apart from
    // the twelfth step of a jump on.
    float in_double = -3.5f;
    float in_float = -3.5f;
    at_rest();
    step({KEY_SPACE});
    ASSERT_EQ(p.vy, -3.5f);
    bool drifted = false;
    for (int k = 2; k <= 40; ++k) {
        step();
        in_double = float(double(in_double) + 0.3);
        in_float = in_float + 0.3f;
        drifted = drifted || in_double != in_float;
        if (p.grounded) break;
        ASSERT_EQ(p.vy, in_double) << "step " << k;
    }
    EXPECT_TRUE(drifted) << "the two sums must differ for this test to tell them apart";
}

TEST_F(PlayerTest, EveryJumpBindingJumpsAlike) {
    const int keys[] = {KEY_SPACE, KEY_UP, KEY_Z};
    for (int key : keys) {
        at_rest();
        step({key});
        EXPECT_FLOAT_EQ(p.vy, -3.5f) << key;
        EXPECT_FLOAT_EQ(p.y, 108.5f) << key;
    }
    at_rest();
    rec.script[0].buttons = {GAMEPAD_BUTTON_RIGHT_FACE_DOWN};
    step();
    EXPECT_FLOAT_EQ(p.vy, -3.5f) << "gamepad A";
}

TEST_F(PlayerTest, NoJumpInTheAir) {
    p = player_t{16, 60, 0, 1.0f, 0, 0, 0, 0, 0};
    step({KEY_SPACE});
    EXPECT_GT(p.vy, 1.0f) << "falling goes on";
    // Rising through 0: -0.2 + 0.3 is not exactly 0, so no second jump.
    at_rest();
    step({KEY_SPACE});
    for (int k = 2; k <= 20; ++k) {
        step({KEY_SPACE});
        ASSERT_GT(p.vy, -3.5f + 0.3f * float(k - 1) - EPS) << "step " << k;
    }
}

TEST_F(PlayerTest, HeldJumpJumpsAgainInTheStepThatLands) {
    at_rest();
    for (int k = 1; k <= 24; ++k) step({KEY_SPACE});
    EXPECT_EQ(p.grounded, 0);
    step({KEY_SPACE});
    EXPECT_EQ(p.grounded, 1);
    EXPECT_FLOAT_EQ(p.vy, -3.5f);
    EXPECT_NEAR(p.y, 110.8 - 3.5, EPS);
}

TEST_F(PlayerTest, RunningJumpSpansThirtyOnePointTwoPixels) {
    at_rest();
    step({KEY_RIGHT});
    float take_off = p.x;
    step({KEY_RIGHT, KEY_SPACE});
    int steps = 1;
    do {
        step({KEY_RIGHT});
        ++steps;
    } while (!p.grounded && steps < 100);
    EXPECT_EQ(steps, 25);
    // The landing step's corner test meets the floor and holds x for a step.
    EXPECT_NEAR(p.x - take_off, 24 * 1.3, EPS);
    EXPECT_EQ(p.vx, 0.0f);
    EXPECT_EQ(p.orientation, ORIENTATION_NONE);
}

struct gap_case {
    uint cells;
    bool crossable;
};

TEST_F(PlayerTest, RunningJumpClearsFourCellGapsButNotFive) {
    const gap_case cases[] = {{2, true}, {3, true}, {4, true}, {5, false}, {6, false}};
    for (const auto& c : cases) {
        std::vector<u8> gap = fixture_floors();
        for (uint col = 10; col < 10 + c.cells; ++col) {
            fixture_put(gap, 0, col, 15, FIX_BACKGROUND);
            fixture_put(gap, 0, col, 16, FIX_BACKGROUND);
        }
        fixture_install(gap);
        const float far_side = float(8 * (10 + c.cells));
        bool crossed = false;
        // Try every take-off step along the run up.
        for (int jump_at = 0; jump_at < 70 && !crossed; ++jump_at) {
            at_rest();
            for (int k = 0; k < 120; ++k) {
                std::vector<int> keys = {KEY_RIGHT};
                if (k == jump_at) keys.push_back(KEY_SPACE);
                step(keys);
                if (p.y > 120) break;  // fell into the gap
                if (p.x > far_side && p.grounded && p.y >= 111) {
                    crossed = true;
                    break;
                }
            }
        }
        EXPECT_EQ(crossed, c.crossable) << c.cells << " cells";
        fixture_install(cells);
    }
}

struct ledge_case {
    uint rows;
    bool climbable;
};

TEST_F(PlayerTest, JumpFromRestClimbsTwoCellsButNotThree) {
    const ledge_case cases[] = {{1, true}, {2, true}, {3, false}};
    for (const auto& c : cases) {
        std::vector<u8> ledge = fixture_floors();
        for (uint row = 0; row < c.rows; ++row)
            for (uint col = 6; col < 12; ++col) fixture_put(ledge, 0, col, 14 - row, FIX_WALL);
        fixture_install(ledge);
        const float top = float(112 - 8 * c.rows);  // y of a box standing on the ledge
        bool climbed = false;
        // From standing against the ledge: jump, with right held from some step on.
        for (int right_from = 0; right_from < 20 && !climbed; ++right_from) {
            at_rest(40.7f);
            for (int k = 0; k < 40; ++k) {
                std::vector<int> keys;
                if (k >= right_from) keys.push_back(KEY_RIGHT);
                if (k == 0) keys.push_back(KEY_SPACE);
                step(keys);
            }
            climbed = p.x > 48 && p.grounded && p.y >= top && p.y < top + 1;
        }
        EXPECT_EQ(climbed, c.climbable) << c.rows << " rows";
        fixture_install(cells);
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

// ---- Bounds, long frames -------------------------------------------------

struct bounds_case {
    float x;
    float y;
    bool respawns;
};

TEST_F(PlayerTest, LeavingTheWindowRespawnsWithoutADeath) {
    const bounds_case cases[] = {
        {240, 50, false},   {0, 50, false},    {100, 136, false},     {100, 0, false},
        {240.5f, 50, true}, {-0.1f, 50, true}, {100, 136.5f, true},   {300, 300, true},
        {100, -0.1f, true}, {100, -20, true},  {100, -1e30f, true},
    };
    put(0, 9, 14, TILE_COIN);
    for (const auto& c : cases) {
        start(rec_idle(1));
        collect_coin(9, 14);
        p = player_t{c.x, c.y, 0, 0, 1, 5, 0, 0, 0};
        shake = 0;
        step();
        bool at_start = p.x == 16 && p.y == 112;
        EXPECT_EQ(at_start, c.respawns) << c.x << "," << c.y;
        EXPECT_EQ(p.deaths, 5u);
        EXPECT_EQ(shake, 0);
        if (c.respawns) {
            EXPECT_EQ(sounds(), std::vector<int>{SFX_NEXT}) << c.x << "," << c.y;
            EXPECT_EQ(p.coins, 0);
            EXPECT_EQ(fixture_at(cells, 0, 9, 14), TILE_COIN) << "the level's coins are back";
        } else {
            EXPECT_TRUE(sounds().empty()) << c.x << "," << c.y;
            EXPECT_EQ(p.coins, 1);
        }
        reset_coins(map, &coin_locs);
    }
}

TEST_F(PlayerTest, RespawnStepGoesOnWithTheOldVelocity) {
    // A fall out of the bottom: the falling speed meets the floor at once.
    p = player_t{16, 140, 0, 6.0f, 0, 0, 0, 0, 0};
    step();
    EXPECT_EQ(p.y, 112.0f);
    EXPECT_EQ(p.vy, 0.0f);
    EXPECT_EQ(p.grounded, 1);
    // Rising out of a side: the rise goes on from the start.
    p = player_t{241, 60, 1.3f, -2.0f, 0, 0, 0, 0, 0};
    step();
    EXPECT_FLOAT_EQ(p.x, 16.0f);
    EXPECT_FLOAT_EQ(p.y, 112.0f - 1.7f);
    // Risen out of the top: the same, speeds kept.
    p = player_t{100, -50, 1.3f, -3.2f, 0, 0, 0, 0, 0};
    step();
    EXPECT_FLOAT_EQ(p.x, 16.0f);
    EXPECT_FLOAT_EQ(p.y, 112.0f - 2.9f);
    EXPECT_FLOAT_EQ(p.vy, -2.9f);
}

TEST_F(PlayerTest, ALongFrameOutOfTheBottomRespawnsOnTheNextStep) {
    // A pit under column 12: the fall of a long frame leaves by the bottom.
    put(0, 12, 15, FIX_BACKGROUND);
    put(0, 12, 16, FIX_BACKGROUND);
    p = player_t{96, 128, 0, 5.0f, 0, 0, 0, 0, 0};
    step({}, 3.0f);
    EXPECT_GT(p.y, 136.0f);
    step();
    EXPECT_EQ(p.x, 16.0f);
    EXPECT_EQ(p.y, 112.0f);
}

TEST_F(PlayerTest, ALongJumpFrameStopsAtTheTopOfTheMapAndABoxAboveItIsBroughtBack) {
    // The row above the map is a ceiling where the move would take the box.
    for (float dt : {40.0f, 120.0f, 1000.0f}) {
        start(rec_idle(1));
        at_rest();
        step({KEY_SPACE}, dt);
        EXPECT_EQ(p.y, 112.0f) << dt << ": the rise would cross row -1";
        EXPECT_EQ(p.vy, 0.0f) << dt;
        EXPECT_EQ(p.grounded, 1) << dt;
    }
    // Above the window every cell reads solid: a player put there could
    // neither move nor fall. The next step sends it back to the start.
    for (float y : {-0.5f, -40.0f, -1000.0f}) {
        start(rec_idle(1));
        p = player_t{100, y, 0, -3.2f, 0, 0, 0, 0, 0};
        step();
        EXPECT_EQ(p.x, 16.0f) << y;
        EXPECT_FLOAT_EQ(p.y, 112 - 2.9f) << y << ": the rise goes on from the start";
        EXPECT_EQ(sounds(), std::vector<int>{SFX_NEXT}) << y;
        EXPECT_EQ(p.deaths, 0u);
        EXPECT_EQ(shake, 0);
        // Then it comes down on the start floor and can run again.
        for (int k = 0; k < 30; ++k) step();
        EXPECT_NEAR(p.y, 112.0f, 0.5f) << y;
        EXPECT_EQ(p.vy, 0.0f) << y;
        EXPECT_EQ(p.grounded, 1) << y;
        step({KEY_RIGHT});
        EXPECT_FLOAT_EQ(p.x, 16 + 1.3f) << y;
    }
}

struct dt_case {
    const char* what;
    player_t start;
    std::vector<int> keys;
};

TEST_F(PlayerTest, FrameTimeScalesOnlyTheDistance) {
    const dt_case cases[] = {
        {"jump", {16, 112, 0, 0, 0, 0, 1, 0, 0}, {KEY_SPACE}},
        {"run right", {16, 112, 0, 0, 0, 0, 1, 0, 0}, {KEY_RIGHT}},
        {"run left", {100, 112, 0, 0, 0, 0, 1, 0, 0}, {KEY_LEFT}},
        {"fall", {100, 40, 0, 1.5f, 0, 0, 0, 0, 0}, {}},
        {"rise", {100, 80, 1.3f, -2.0f, 0, 0, 0, 0, 0}, {KEY_RIGHT}},
    };
    for (const auto& c : cases) {
        p = c.start;
        step(c.keys, 1.0f);
        player_t one = p;
        p = c.start;
        step(c.keys, 2.0f);
        player_t two = p;
        EXPECT_EQ(two.vx, one.vx) << c.what;
        EXPECT_EQ(two.vy, one.vy) << c.what;
        EXPECT_EQ(two.grounded, one.grounded) << c.what;
        EXPECT_NEAR(two.x - c.start.x, 2 * (one.x - c.start.x), EPS) << c.what;
        EXPECT_NEAR(two.y - c.start.y, 2 * (one.y - c.start.y), EPS) << c.what;
    }
}

// ---- Whole frames --------------------------------------------------------

// Player positions as drawn, one per frame: the sprite's window position / 4.
std::vector<Vector2> drawn_positions() {
    std::vector<Vector2> out;
    for (const auto& e : rec_find(REC_TEXTURE))
        if (e.texture_id == sprites->id) out.push_back(Vector2{e.dst.x / 4, e.dst.y / 4});
    return out;
}

TEST_F(PlayerTest, FirstGameFrameRespawnsFromBelowTheLevelWithTheLevelSound) {
    reset_game_state();  // the player starts at (16, 216)
    fixture_install(cells);
    screen = SCREEN_GAME;
    start(rec_idle(3));
    render_loop();
    std::vector<Vector2> drawn = drawn_positions();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].x, 16);
    EXPECT_EQ(drawn[0].y, 112);
    EXPECT_EQ(sounds(0), std::vector<int>{SFX_NEXT});
    EXPECT_TRUE(sounds(1).empty());
    EXPECT_EQ(p.deaths, 0u);
    EXPECT_EQ(shake, 0);
    EXPECT_EQ(drawn[2].y, 112) << "and it stands on the floor";
}

TEST_F(PlayerTest, DoubleFrameTimeThroughTheLoopDoublesEachStep) {
    std::vector<std::vector<Vector2>> runs;
    for (float frame_time : {1.0f / 60, 2.0f / 60}) {
        at_rest();
        screen = SCREEN_GAME;
        auto script = rec_idle(12);
        for (auto& in : script) {
            in.frame_time = frame_time;
            in.keys = {KEY_RIGHT};
        }
        script[0].keys.push_back(KEY_SPACE);
        start(script);
        render_loop();
        runs.push_back(drawn_positions());
    }
    ASSERT_EQ(runs[0].size(), 12u);
    ASSERT_EQ(runs[1].size(), 12u);
    for (size_t k = 0; k < 12; ++k) {
        EXPECT_NEAR(runs[1][k].x - 16, 2 * (runs[0][k].x - 16), EPS) << k;
        EXPECT_NEAR(runs[1][k].y - 112, 2 * (runs[0][k].y - 112), EPS) << k;
    }
    EXPECT_NEAR(runs[1][11].x, 16 + 2 * 12 * 1.3, EPS);
}

TEST_F(PlayerTest, AJumpFrameOfTwoSecondsThroughTheLoopPlaysAsThreeSteps) {
    // As after a stall or a frame the system held up: 2 s counts as dt 3.
    at_rest();
    screen = SCREEN_GAME;
    auto script = rec_idle(40);
    script[2].keys = {KEY_SPACE};
    script[2].frame_time = 2.0f;
    start(script);
    render_loop();
    std::vector<Vector2> drawn = drawn_positions();
    ASSERT_EQ(drawn.size(), 40u);
    EXPECT_EQ(drawn[2].y, 112 - 3.5f * 3) << "the jump frame rises three steps' worth";
    EXPECT_TRUE(sounds(3).empty()) << "and stays in the window";
    EXPECT_EQ(drawn[3].x, 16);
    EXPECT_FLOAT_EQ(drawn[3].y, 112 - 3.5f * 3 - 3.2f);
    EXPECT_NEAR(drawn[39].y, 112, 0.5f) << "and the player stands at the start again";
    EXPECT_EQ(p.vy, 0.0f);
    EXPECT_EQ(p.deaths, 0u);
}

// ---- Respawn -------------------------------------------------------------

struct die_case {
    int flag;
    int silent;
    uint deaths_added;
    int shake_after;
    std::vector<int> played;
};

TEST_F(PlayerTest, RespawnCountsShakesAndSoundsByItsTwoFlags) {
    const die_case cases[] = {
        {0, 0, 0, 3, {SFX_NEXT}},
        {1, 0, 1, 8, {SFX_DEATH}},
        {0, 1, 0, 3, {}},
        {1, 1, 1, 8, {}},
    };
    put(0, 20, 10, TILE_COIN);
    put(0, 21, 10, TILE_COIN_ALT);
    for (const auto& c : cases) {
        start(rec_idle(1));
        collect_coin(20, 10);
        collect_coin(21, 10);
        p = player_t{100, 50, 1.3f, 2.5f, 2, 4, 1, 1, ORIENTATION_RIGHT};
        shake = 3;
        die(c.flag, c.silent);
        const char* label = c.flag ? (c.silent ? "1,1" : "1,0") : (c.silent ? "0,1" : "0,0");
        EXPECT_EQ(p.deaths, 4 + c.deaths_added) << label;
        EXPECT_EQ(shake, c.shake_after) << label;
        EXPECT_EQ(sounds(), c.played) << label;
        EXPECT_EQ(p.x, 16.0f) << label;
        EXPECT_EQ(p.y, 112.0f) << label;
        EXPECT_EQ(p.coins, 0) << label;
        EXPECT_EQ(coin_locs.cnt, 0u) << label;
        EXPECT_EQ(fixture_at(cells, 0, 20, 10), TILE_COIN) << label;
        EXPECT_EQ(fixture_at(cells, 0, 21, 10), TILE_COIN) << label;
        // What the respawn leaves alone.
        EXPECT_EQ(p.vx, 1.3f) << label;
        EXPECT_EQ(p.vy, 2.5f) << label;
        EXPECT_EQ(p.grounded, 1) << label;
        EXPECT_EQ(p.cframe, 1) << label;
        EXPECT_EQ(p.orientation, ORIENTATION_RIGHT) << label;
    }
}

TEST_F(PlayerTest, ShakeScreenSetsTheFramesToShake) {
    for (int amount : {8, 0, 3}) {
        shake_screen(amount);
        EXPECT_EQ(shake, amount);
    }
}

// ---- Sprite --------------------------------------------------------------

struct sprite_case {
    u8 orientation;
    int first;
    int second;
};

struct frame_case {
    u8 grounded;
    u8 cframe;
    u8 paused_flag;
    bool second;
};

TEST_F(PlayerTest, SpriteFollowsOrientationAndShowsTheSecondFrameOnlyGroundedAndRunning) {
    const sprite_case pairs[] = {
        {ORIENTATION_NONE, IDLE_1, IDLE_2},
        {ORIENTATION_LEFT, RUN_LEFT_1, RUN_LEFT_2},
        {ORIENTATION_RIGHT, RUN_RIGHT_1, RUN_RIGHT_2},
        {7, IDLE_1, IDLE_2},
    };
    const frame_case frames[] = {
        {0, 0, 0, false}, {0, 1, 0, false}, {1, 0, 0, false}, {1, 1, 0, true},
        {0, 0, 1, false}, {0, 1, 1, false}, {1, 0, 1, false}, {1, 1, 1, false},
        {2, 1, 0, true},  {1, 2, 0, false},
    };
    t = 7;  // no flip
    for (const auto& s : pairs) {
        for (const auto& f : frames) {
            p.orientation = s.orientation;
            p.grounded = f.grounded;
            p.cframe = f.cframe;
            paused = f.paused_flag;
            EXPECT_EQ(get_sprite_player(), f.second ? s.second : s.first)
                << "orientation " << int(s.orientation) << " grounded " << int(f.grounded)
                << " cframe " << int(f.cframe) << " paused " << int(f.paused_flag);
            EXPECT_EQ(p.cframe, f.cframe);
        }
    }
}

struct flip_case {
    uint frame;
    u8 paused_flag;
    u8 before;
    u8 after;
};

TEST_F(PlayerTest, AnimationToggleFlipsAfterTheChoiceOnMultiplesOfTwenty) {
    const flip_case cases[] = {
        {0, 0, 0, 1},  {20, 0, 1, 0},  {40, 0, 0, 1}, {4294967280u, 0, 1, 0},
        {20, 1, 0, 1}, {60, 0, 2, 0},  {1, 0, 0, 0},  {19, 0, 1, 1},
        {21, 0, 0, 0}, {4294967295u, 0, 1, 1},
    };
    for (const auto& c : cases) {
        t = c.frame;
        paused = c.paused_flag;
        p.orientation = ORIENTATION_RIGHT;
        p.grounded = 1;
        p.cframe = c.before;
        int id = get_sprite_player();
        EXPECT_EQ(p.cframe, c.after) << "t " << c.frame;
        // The id is chosen before the flip.
        bool second = c.before == 1 && !c.paused_flag;
        EXPECT_EQ(id, second ? RUN_RIGHT_2 : RUN_RIGHT_1) << "t " << c.frame;
    }
}

TEST_F(PlayerTest, GroundedRunAlternatesEveryTwentyFrames) {
    p.orientation = ORIENTATION_LEFT;
    p.grounded = 1;
    p.cframe = 0;
    std::vector<int> ids;
    for (t = 0; t < 61; ++t) ids.push_back(get_sprite_player());
    EXPECT_EQ(ids[0], RUN_LEFT_1);
    for (uint k = 1; k <= 20; ++k) EXPECT_EQ(ids[k], RUN_LEFT_2) << k;
    for (uint k = 21; k <= 40; ++k) EXPECT_EQ(ids[k], RUN_LEFT_1) << k;
    EXPECT_EQ(ids[41], RUN_LEFT_2);
}

TEST_F(PlayerTest, RenderDrawsTheSpriteAtTheScaledPositionWithoutTheShake) {
    p = player_t{16.5f, 112.25f, 0, 0, 0, 0, 1, 0, ORIENTATION_NONE};
    soff_x = -3;
    soff_y = 4;
    t = 5;
    render_player();
    auto drawn = rec_find(REC_TEXTURE);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].texture_id, sprites->id);
    EXPECT_EQ(drawn[0].dst.x, 66.0f);
    EXPECT_EQ(drawn[0].dst.y, 449.0f);
    EXPECT_EQ(drawn[0].dst.width, 32.0f);
    EXPECT_EQ(drawn[0].dst.height, 32.0f);
    // IDLE_1 is sprite cell 7.
    EXPECT_EQ(drawn[0].src.x, 56.0f);
    EXPECT_EQ(drawn[0].src.y, 0.0f);
}

}  // namespace
