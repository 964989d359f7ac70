// The player's respawn (its death count, shake and sound) and its sprite:
// orientation, the run animation and where it is drawn.
#include "player_fixture.hpp"

namespace {

// ---- Respawn -------------------------------------------------------------

struct die_case {
    // In the cases below, a nonzero flag adds a death, sets the shake to 8 and picks SFX_DEATH;
    // zero leaves the first two alone and picks SFX_NEXT.
    int flag;
    // Nonzero suppresses the sound only; deaths and shake still follow flag.
    int silent;
    uint deaths_added;
    // The test sets shake to 3 before the call, so 3 here means untouched.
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
        // Position, coins and deaths all start away from the values the respawn should give them,
        // so a field it failed to write would show.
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
        // The list of collected coins must be emptied along with the count, now that the tiles are
        // back on the map.
        EXPECT_EQ(coin_locs.cnt, 0u) << label;
        EXPECT_EQ(fixture_at(cells, 0, 20, 10), TILE_COIN) << label;
        // This cell held TILE_COIN_ALT, but the respawn puts TILE_COIN back whichever of the two
        // was collected.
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
    // The order shows that the amount is set and not added: adding would give 8, 8 and 11.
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
    // True only when grounded is nonzero, cframe is exactly 1 and the game is not paused. A
    // grounded of 2 still counts, a cframe of 2 does not.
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
    // An orientation outside the known three, here 7, falls back to the idle pair.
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

// The flip happens even while paused, though the pause hides the second frame. It is a logical
// not: a cframe of 2 becomes 0, where toggling the low bit would give 3. Near the top of the
// unsigned range 4294967280 is 20 * 214748364 and flips, while 4294967295 leaves 15 over and does
// not.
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
        // The call changes p.cframe, so it is made once and its result kept.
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
    // The loop counts with the game's own frame counter t. Frame 0 picks the first sprite and then
    // flips, so frames 1 to 20 show the second; frame 20 flips after its choice, and 21 to 40 show
    // the first again.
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
    // 16.5 * 4 is 66 and 112.25 * 4 is 449, both exact in float. With the shake offsets added they
    // would be 63 and 453.
    EXPECT_EQ(drawn[0].dst.x, 66.0f);
    EXPECT_EQ(drawn[0].dst.y, 449.0f);
    // An 8 pixel sprite cell drawn at four times its size.
    EXPECT_EQ(drawn[0].dst.width, 32.0f);
    EXPECT_EQ(drawn[0].dst.height, 32.0f);
    // IDLE_1 is sprite cell 7.
    EXPECT_EQ(drawn[0].src.x, 56.0f);
    EXPECT_EQ(drawn[0].src.y, 0.0f);
}

}  // namespace
