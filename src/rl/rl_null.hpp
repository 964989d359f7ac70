// The null seam: rl.hpp answered without a device. There is no window, and
// nothing is drawn or heard: textures are 128 x 128 stand-ins and text
// measures one text size to a character. What each frame is told (what is
// held, how long it lasts, the time of day, a close request) comes from
// null_now, and presses are told apart from holds by null_before.
//
// It links as two parts. rl_null_frame holds the frame's answers (input,
// frame time, close, time of day) and reads only null_now and null_before: a
// headless seam with a window, drawing or sound of its own (the replay
// runner's) fills those itself. rl_null adds the rest, playing a list of
// frames handed to null_begin, for a run with no device at all.
#ifndef GLIMMERPATH_RL_NULL_HPP
#define GLIMMERPATH_RL_NULL_HPP

#include <sys/time.h>

#include <bitset>
#include <cstdint>
#include <vector>

#include "rl/rl.hpp"

// Key codes run from 0 to 348, the highest KEY_ value rl.hpp names.
constexpr int NULL_KEY_SLOTS = 349;
constexpr int NULL_AXES = 6;
// The time of day at frame 0 of a headless run, unless told otherwise.
constexpr std::int64_t NULL_CLOCK_START_US = 1000000000LL * 1000000LL;

// What one frame is told.
struct null_frame_t {
    std::bitset<NULL_KEY_SLOTS> keys;  // held, by KEY_ code
    std::bitset<NULL_KEY_SLOTS> taps;  // went down and up within the frame
    std::uint32_t buttons = 0;         // gamepad 0 held, bit n = GAMEPAD_BUTTON_ value n
    float axes[NULL_AXES] = {};        // gamepad 0, by GAMEPAD_AXIS_ value
    bool close = false;                // the window manager asks to close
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

// ---- rl_null only ------------------------------------------------------------

// Starts a run of these frames: frame k is told frames[k], and the window is
// asked to close in the last one. At least one frame always runs; an empty
// list runs one that holds nothing.
void null_begin(std::vector<null_frame_t> frames);
// Frames ended since null_begin.
std::uint64_t null_frames_ended();
// When set, runs at the end of every frame, after its draw.
extern void (*null_after_frame)();
// The first call since null_begin whose numbers break the library's contract
// (not finite, outside the sheet, a volume outside 0..1), or null.
const char* null_contract_breach();

#endif
