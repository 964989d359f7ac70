// The web seam's input, natively, with the page played here: the key table
// from KeyboardEvent.code, press edges over the page's queue of key events,
// the stick's dead zone, and gamepad 0 through the standard mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <utility>

#include "rl/rl.hpp"
#include "rl/web/rl_web.hpp"

namespace {

// What the page holds for the game: key events in order (key, down; key -1
// forgets every held key) and gamepad 0 (17 standard buttons, 4 stick axes).
std::deque<std::pair<int, int>> page_events;
int page_pad_serial = 0;
float page_pad[17 + 4] = {};

}  // namespace

extern "C" int rlweb_take_key_events(int* out, int max) {
    int n = 0;
    for (; n < max && !page_events.empty(); ++n) {
        out[2 * n] = page_events.front().first;
        out[2 * n + 1] = page_events.front().second;
        page_events.pop_front();
    }
    return n;
}

extern "C" int rlweb_read_gamepad(float* raw) {
    std::memcpy(raw, page_pad, sizeof page_pad);
    return page_pad_serial;
}

namespace {

// A frame's poll after these events.
void frame(std::initializer_list<std::pair<int, int>> events = {}) {
    page_events.insert(page_events.end(), events.begin(), events.end());
    rl_web_input_poll();
}

struct WebInput : ::testing::Test {
    void SetUp() override {
        page_events.clear();
        page_pad_serial = 0;
        std::memset(page_pad, 0, sizeof page_pad);
        frame({{-1, 0}});
        frame();
    }
};

TEST(WebKeys, CodesNameTheirPhysicalKeysAndNothingElseMatches) {
    const struct {
        const char* code;
        int key;
    } cases[] = {
        {"ArrowLeft", KEY_LEFT}, {"ArrowRight", KEY_RIGHT}, {"ArrowUp", KEY_UP},
        {"ArrowDown", KEY_DOWN}, {"Space", KEY_SPACE},      {"Enter", KEY_ENTER},
        {"Escape", KEY_ESCAPE},  {"KeyP", KEY_P},           {"KeyA", KEY_A},
        {"KeyZ", KEY_Z},         {"Digit0", KEY_ZERO},      {"Digit9", KEY_NINE},
        {"F1", KEY_F1},          {"F12", KEY_F12},          {"NumpadEnter", KEY_KP_ENTER},
        {"Numpad0", KEY_KP_0},   {"ShiftLeft", KEY_LEFT_SHIFT}, {"MetaRight", KEY_RIGHT_SUPER},
        {"Quote", KEY_APOSTROPHE}, {"Backquote", KEY_GRAVE},
        // Not codes: the key's character, another case, a prefix, a longer name.
        {"a", KEY_NULL},         {"keya", KEY_NULL},        {"Arrow", KEY_NULL},
        {"ArrowLeftX", KEY_NULL}, {"Enter ", KEY_NULL},     {"", KEY_NULL},
        {"Unidentified", KEY_NULL},
    };
    for (const auto& c : cases) EXPECT_EQ(rl_web_key_from_code(c.code), c.key) << c.code;
    EXPECT_EQ(rl_web_key_from_code(nullptr), KEY_NULL);
    // A code the page failed to end: read no further than a code can be long.
    char unended[32];
    std::memset(unended, 'K', sizeof unended);
    EXPECT_EQ(rl_web_key_from_code(unended), KEY_NULL);
}

TEST(WebStick, ADeadZoneOfATenthAndTheTravelClampedToOne) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float raw, value;
    } cases[] = {{0, 0},      {0.05f, 0},   {-0.099f, 0},  {0.1f, 0.1f}, {-0.1f, -0.1f},
                 {0.5f, 0.5f}, {1, 1},      {1.5f, 1},     {-7, -1},     {inf, 1},
                 {-inf, -1},  {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) EXPECT_EQ(rl_web_stick(c.raw), c.value) << c.raw;
}

TEST_F(WebInput, AKeyIsPressedInTheFrameItWentDownAndHeldUntilItGoesUp) {
    frame({{KEY_ENTER, 1}});
    EXPECT_TRUE(IsKeyDown(KEY_ENTER));
    EXPECT_TRUE(IsKeyPressed(KEY_ENTER));
    frame();
    EXPECT_TRUE(IsKeyDown(KEY_ENTER)) << "held on";
    EXPECT_FALSE(IsKeyPressed(KEY_ENTER)) << "held on is no new press";
    frame({{KEY_ENTER, 0}});
    EXPECT_FALSE(IsKeyDown(KEY_ENTER));
    EXPECT_FALSE(IsKeyPressed(KEY_ENTER));
    // Down and up between two frames: pressed in the next one, not held.
    frame({{KEY_SPACE, 1}, {KEY_SPACE, 0}});
    EXPECT_TRUE(IsKeyPressed(KEY_SPACE));
    EXPECT_FALSE(IsKeyDown(KEY_SPACE));
    frame();
    EXPECT_FALSE(IsKeyPressed(KEY_SPACE));
}

TEST_F(WebInput, LosingFocusLetsGoOfEveryKey) {
    frame({{KEY_LEFT, 1}, {KEY_SPACE, 1}});
    frame({{-1, 0}});
    EXPECT_FALSE(IsKeyDown(KEY_LEFT));
    EXPECT_FALSE(IsKeyDown(KEY_SPACE));
    frame({{KEY_LEFT, 1}});
    EXPECT_TRUE(IsKeyPressed(KEY_LEFT)) << "down again after the focus came back";
}

