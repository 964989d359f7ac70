// The player across frames: leaving the window, long and scaled frame
// times, and whole frames through the loop, on small fixture maps.
#include "player_fixture.hpp"

namespace {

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

}  // namespace
