// The replay runner's window and frame: no window at all, only the offscreen
// picture the drawing half renders into; a fixed frame time; the pinned clock;
// the script's inputs advanced at the end of every frame; shots and trace rows.
#include "replay_seam.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/utils.hpp"
#include "rl/rl.hpp"
#include "rl/rl_sdl.hpp"
#include "trace.hpp"

std::uint64_t replay_frame = 0;
std::uint64_t replay_frame_count = 0;
frame_input_t replay_held;
frame_input_t replay_previous;
std::vector<replay_sound_t> replay_frame_sounds;
int replay_shot_failures = 0;

namespace {

replay_options_t options;
float frame_seconds = 1.0f / 60.0f;
script_cursor_t cursor;
script_line_t line;
std::uint64_t line_frames_left = 0;  // frames of `line` after the current one
std::size_t next_shot = 0;           // into options.shots, sorted by frame
int screen_width = 0;
int screen_height = 0;
bool window_open = false;

// Moves the held inputs to script frame replay_frame.
void load_frame_inputs() {
    if (replay_frame >= replay_frame_count) {
        replay_held = frame_input_t{};
        return;
    }
    if (line_frames_left == 0) {
        script_error_t err;
        // The script was checked whole before the run, so a line is there.
        if (next_script_line(&cursor, &line, &err) != SCRIPT_LINE) {
            std::fprintf(stderr, "glimmerpath-replay: script ended early\n");
            std::exit(2);
        }
        line_frames_left = line.count;
    }
    --line_frames_left;
    replay_held = line.input;
}

void pin_clock() { pinned_time = replay_time_of_frame(options.clock_start_s, replay_frame); }

bool drawing_wanted() { return next_shot < options.shots.size(); }

void take_shots() {
    while (next_shot < options.shots.size() && options.shots[next_shot].frame == replay_frame) {
        const replay_shot_t& shot = options.shots[next_shot];
        if (!rl_offscreen_save_png(shot.path.c_str())) {
            std::fprintf(stderr, "glimmerpath-replay: cannot write %s\n", shot.path.c_str());
            ++replay_shot_failures;
        }
        ++next_shot;
    }
    // Past the last shot nobody looks at the picture again.
    if (!drawing_wanted()) rl_draw_set_muted(true);
}

}  // namespace

timeval replay_time_of_frame(std::int64_t start_s, std::uint64_t k) {
    // k is at most 1e8, so k * 1e6 stays far inside 64 bits.
    std::uint64_t us = k * 1000000u / 60u;
    timeval tv{};
    tv.tv_sec = time_t(start_s + std::int64_t(us / 1000000u));
    tv.tv_usec = suseconds_t(us % 1000000u);
    return tv;
}

void replay_begin(const replay_options_t& run_options, std::string_view text,
                  std::uint64_t frame_count) {
    options = run_options;
    std::stable_sort(options.shots.begin(), options.shots.end(),
                     [](const replay_shot_t& a, const replay_shot_t& b) { return a.frame < b.frame; });
    next_shot = 0;
    frame_seconds = float(options.frame_units / 60.0);
    cursor = script_cursor_t{text, 0, 0};
    line = script_line_t{};
    line_frames_left = 0;
    replay_frame = 0;
    replay_frame_count = frame_count;
    replay_previous = frame_input_t{};
    load_frame_inputs();
    replay_frame_sounds.clear();
    replay_frame_sounds.reserve(16);
    replay_shot_failures = 0;
    clock_pinned = true;
    pin_clock();
    replay_audio_reset();
    if (frame_count == 0) running = 0;
}

void replay_finish() {
    for (; next_shot < options.shots.size(); ++next_shot) {
        std::fprintf(stderr, "glimmerpath-replay: the run ended at frame %llu, before frame %llu for %s\n",
                     static_cast<unsigned long long>(replay_frame),
                     static_cast<unsigned long long>(options.shots[next_shot].frame),
                     options.shots[next_shot].path.c_str());
        ++replay_shot_failures;
    }
}

void InitWindow(int width, int height, const char*) {
    std::srand(options.seed);
    screen_width = width;
    screen_height = height;
    // The offscreen picture exists even when nothing is drawn, so that
    // textures and the font load exactly as they would for a shot.
    if (!rl_offscreen_open(width, height)) {
        std::printf("FATAL: cannot create the offscreen picture of %dx%d\n", width, height);
        std::fflush(stdout);
        std::exit(1);
    }
    window_open = true;
    rl_draw_set_muted(!drawing_wanted());
}

bool WindowShouldClose() { return replay_held.close; }

void CloseWindow() {
    if (!window_open) return;
    rl_offscreen_close();
    window_open = false;
}

void SetWindowIcon(Image) {}
int GetScreenWidth() { return screen_width; }
int GetScreenHeight() { return screen_height; }
void SetExitKey(int) {}
void SetTargetFPS(int) {}
float GetFrameTime() { return frame_seconds; }
void BeginDrawing() {}

void EndDrawing() {
    trace_write_frame(replay_frame, replay_frame_sounds);
    replay_frame_sounds.clear();
    if (drawing_wanted()) take_shots();

    ++replay_frame;
    replay_previous = replay_held;
    load_frame_inputs();
    pin_clock();
    if (replay_frame >= replay_frame_count) running = 0;
}
