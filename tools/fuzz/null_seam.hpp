// The fuzzers' null seam: raylib's API as rl.hpp declares it with no window,
// no pictures and no sound, input taken from a list of frames, and a check
// on every drawing call that its numbers make sense.
#ifndef GLIMMERPATH_FUZZ_NULL_SEAM_HPP
#define GLIMMERPATH_FUZZ_NULL_SEAM_HPP

#include <cstdint>
#include <vector>

// What is held during one frame.
enum : std::uint8_t {
    NULL_LEFT = 1 << 0,
    NULL_RIGHT = 1 << 1,
    NULL_JUMP = 1 << 2,    // space, or the pad's A
    NULL_UP = 1 << 3,
    NULL_DOWN = 1 << 4,
    NULL_SELECT = 1 << 5,  // enter, or the pad's A
    NULL_BACK = 1 << 6,    // escape, or the pad's B
    NULL_PAD = 1 << 7,     // the bits above come from gamepad 0 instead of keys
};

struct null_frame_t {
    std::uint8_t held;
};

// Starts a run of these frames: the loop is told to close in the last one
// (at least one frame always runs); every frame lasts frame_time seconds;
// the time of day starts at a fixed moment and advances with the frames.
void null_begin(std::vector<null_frame_t> frames, float frame_time);
// Frames ended since null_begin.
std::uint64_t null_frames_ended();
// When set, runs at the end of every frame, after its draw: a fuzzer's checks
// of the game's state between frames.
extern void (*null_after_frame)();

#endif
