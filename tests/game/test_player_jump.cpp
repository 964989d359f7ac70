// The player's jump: its rise and fall, the bindings, heights and spans
// over gaps and ledges, on small fixture maps.
#include "player_fixture.hpp"

namespace {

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

}  // namespace
