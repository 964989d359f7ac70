// The replay runner's window and frame: no window at all, only the offscreen
// picture the drawing half renders into; the script's inputs, frame time and
// clock handed to the null seam at the end of every frame; shots and trace rows.
#include "replay_seam.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/utils.hpp"
#include "rl/rl.hpp"
#include "rl/null/rl_null.hpp"
#include "rl/sdl/rl_sdl.hpp"
#include "trace.hpp"

std::uint64_t replay_frame = 0;
std::uint64_t replay_frame_count = 0;
std::vector<replay_sound_t> replay_frame_sounds;
int replay_shot_failures = 0;
void (*replay_after_frame)() = nullptr;

namespace {

replay_options_t options;
float frame_seconds = 1.0f / 60.0f;
script_cursor_t cursor;
script_line_t line;
std::uint64_t line_frames_left = 0;  // frames of `line` after the current one
std::size_t next_shot = 0;           // into options.shots, sorted by frame
bool window_open = false;
// A run handed over frame by frame (replay_begin_frames); empty for a script.
std::vector<null_frame_t> given_frames;
bool frames_given = false;

std::int64_t clock_start_us() { return options.clock_start_s * 1000000; }

// What the null seam tells a frame of a line that holds `input`, lasting
// frame_units 60ths of a second (< 0: the run's length).
null_frame_t told(null_frame_t input, double frame_units) {
    // A line's own DT= holds for its frames, as --dt would.
    input.frame_seconds = frame_units >= 0 ? float(frame_units / 60.0) : frame_seconds;
    input.time_of_day = null_time_of_frame(clock_start_us(), replay_frame);
    return input;
}

// Moves the null seam on to script frame replay_frame; past the script's end
// it holds nothing and asks the window to close.
void load_frame_inputs() {
    null_before = null_now;
    if (replay_frame >= replay_frame_count) {
        null_now = told(null_frame_t{}, -1.0);
        null_now.close = true;
        return;
    }
    if (frames_given) {
        null_now = given_frames[replay_frame];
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
    null_now = told(line.input, line.frame_units);
}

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
    frames_given = false;
    null_now = null_frame_t{};
    load_frame_inputs();
    null_before = null_frame_t{};
    replay_frame_sounds.clear();
    replay_frame_sounds.reserve(16);
    replay_shot_failures = 0;
    replay_audio_reset();
}

void replay_begin_frames(const replay_options_t& run_options, std::vector<null_frame_t> frames) {
    replay_begin(run_options, std::string_view(), 0);
    given_frames = std::move(frames);
    frames_given = true;
    replay_frame_count = given_frames.size();
    null_now = null_frame_t{};
    load_frame_inputs();
    null_before = null_frame_t{};
}

void replay_end_early() {
    if (replay_frame < replay_frame_count) replay_frame_count = replay_frame + 1;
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
    null_screen_width = width;
    null_screen_height = height;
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

void CloseWindow() {
    if (!window_open) return;
    rl_offscreen_close();
    window_open = false;
}


void EndDrawing() {
    // The closing frame after the script's end is nobody's to see.
    if (replay_frame < replay_frame_count) {
        trace_write_frame(replay_frame, replay_frame_sounds);
        if (replay_after_frame) replay_after_frame();
        if (drawing_wanted()) {
            // The frame is shown, as a window's would be.
            rl_draw_flush();
            take_shots();
        }
    }
    replay_frame_sounds.clear();

    ++replay_frame;
    load_frame_inputs();
}
