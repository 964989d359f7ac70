// The game at frame times other than 1/60 s: the collision tests look where
// the frame's move takes the box, so walls and floors hold at any dt; a long
// frame plays as dt 3; and at dt 1 the step is the 60 Hz step, bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "player_fixture.hpp"
#include "game/loop.hpp"
#include "game/map.hpp"
#include "game/player.hpp"
#include "game/state.hpp"
#include "platform/audio.hpp"
#include "platform/input.hpp"
#include "platform/tex.hpp"
#include "record.hpp"
#include "testdir.hpp"

namespace {

// Level 0 of the fixture with a pit: floor under columns 0..9 only, and a
// wall (columns 13 on, rows 11 down) whose face at x 104 rises out of the
// pit, higher than a running jump from the ledge reaches.
constexpr uint PIT_FIRST_COL = 10;
constexpr uint WALL_COL = 13;
constexpr uint WALL_TOP_ROW = 11;
constexpr float WALL_FACE = WALL_COL * 8.0f;

// The player tests' fixture, with a pit before a wall.
struct FrameRateTest : PlayerTest {
    void dig_pit_before_wall() {
        for (uint col = PIT_FIRST_COL; col < WINDOW_COLS; ++col) {
            fixture_put(cells, 0, col, FIX_FLOOR_ROW, FIX_BACKGROUND);
            fixture_put(cells, 0, col, FIX_FLOOR_ROW + 1, FIX_BACKGROUND);
        }
        for (uint col = WALL_COL; col < WINDOW_COLS; ++col)
            for (uint row = WALL_TOP_ROW; row < WINDOW_ROWS; ++row)
                fixture_put(cells, 0, col, row, FIX_WALL);
    }
    // Whether any pixel of the player's box lies in a solid cell.
    static bool box_in_solid() {
        return solid(map, p.x, p.y) || solid(map, p.x + 7, p.y) || solid(map, p.x, p.y + 7) ||
               solid(map, p.x + 7, p.y + 7);
    }
};

const float OFF_BEAT_DTS[] = {1.02f, 1.2f, 1.5f, 2.5f, 3.0f};

TEST_F(FrameRateTest, ThePitWallIsNeverEnteredAndAPlayerAgainstItInMidAirFalls) {
    dig_pit_before_wall();
    // At dt 3 a jump (its speeds change per step, its distance per dt) rises
    // 66 pixels and clears the wall instead.
    for (float dt : {1.0f, 1.02f, 1.2f, 1.5f, 2.5f}) {
        start(rec_idle(1));
        p = player_t{16, 112, 0, 0, 0, 0, 1, 0, 0};
        bool touched_wall = false;
        bool fell_out = false;
        for (int k = 0; k < 400 && !fell_out; ++k) {
            step({KEY_RIGHT, KEY_SPACE}, dt);
            ASSERT_FALSE(box_in_solid()) << "dt " << dt << ", step " << k << ": box at (" << p.x
                                         << ", " << p.y << ")";
            bool beside_wall = p.y + 7 >= WALL_TOP_ROW * 8.0f;
            if (beside_wall && p.x + 7 > WALL_FACE - 1.3f * dt - 1e-3f) {
                touched_wall = true;
                EXPECT_EQ(p.grounded, 0) << "dt " << dt << ": no foothold on the wall's face at ("
                                         << p.x << ", " << p.y << ") vy " << p.vy;
            }
            fell_out = p.y > 136;
        }
        EXPECT_TRUE(touched_wall) << "dt " << dt << ": the run reaches the wall";
        EXPECT_TRUE(fell_out) << "dt " << dt << ": the player slides down the face into the pit";
        // Out of the bottom: the next step sends it back, no death.
        step({}, dt);
        EXPECT_EQ(p.x, 16.0f) << dt;
        EXPECT_EQ(p.deaths, 0u) << dt;
    }
}

TEST_F(FrameRateTest, AWallOnTheFloorStopsTheBoxShortOfItAtEveryFrameTime) {
    fixture_put(cells, 0, 20, 14, FIX_WALL);  // face at x 160
    fixture_put(cells, 0, 0, 14, FIX_WALL);   // face at x 8
    for (float dt : OFF_BEAT_DTS) {
        for (int key : {KEY_RIGHT, KEY_LEFT}) {
            p = player_t{key == KEY_RIGHT ? 100.0f : 60.0f, 112, 0, 0, 0, 0, 1, 0, 0};
            for (int k = 0; k < 200; ++k) {
                step({key}, dt);
                ASSERT_FALSE(box_in_solid()) << "dt " << dt << " step " << k;
            }
            // From the box's outermost probe to the face.
            float gap = key == KEY_RIGHT ? 160 - (p.x + 7) : p.x - 8;
            EXPECT_GE(gap, 0.0f) << dt;
            EXPECT_LT(gap, 1.3f * dt) << dt << ": at most one move short";
            EXPECT_EQ(p.y, 112.0f) << dt << ": still on the floor";
            EXPECT_EQ(p.grounded, 1) << dt;
        }
    }
}

TEST_F(FrameRateTest, FallsAndJumpsMeetFloorsAndCeilingsWithoutEnteringThem) {
    // A ceiling two cells above the start; a high fall lands on the floor.
    fixture_row(cells, 0, 11, FIX_WALL);  // bottom face at y 96
    for (float dt : OFF_BEAT_DTS) {
        p = player_t{100, 104, 0, 0, 0, 0, 1, 0, 0};
        for (int k = 0; k < 120; ++k) {
            step({KEY_SPACE}, dt);  // held: jumps again at each landing
            ASSERT_FALSE(box_in_solid()) << "dt " << dt << " step " << k << " y " << p.y;
        }
        fixture_row(cells, 0, 11, FIX_BACKGROUND);
        p = player_t{100, 0, 0, 0, 0, 0, 0, 0, 0};
        for (int k = 0; k < 120; ++k) {
            step({}, dt);
            ASSERT_FALSE(box_in_solid()) << "dt " << dt << " step " << k << " y " << p.y;
        }
        EXPECT_EQ(p.grounded, 1) << dt;
        // Gravity comes after the floor test, so the last fall may end up
        // to one step's gravity into the floor's top pixel row, as at 60 Hz.
        EXPECT_LE(p.y, 112.0f + 0.3f * dt) << dt;
        EXPECT_GT(p.y, 112.0f - 0.3f * 30 * dt) << dt << ": standing on the floor, not above it";
        fixture_row(cells, 0, 11, FIX_WALL);
    }
}

// ---- The 60 Hz step --------------------------------------------------------

// The movement step with the collision tests one unscaled step ahead, as the
// game moved at 60 frames a second before the tests followed the frame's
// move; kept here to show that at dt 1 nothing changed.
void unscaled_probe_step(float dt, float move, float jump, const u8* m) {
    if (move < 0) {
        p.vx = -1.3f;
        p.orientation = ORIENTATION_LEFT;
    } else if (move > 0) {
        p.vx = 1.3f;
        p.orientation = ORIENTATION_RIGHT;
    } else {
        p.vx = 0;
        p.orientation = ORIENTATION_NONE;
    }
    if (solid(m, p.x + p.vx, p.y + p.vy) || solid(m, p.x + p.vx + 7, p.y + p.vy) ||
        solid(m, p.x + p.vx, p.y + p.vy + 7) || solid(m, p.x + p.vx + 7, p.y + p.vy + 7)) {
        p.vx = 0;
        p.orientation = ORIENTATION_NONE;
    }
    if (solid(m, p.x, p.y + p.vy + 8) || solid(m, p.x + 7, p.y + p.vy + 8)) {
        p.vy = 0;
        p.grounded = 1;
    } else {
        p.vy = float(double(p.vy) + 0.3);
        p.grounded = 0;
    }
    if (p.vy == 0 && jump != 0) p.vy = p.vy - 3.5f;
    if (p.vy < 0 && (solid(m, p.x + p.vx, p.y + p.vy) || solid(m, p.x + p.vx + 7, p.y + p.vy))) {
        p.vy = 0;
        p.grounded = 1;
    }
    p.x = p.x + p.vx * dt;
    p.y = p.y + p.vy * dt;
}

bool same_bits(const player_t& a, const player_t& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Keys of step k of a varied walk: runs both ways, stands, jumps, holds jump.
std::vector<int> walk_keys(int k) {
    std::vector<int> keys;
    int phase = (k / 37) % 6;
    if (phase == 0 || phase == 3 || phase == 4) keys.push_back(KEY_RIGHT);
    if (phase == 1 || phase == 5) keys.push_back(KEY_LEFT);
    if (k % 23 < 9 || phase == 4) keys.push_back(KEY_SPACE);
    return keys;
}

struct agreement_case {
    float dt;
    bool must_agree;  // the two steps give the same bits all the way
};

TEST_F(FrameRateTest, AtDtOneTheStepIsBitForBitTheStepWithUnscaledProbes) {
    // Steps, ledges, a ceiling and walls to run, jump and fall against.
    dig_pit_before_wall();
    fixture_put(cells, 0, 4, 14, FIX_WALL);
    fixture_put(cells, 0, 7, 13, FIX_WALL);
    fixture_put(cells, 0, 7, 14, FIX_WALL);
    for (uint col = 2; col < 6; ++col) fixture_put(cells, 0, col, 10, FIX_WALL);
    fixture_put(cells, 0, 12, 12, FIX_WALL);
    const agreement_case cases[] = {
        {1.0f, true},   {0.5f, false}, {0.833333f, false}, {1.02f, false},
        {1.2f, false},  {1.5f, false}, {2.5f, false},      {3.0f, false},
    };
    const player_t starts[] = {
        {16, 112, 0, 0, 0, 0, 1, 0, 0},    {40.5f, 100, 0, 0, 0, 0, 0, 0, 0},
        {60, 20, 0, 1.7f, 0, 0, 0, 0, 0},  {88.3f, 112, 0, -2.9f, 0, 0, 0, 0, 0},
        {110, 60, 0, 4.0f, 0, 0, 0, 0, 0}, {23.9f, 72.1f, 0, 0.6f, 0, 0, 0, 0, 0},
    };
    for (const agreement_case& c : cases) {
        bool all_agree = true;
        int steps = 0;
        for (const player_t& s0 : starts) {
            start(rec_idle(1));
            player_t mended = s0;
            player_t unscaled = s0;
            for (int k = 0; k < 600; ++k) {
                // Respawns are no part of the comparison: both stop at the window's edge.
                if (mended.y > 136 || mended.y < 0 || mended.x > 240 || mended.x < 0) break;
                if (unscaled.y > 136 || unscaled.y < 0 || unscaled.x > 240 || unscaled.x < 0) break;
                p = mended;
                step(walk_keys(k), c.dt);
                mended = p;
                p = unscaled;
                unscaled_probe_step(c.dt, get_input("move"), get_input("jump"), map);
                unscaled = p;
                ++steps;
                if (!same_bits(mended, unscaled)) all_agree = false;
                if (c.must_agree) {
                    ASSERT_TRUE(same_bits(mended, unscaled))
                        << "dt " << c.dt << " step " << k << ": (" << mended.x << ", " << mended.y
                        << ") against (" << unscaled.x << ", " << unscaled.y << ")";
                }
            }
        }
        if (c.must_agree) {
            EXPECT_GT(steps, 1000) << "the walks run long enough to meet walls";
        }
        EXPECT_EQ(all_agree, c.must_agree) << "dt " << c.dt;
    }
}

// ---- Long frames through the loop ------------------------------------------

// Where the player was drawn in each frame of a run of the game screen over
// the script, in logical pixels (the sprite's window position over 4, exact).
std::vector<Vector2> play_frames(std::vector<rec_input_t> script) {
    screen = SCREEN_GAME;
    rec_begin(std::move(script));
    audio_init();
    tex_load();
    render_loop();
    std::vector<Vector2> out;
    for (const rec_event_t& e : rec_find(REC_TEXTURE))
        if (e.texture_id == sprites->id) out.push_back(Vector2{e.dst.x / 4, e.dst.y / 4});
    tex_free();
    audio_free();
    return out;
}

uint deaths_heard() {
    uint n = 0;
    for (const rec_event_t& e : rec_find(REC_SOUND)) n += e.sound == SFX_DEATH;
    return n;
}

struct stall_case {
    const char* what;
    player_t start;
    std::vector<int> keys;  // held in every frame
};

TEST_F(FrameRateTest, AStallOf72Or600FramesPlaysAsOneFrameOfDtThree) {
    stop();
    const stall_case cases[] = {
        {"a running jump", {16, 112, 0, 0, 0, 0, 1, 0, 0}, {KEY_RIGHT, KEY_SPACE}},
        {"a fall onto the floor", {100, 30, 0, 4.0f, 0, 0, 0, 0, 0}, {}},
        {"a run into a wall", {140, 112, 0, 0, 0, 0, 1, 0, 0}, {KEY_RIGHT}},
    };
    fixture_put(cells, 0, 20, 14, FIX_WALL);  // face at x 160
    constexpr size_t STALL_FRAME = 3;
    for (const stall_case& c : cases) {
        std::vector<std::vector<Vector2>> runs;
        for (float stall_frames : {3.0f, 72.0f, 600.0f}) {
            p = c.start;
            auto script = rec_idle(40);
            for (auto& in : script) in.keys = c.keys;
            script[STALL_FRAME].frame_time = stall_frames / 60;
            runs.push_back(play_frames(script));
            ASSERT_EQ(runs.back().size(), 40u) << c.what;
            for (size_t k = 0; k < 40; ++k) {
                p.x = runs.back()[k].x;
                p.y = runs.back()[k].y;
                ASSERT_FALSE(box_in_solid()) << c.what << ", stall " << stall_frames << ", frame " << k;
            }
            EXPECT_EQ(p.deaths, 0u) << c.what;
        }
        const std::vector<Vector2>& three = runs[0];
        if (c.keys.size() == 2) {
            // The stall frame moves three steps' worth and no more.
            EXPECT_EQ(three[STALL_FRAME].x, three[STALL_FRAME - 1].x + 1.3f * 3.0f) << c.what;
        }
        for (size_t r = 1; r < runs.size(); ++r)
            for (size_t k = 0; k < 40; ++k) {
                EXPECT_EQ(runs[r][k].x, three[k].x) << c.what << ", run " << r << ", frame " << k;
                EXPECT_EQ(runs[r][k].y, three[k].y) << c.what << ", run " << r << ", frame " << k;
            }
    }
}

TEST_F(FrameRateTest, AStallBesideARowOfFloorSpikesStillLandsOnThem) {
    stop();
    for (uint col = 6; col <= 9; ++col) fixture_put(cells, 0, col, 14, TILE_TRAP_FIRST);
    for (float stall_frames : {36.0f, 72.0f, 600.0f}) {
        reset_game_state();
        fixture_install(cells);
        p = player_t{40, 112, 0, 0, 0, 0, 1, 0, 0};
        auto script = rec_idle(4);
        for (auto& in : script) in.keys = {KEY_RIGHT};
        script[0].frame_time = stall_frames / 60;
        play_frames(script);
        EXPECT_EQ(p.deaths, 1u) << "stall of " << stall_frames << " frames";
        EXPECT_EQ(deaths_heard(), 1u) << stall_frames;
    }
}

}  // namespace
