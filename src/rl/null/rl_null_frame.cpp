// The null seam's answers to a frame: input, frame time, close requests and
// the time of day, all read from null_now and null_before.
#include "rl/null/rl_null_frame.hpp"

null_frame_t null_now;
null_frame_t null_before;

namespace {

bool key_in(const null_frame_t& f, int key) {
    return key >= 0 && key < RL_KEY_SLOTS && f.keys.test(std::size_t(key));
}

bool tapped_in(const null_frame_t& f, int key) {
    return key >= 0 && key < RL_KEY_SLOTS && f.taps.test(std::size_t(key));
}

bool button_in(const null_frame_t& f, int gamepad, int button) {
    return gamepad == 0 && button >= 0 && button < 32 && (f.buttons >> button & 1u) != 0;
}

}  // namespace

void null_next_frame(const null_frame_t& next) {
    null_before = null_now;
    null_now = next;
}

timeval null_time_of_frame(std::int64_t start_us, std::uint64_t k) {
    std::int64_t us = start_us + std::int64_t(k * 1000000u / 60u);
    timeval tv{};
    tv.tv_sec = time_t(us / 1000000);
    tv.tv_usec = suseconds_t(us % 1000000);
    return tv;
}

bool WindowShouldClose() { return null_now.close; }
float GetFrameTime() { return null_now.frame_seconds; }
timeval GetTimeOfDay() { return null_now.time_of_day; }

bool IsKeyDown(int key) { return key_in(null_now, key); }

// A tap counts as pressed in its frame, like a key that went down.
bool IsKeyPressed(int key) {
    return tapped_in(null_now, key) || (key_in(null_now, key) && !key_in(null_before, key));
}

bool IsGamepadButtonDown(int gamepad, int button) { return button_in(null_now, gamepad, button); }

bool IsGamepadButtonPressed(int gamepad, int button) {
    return button_in(null_now, gamepad, button) && !button_in(null_before, gamepad, button);
}

float GetGamepadAxisMovement(int gamepad, int axis) {
    if (gamepad != 0 || axis < 0 || axis >= NULL_AXES) return 0.0f;
    return null_now.axes[axis];
}
