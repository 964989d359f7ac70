// One frame of input as every headless run tells it: the null seam's record
// of what a frame holds (keys, taps, gamepad 0, a close request, its length
// and time of day), read by rl_null_frame's answers to IsKeyDown, GetFrameTime
// and the rest. The replay scripts parse into it, the recording seam's
// scripts and the fuzzers' bytes are turned into it, and the level checker
// steps with it.
#ifndef GLIMMERPATH_RL_NULL_FRAME_HPP
#define GLIMMERPATH_RL_NULL_FRAME_HPP

#include <sys/time.h>

#include <bitset>
#include <cstdint>

#include "rl/rl.hpp"
#include "rl/rl_input_core.hpp"

constexpr int NULL_AXES = GAMEPAD_AXIS_RIGHT_TRIGGER + 1;
// The time of day at frame 0 of a headless run, unless told otherwise.
constexpr std::int64_t NULL_CLOCK_START_US = 1000000000LL * 1000000LL;

// What one frame is told.
struct null_frame_t {
    std::bitset<RL_KEY_SLOTS> keys;  // held, by KEY_ code
    std::bitset<RL_KEY_SLOTS> taps;  // went down and up within the frame
    std::uint32_t buttons = 0;       // gamepad 0 held, bit n = GAMEPAD_BUTTON_ value n
    float axes[NULL_AXES] = {};      // gamepad 0, by GAMEPAD_AXIS_ value
    bool close = false;              // the window manager asks to close
    float frame_seconds = 1.0f / 60.0f;  // what GetFrameTime answers
    timeval time_of_day = {};
};

// The frame being built and the one before it (nothing held before frame 0).
extern null_frame_t null_now;
extern null_frame_t null_before;

// Moves a run stepped by hand (the tests, the level checker) on to its next
// frame: what null_now told becomes null_before and null_now is told next, so
// a key held in both frames reads as held, not as pressed again.
void null_next_frame(const null_frame_t& next);

// The time of day in frame k of a run at 60 frames a second from start_us,
// in whole microseconds.
timeval null_time_of_frame(std::int64_t start_us, std::uint64_t k);

#endif
