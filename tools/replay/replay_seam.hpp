// The replay runner's half of the library: a window that is only an offscreen
// picture, and a recording audio device. The drawing half is the SDL2 seam's
// own; input, the fixed frame time, the scripted clock and the end of the run
// are the null seam's answers (rl/rl_null.hpp) to each script frame.
#ifndef GLIMMERPATH_REPLAY_SEAM_HPP
#define GLIMMERPATH_REPLAY_SEAM_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script.hpp"

// A picture to write after frame `frame` has been drawn.
struct replay_shot_t {
    std::uint64_t frame;
    std::string path;
};

struct replay_options_t {
    double frame_units = 1.0;                // D: each frame lasts D / 60 s
    unsigned int seed = 1;                   // what InitWindow seeds rand() with
    std::int64_t clock_start_s = 1000000000; // time of day at frame 0, seconds
    std::vector<replay_shot_t> shots;        // any order; several per frame allowed
};

// An effect started during the frame being built.
struct replay_sound_t {
    int id;        // the sound's number in load order: the game's effect id
    float volume;  // the volume set for it when it started
};

// Where the run stands.
extern std::uint64_t replay_frame;          // the frame being built, from 0
extern std::uint64_t replay_frame_count;    // frames in the script
extern std::vector<replay_sound_t> replay_frame_sounds;
extern int replay_shot_failures;            // shots not written, or never reached

// Prepares a run of the checked script `text` (it must outlive the run): frame
// 0's inputs and clock, the shots and the drawing switch. After the script's
// last frame the window is asked to close: that frame runs unseen, with
// nothing held, no trace row and no picture, and the loop ends.
void replay_begin(const replay_options_t& options, std::string_view text,
                  std::uint64_t frame_count);
// The same for a run handed over as the null seam's frames (a run file's
// check): frame k is told frames[k], as given, time of day included.
void replay_begin_frames(const replay_options_t& options, std::vector<null_frame_t> frames);
// Runs after each frame's trace row, with replay_frame that frame's number.
extern void (*replay_after_frame)();
// Makes the frame being built the last: the window is asked to close next.
void replay_end_early();
// Notes the shots the run ended before reaching; call after the run.
void replay_finish();

// Sets the recording audio device back to its start (for the next run).
void replay_audio_reset();

#endif
