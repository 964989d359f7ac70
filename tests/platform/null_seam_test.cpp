// The null seam on its own: the frames it plays, what each frame is told,
// the close in the last one, and the calls whose numbers it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/loop.hpp"
#include "game/state.hpp"
#include "rl/null/rl_null.hpp"
#include "testdir.hpp"

namespace {

// Plays short lists of scripted frames through the null seam and checks what the library's calls
// then report. null_begin installs the list, each query answers for the current frame, and
// EndDrawing moves on to the next, so whatever is expected of a frame must be asked before that
// call. One test hands the frames to render_loop instead of stepping them by hand, and the last
// follows the breach message, which holds the first offence until another null_begin clears it.
null_frame_t holding(std::vector<int> keys, std::uint32_t buttons = 0) {
    null_frame_t f;
    for (int k : keys) f.keys.set(std::size_t(k));
    f.buttons = buttons;
    return f;
}

TEST(NullSeam, PlaysItsFramesInOrderAndClosesInTheLast) {
    std::vector<null_frame_t> frames = {holding({KEY_RIGHT}), holding({KEY_RIGHT, KEY_SPACE}),
                                        holding({}, 1u << GAMEPAD_BUTTON_RIGHT_FACE_DOWN)};
    for (std::size_t k = 0; k < frames.size(); ++k) {
        // Each frame gets its own length (0.01, 0.02 and 0.03 s), so an answer left over from a
        // neighbouring frame cannot match.
        frames[k].frame_seconds = 0.01f * float(k + 1);
        // Sixtieths of a second cut to whole microseconds: frame 1 reads 16666 and frame 2 reads
        // 33333, as the table below expects.
        frames[k].time_of_day = null_time_of_frame(NULL_CLOCK_START_US, k);
    }
    null_begin(frames);
    // Right is held through frames 0 and 1 but pressed only in frame 0, because a press needs the
    // key up in the frame before. Frame 0 has no predecessor and counts as following an empty one.
    const struct {
        bool right_down, right_pressed, space_pressed, a_pressed, close;
        float seconds;
        long usec;
    } want[] = {
        {true, true, false, false, false, 0.01f, 0},
        {true, false, true, false, false, 0.02f, 16666},
        {false, false, false, true, true, 0.03f, 33333},
    };
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(IsKeyDown(KEY_RIGHT), want[k].right_down) << k;
        EXPECT_EQ(IsKeyPressed(KEY_RIGHT), want[k].right_pressed) << k;
        EXPECT_EQ(IsKeyPressed(KEY_SPACE), want[k].space_pressed) << k;
        EXPECT_EQ(IsGamepadButtonPressed(0, GAMEPAD_BUTTON_RIGHT_FACE_DOWN), want[k].a_pressed) << k;
        EXPECT_FALSE(IsGamepadButtonDown(1, GAMEPAD_BUTTON_RIGHT_FACE_DOWN)) << "only gamepad 0";
        EXPECT_EQ(WindowShouldClose(), want[k].close) << k;
        EXPECT_FLOAT_EQ(GetFrameTime(), want[k].seconds) << k;
        EXPECT_EQ(GetTimeOfDay().tv_sec, 1000000000) << k;
        EXPECT_EQ(GetTimeOfDay().tv_usec, want[k].usec) << k;
        EndDrawing();
    }
    EXPECT_EQ(null_frames_ended(), 3u);
}

TEST(NullSeam, KeysAndButtonsOutsideTheirRangesAreNeverHeld) {
    null_frame_t f = holding({KEY_NULL, KEY_KP_EQUAL});
    // With every bit set, an index of 32 or -1 that wrapped round to a real bit would read as
    // held.
    f.buttons = 0xFFFFFFFFu;
    f.axes[GAMEPAD_AXIS_LEFT_X] = -1.0f;
    null_begin({f, f});
    EXPECT_TRUE(IsKeyDown(KEY_KP_EQUAL));
    EXPECT_FALSE(IsKeyDown(-1));
    EXPECT_FALSE(IsKeyDown(RL_KEY_SLOTS));
    EXPECT_FALSE(IsGamepadButtonDown(0, 32));
    EXPECT_FALSE(IsGamepadButtonDown(0, -1));
    EXPECT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_LEFT_X), -1.0f);
    EXPECT_EQ(GetGamepadAxisMovement(0, NULL_AXES), 0.0f);
    EXPECT_EQ(GetGamepadAxisMovement(1, GAMEPAD_AXIS_LEFT_X), 0.0f);
}

TEST(NullSeam, AnEmptyListRunsOneFrameThatAsksToClose) {
    null_begin({});
    EXPECT_TRUE(WindowShouldClose());
    EXPECT_FALSE(IsKeyDown(KEY_ENTER));
}

TEST(NullSeam, TheGameRunsOnItUntilTheLastFrame) {
    scoped_workdir dir;  // no save.dat
    reset_game_state();
    running = 1;
    InitWindow(960, 544, "Glimmerpath");
    std::vector<null_frame_t> frames(5);
    frames[1] = holding({KEY_DOWN});
    null_begin(frames);
    render_loop();
    EXPECT_EQ(null_frames_ended(), 5u);
    EXPECT_EQ(t, 5u);
    EXPECT_EQ(menu_item, 1u) << "the press in frame 1 moved the menu";
    EXPECT_EQ(running, 0);
    EXPECT_EQ(null_contract_breach(), nullptr);
    // The loop works on globals and leaves running at 0, so both are put back for whatever test
    // comes next.
    reset_game_state();
    running = 1;
}

TEST(NullSeam, NotesTheFirstCallThatBreaksTheLibrarysContract) {
    null_begin({null_frame_t{}});
    Texture2D sheet = LoadTexture("assets/tiles.png");
    DrawTexturePro(sheet, Rectangle{0, 0, 8, 8}, Rectangle{0, 0, 32, 32}, Vector2{0, 0}, 0, Color{});
    EXPECT_EQ(null_contract_breach(), nullptr);
    // Only the source x differs from the accepted draw above: 124 + 8 reaches 132.
    DrawTexturePro(sheet, Rectangle{124, 0, 8, 8}, Rectangle{0, 0, 32, 32}, Vector2{0, 0}, 0,
                   Color{});
    ASSERT_NE(null_contract_breach(), nullptr);
    const char* first = null_contract_breach();
    DrawTextEx(Font{}, "x", Vector2{NAN, 0}, 16, 0, Color{});
    EXPECT_STREQ(null_contract_breach(), first) << "the first breach is kept";
    null_begin({null_frame_t{}});
    EXPECT_EQ(null_contract_breach(), nullptr) << "a new run starts clean";
    SetSoundVolume(Sound{}, 1.5f);
    EXPECT_NE(null_contract_breach(), nullptr);
}

}  // namespace
