// A gamepad connected and pulled out during play, through the real SDL2 seam
// and the game's own action table: nothing held on a pad that is gone stays
// held, the keyboard keeps working throughout, and a pad plugged in again
// works again. SDL's virtual joysticks stand in for the pad.
#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/input.hpp"
#include "rl/sdl/rl_sdl.hpp"

namespace {

// Fixture for a real window and one virtual pad. A pad test calls plug_in first, since hold,
// stick_x and pull_out all work through the handle it opens. Input set by hold, stick_x or key
// shows in the game's actions only after the next frame().
struct Hotplug : testing::Test {
    void SetUp() override {
        // Both drivers must be named before InitWindow, because SDL reads these variables as it
        // starts video and audio; with the dummies the tests need no display or sound device.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        InitWindow(960, 544, "Glimmerpath");
        ASSERT_NE(rl_window(), nullptr);
        frame();
    }
    void TearDown() override {
        // Null after pull_out, so only a pad still plugged in at the end is closed here.
        if (joystick) SDL_JoystickClose(joystick);
        CloseWindow();
    }

    // One frame: the seam polls its events when the frame ends.
    static void frame() {
        BeginDrawing();
        EndDrawing();
    }

    void plug_in() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // Sizing the pad by the controller enums lets hold and stick_x pass SDL_CONTROLLER_*
        // values straight in as button and axis indices.
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "hot-plugged pad";
        device = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(device);
        ASSERT_NE(joystick, nullptr) << SDL_GetError();
        frame();
    }
    void pull_out() {
        // Taken before the close, which ends the handle. Device indices can shift as joysticks
        // come and go, so the loop finds the pad by its instance ID.
        SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        // This frame polls the removal, so callers can check the result at once.
        frame();
    }
    void hold(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(joystick, b, down ? SDL_PRESSED : SDL_RELEASED);
    }
    void stick_x(Sint16 v) { SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, v); }

    static void key(SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        // SDL copies the event into its queue, so the local may go out of scope before frame()
        // polls it.
        SDL_PushEvent(&e);
    }

    int device = -1;
    SDL_Joystick* joystick = nullptr;
};

TEST_F(Hotplug, KeyboardAloneThenPadThenKeyboardBesideIt) {
    key(SDL_SCANCODE_RIGHT, true);
    frame();
    EXPECT_EQ(get_input("move"), 1.0f);
    key(SDL_SCANCODE_RIGHT, false);
    frame();
    EXPECT_EQ(get_input("move"), 0.0f);

    plug_in();
    EXPECT_EQ(rl_gamepad_count(), 1);
    hold(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    frame();
    EXPECT_EQ(get_input("move"), 1.0f);
    hold(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    hold(SDL_CONTROLLER_BUTTON_A, true);
    frame();
    EXPECT_EQ(get_input("jump"), 1.0f);
    EXPECT_EQ(get_input_pressed("select"), 1);
    frame();
    EXPECT_EQ(get_input_pressed("select"), 0) << "a held button presses once";
    hold(SDL_CONTROLLER_BUTTON_A, false);
    frame();

    // The keyboard goes on working with a pad connected.
    key(SDL_SCANCODE_LEFT, true);
    frame();
    EXPECT_EQ(get_input("move"), -1.0f);
    key(SDL_SCANCODE_LEFT, false);
    frame();
    EXPECT_EQ(get_input("move"), 0.0f);
}

TEST_F(Hotplug, WhatThePadHeldIsLetGoWhenItIsPulledOut) {
    plug_in();
    hold(SDL_CONTROLLER_BUTTON_A, true);
    hold(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    // Full right on the stick against left on the D-pad: the -1 below shows the D-pad wins. Were
    // only the stick's value to outlive the pad, move would not be 0 after the pull.
    stick_x(32767);
    frame();
    ASSERT_EQ(get_input("jump"), 1.0f);
    ASSERT_EQ(get_input("move"), -1.0f);

    pull_out();
    EXPECT_EQ(rl_gamepad_count(), 0);
    EXPECT_EQ(get_input("jump"), 0.0f);
    EXPECT_EQ(get_input("move"), 0.0f);
    EXPECT_EQ(get_input("back"), 0.0f);
    EXPECT_EQ(get_input_pressed("select"), 0);
    EXPECT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_LEFT_X), 0.0f);

    key(SDL_SCANCODE_SPACE, true);
    frame();
    EXPECT_EQ(get_input("jump"), 1.0f) << "the keyboard works on without the pad";
    key(SDL_SCANCODE_SPACE, false);
    frame();
    EXPECT_EQ(get_input("jump"), 0.0f);
}

TEST_F(Hotplug, APadPluggedInAgainWorksAgainEveryTime) {
    // Even rounds release B first, odd rounds pull the pad with it down. After round 1, round 2
    // must still count B as a new press, which a leftover held state would prevent.
    for (int round = 0; round < 40; ++round) {
        plug_in();
        ASSERT_EQ(rl_gamepad_count(), 1) << "round " << round;
        EXPECT_EQ(get_input("jump"), 0.0f) << "round " << round << ": nothing held from before";
        hold(SDL_CONTROLLER_BUTTON_B, true);
        frame();
        EXPECT_EQ(get_input_pressed("back"), 1) << "round " << round;
        // Half the rounds pull the pad out with B still held.
        if (round % 2 == 0) {
            hold(SDL_CONTROLLER_BUTTON_B, false);
            frame();
            EXPECT_EQ(get_input("back"), 0.0f) << "round " << round;
        }
        pull_out();
        ASSERT_EQ(rl_gamepad_count(), 0) << "round " << round;
        EXPECT_EQ(get_input("back"), 0.0f) << "round " << round;
    }
}

}  // namespace
