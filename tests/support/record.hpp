// The recording seam: raylib's API as rl.hpp declares it, driven by a script
// of per-frame inputs and recording every draw, text and sound per frame.
// Logic tests link it in place of SDL2 and run whole frames through
// render_loop(). Input, frame times, close requests and the time of day are
// the null seam's answers (rl/rl_null.hpp) to each frame's script entry.
#ifndef GLIMMERPATH_TESTS_RECORD_HPP
#define GLIMMERPATH_TESTS_RECORD_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "rl/rl.hpp"
#include "rl/null/rl_null_frame.hpp"

// What is held during one frame, as a test writes it: lists of codes where
// the null seam's frame (null_frame_t) holds bits, and a time of day in µs.
// Each frame is turned into a null_frame_t when the seam reaches it.
struct rec_input_t {
    std::vector<int> keys;       // KEY_* held
    std::vector<int> taps;       // KEY_* that went down and up inside this frame
    std::vector<int> buttons;    // GAMEPAD_BUTTON_* of gamepad 0 held
    float axes[NULL_AXES] = {};
    float frame_time = 1.0f / 60.0f;  // what GetFrameTime() answers in this frame
    bool close = false;          // the window manager asks to close
    int64_t clock_us = -1;       // time of day in µs; -1: start + frame * 1e6 / 60
};

enum rec_kind_t : int {
    REC_CLEAR,
    REC_RECT,
    REC_TEXTURE,
    REC_TEXT,
    REC_SOUND,
};

struct rec_event_t {
    rec_kind_t kind;
    uint32_t frame;
    Color color{};            // clear, rectangle, text colour; texture tint
    Rectangle dst{};          // rectangle and texture destination
    Rectangle src{};          // texture source
    unsigned int texture_id = 0;
    std::string text;         // text drawn
    Vector2 pos{};            // text position (top-left)
    float size = 0;           // text size
    int sound = -1;           // slot of the sound played (load order)
    std::string sound_path;
    float volume = 0;
};

// Seam state a test can read or set.
struct rec_state_t {
    std::vector<rec_input_t> script;   // frame k sees script[k]
    uint32_t frame = 0;                // the frame being built
    bool audio_device = true;          // whether InitAudioDevice finds a device
    bool window_ok = true;             // false: InitWindow fails like no display
    int64_t clock_start_us = NULL_CLOCK_START_US;
    std::vector<rec_event_t> events;
    std::vector<std::string> calls;    // lifecycle calls, in order, with their argument
    int window_width = 0;
    int window_height = 0;
    std::string window_title;
    int exit_key = -1;
    int target_fps = 0;
    bool window_open = false;
    bool icon_set = false;
    unsigned int seed = 1;             // what InitWindow seeds rand() with
    int textures_loaded = 0;           // live textures
    int fonts_loaded = 0;
    int sounds_loaded = 0;
    int frames_ended = 0;              // EndDrawing calls
    float text_width = -1;             // >= 0: MeasureTextEx answers this width
};

extern rec_state_t rec;

// Fresh seam state with the given script, at its frame 0; also sets
// `running` to 1.
void rec_begin(std::vector<rec_input_t> script);
// Tells the seam again what the frame being built holds: after setting
// rec.frame by hand or changing the script of that frame or the one before.
void rec_refresh();
// What script frame `frame` tells the null seam (its keys, taps, buttons, axes).
null_frame_t rec_told(uint32_t frame);
// A script of n frames holding nothing.
std::vector<rec_input_t> rec_idle(size_t n);
// Events of one kind in one frame (or every frame for frame -1).
std::vector<rec_event_t> rec_find(rec_kind_t kind, int64_t frame = -1);
// Texts drawn in a frame, in order.
std::vector<std::string> rec_texts(int64_t frame);

#endif
