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
// frames handed to null_begin, for a run with no device at all. The frame
// record and the answers' half are declared in rl/rl_null_frame.hpp.
#ifndef GLIMMERPATH_RL_NULL_HPP
#define GLIMMERPATH_RL_NULL_HPP

#include <cstdint>
#include <vector>

#include "rl/rl.hpp"
#include "rl/null/rl_null_frame.hpp"

// ---- rl_null_window: the window answers of a seam without a window --------

// The size its InitWindow was given, which GetScreenWidth and GetScreenHeight
// answer.
extern int null_screen_width;
extern int null_screen_height;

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
