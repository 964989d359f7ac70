// The fuzzers' frames of input: one byte of held bits a frame, turned into
// what the null seam (rl/rl_null.hpp) tells each frame.
#ifndef GLIMMERPATH_FUZZ_INPUT_HPP
#define GLIMMERPATH_FUZZ_INPUT_HPP

#include <cstdint>
#include <vector>

#include "rl/null/rl_null.hpp"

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

// One frame per byte of held bits, each frame_time seconds long, with the
// time of day advancing 60 frames a second from the null seam's start. No
// bytes give one frame holding nothing.
std::vector<null_frame_t> fuzz_frames(const std::vector<std::uint8_t>& held, float frame_time);

#endif