TEST_F(WebInput, EveryEventOfALongQueueIsTakenInOrder) {
    for (int i = 0; i < 300; ++i) page_events.push_back({KEY_A, i % 2 == 0 ? 1 : 0});
    page_events.push_back({KEY_B, 1});
    frame();
    EXPECT_TRUE(page_events.empty());
    EXPECT_TRUE(IsKeyDown(KEY_B)) << "the 301st event";
    EXPECT_FALSE(IsKeyDown(KEY_A));
    EXPECT_TRUE(IsKeyPressed(KEY_A));
}

TEST_F(WebInput, KeyNumbersOutsideTheTableAreIgnored) {
    frame({{0, 1}, {512, 1}, {1 << 20, 1}, {KEY_UP, 1}});
    EXPECT_TRUE(IsKeyDown(KEY_UP));
    for (int key : {0, -1, 512, 1 << 20, std::numeric_limits<int>::min()}) {
        EXPECT_FALSE(IsKeyDown(key)) << key;
        EXPECT_FALSE(IsKeyPressed(key)) << key;
    }
}

TEST_F(WebInput, TheStandardMappingInTheGamesButtonNumbers) {
    const struct {
        int index;
        int button;
    } mapping[] = {
        {0, GAMEPAD_BUTTON_RIGHT_FACE_DOWN}, {1, GAMEPAD_BUTTON_RIGHT_FACE_RIGHT},
        {8, GAMEPAD_BUTTON_MIDDLE_LEFT},     {9, GAMEPAD_BUTTON_MIDDLE_RIGHT},
        {12, GAMEPAD_BUTTON_LEFT_FACE_UP},   {13, GAMEPAD_BUTTON_LEFT_FACE_DOWN},
        {14, GAMEPAD_BUTTON_LEFT_FACE_LEFT}, {15, GAMEPAD_BUTTON_LEFT_FACE_RIGHT},
    };
    page_pad_serial = 1;
    frame();
    for (const auto& m : mapping) {
        page_pad[m.index] = 1;
        frame();
        EXPECT_TRUE(IsGamepadButtonDown(0, m.button)) << "standard button " << m.index;
        EXPECT_TRUE(IsGamepadButtonPressed(0, m.button)) << "standard button " << m.index;
        EXPECT_FALSE(IsGamepadButtonDown(1, m.button)) << "only gamepad 0";
        page_pad[m.index] = 0;
        frame();
        EXPECT_FALSE(IsGamepadButtonDown(0, m.button)) << "standard button " << m.index;
    }
}

TEST_F(WebInput, WhatAPadHoldsAsItArrivesIsNoPress) {
    page_pad[0] = 1;
    EXPECT_FALSE(IsGamepadButtonDown(0, GAMEPAD_BUTTON_RIGHT_FACE_DOWN)) << "no pad yet";
    page_pad_serial = 1;
    frame();
    EXPECT_TRUE(IsGamepadButtonDown(0, GAMEPAD_BUTTON_RIGHT_FACE_DOWN));
    EXPECT_FALSE(IsGamepadButtonPressed(0, GAMEPAD_BUTTON_RIGHT_FACE_DOWN));
    page_pad[0] = 0;
    frame();
    page_pad[0] = 1;
    frame();
    EXPECT_TRUE(IsGamepadButtonPressed(0, GAMEPAD_BUTTON_RIGHT_FACE_DOWN)) << "pressed anew";
    // Another pad in its place, holding the button: again no press.
    page_pad_serial = 2;
    frame();
    EXPECT_TRUE(IsGamepadButtonDown(0, GAMEPAD_BUTTON_RIGHT_FACE_DOWN));
    EXPECT_FALSE(IsGamepadButtonPressed(0, GAMEPAD_BUTTON_RIGHT_FACE_DOWN));
    // Gone: nothing held, the sticks centred.
    page_pad[17] = 0.8f;
    page_pad_serial = 0;
    frame();
    EXPECT_FALSE(IsGamepadButtonDown(0, GAMEPAD_BUTTON_RIGHT_FACE_DOWN));
    EXPECT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_LEFT_X), 0.0f);
}

TEST_F(WebInput, SticksHaveTheDeadZoneAndTriggersRunFromMinusOneToOne) {
    page_pad_serial = 1;
    page_pad[17] = -0.7f;  // left stick x
    page_pad[18] = 0.05f;  // left stick y, inside the dead zone
    page_pad[20] = 3.0f;   // right stick y, past full travel
    page_pad[6] = 0.6f;    // left trigger, past a tenth of its travel
    page_pad[7] = 0.5f;    // right trigger, half way: not yet its button
    frame();
    EXPECT_FLOAT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_LEFT_X), -0.7f);
    EXPECT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_LEFT_Y), 0.0f);
    EXPECT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_RIGHT_Y), 1.0f);
    EXPECT_NEAR(GetGamepadAxisMovement(0, GAMEPAD_AXIS_LEFT_TRIGGER), 0.2f, 1e-6f);
    EXPECT_NEAR(GetGamepadAxisMovement(0, GAMEPAD_AXIS_RIGHT_TRIGGER), 0.0f, 1e-6f);
    EXPECT_TRUE(IsGamepadButtonDown(0, GAMEPAD_BUTTON_LEFT_TRIGGER_2));
    EXPECT_FALSE(IsGamepadButtonDown(0, GAMEPAD_BUTTON_RIGHT_TRIGGER_2));
    page_pad[6] = 0;
    frame();
    EXPECT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_LEFT_TRIGGER), -1.0f) << "released";
    EXPECT_EQ(GetGamepadAxisMovement(0, 6), 0.0f) << "no seventh axis";
    EXPECT_EQ(GetGamepadAxisMovement(1, GAMEPAD_AXIS_LEFT_X), 0.0f) << "only gamepad 0";
}

}  // namespace
