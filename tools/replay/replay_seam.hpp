// The replay runner's half of the library: a window that is only an offscreen
// picture, input from the script, a fixed frame time, the pinned clock and a
// recording audio device. The drawing half is the SDL2 seam's own.
#ifndef GLIMMERPATH_REPLAY_SEAM_HPP
#define GLIMMERPATH_REPLAY_SEAM_HPP

#include <sys/time.h>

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
extern frame_input_t replay_held;           // held in replay_frame
extern frame_input_t replay_previous;       // held in the frame before (nothing before 0)
extern std::vector<replay_sound_t> replay_frame_sounds;
extern int replay_shot_failures;            // shots not written, or never reached

// Prepares a run of the checked script `text` (it must outlive the run): frame
// 0's inputs, the pinned clock, the shots and the drawing switch. When the
// script holds no frames the game's loop is told not to start.
void replay_begin(const replay_options_t& options, std::string_view text,
                  std::uint64_t frame_count);
// The time of day during frame k of a run starting at start_s seconds.
timeval replay_time_of_frame(std::int64_t start_s, std::uint64_t k);
// Notes the shots the run ended before reaching; call after the run.
void replay_finish();

// Sets the recording audio device back to its start (for the next run).
void replay_audio_reset();

#endif
