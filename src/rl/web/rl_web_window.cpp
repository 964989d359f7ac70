// The web seam's window and frame: the canvas the framebuffer is put to once
// a frame, the pacing at 60 frames per second (EndDrawing yields to the
// browser until the next animation frame); the record of play is kept by
// rl_web_record.cpp.
#include <emscripten.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "rl/rl.hpp"
#include "rl/web/rl_web.hpp"

double rl_web_fixed_dt = -1.0;
void (*rl_web_frame_hook)() = nullptr;
bool rl_web_clock_fixed = false;
timeval rl_web_clock = {0, 0};
bool rl_web_close_requested = false;

namespace {

int screen_width = 0;
int screen_height = 0;
bool window_open = false;
double target_ms = 0.0;
float frame_seconds = 0.0f;
// The game's own clock on the page: a tick every 1/60 s, whatever the
// display's refresh rate. next_tick is the performance.now() time of the
// next; the clock starts at the end of the first frame, after loading.
double next_tick = 0.0;
bool clock_started = false;
// An animation frame may come a little before its tick on a 60 Hz display;
// one that early still takes the tick, or jitter would drop frames.
constexpr double EARLY_FRAME_MS = 3.0;

EM_JS(int, rlweb_canvas_open, (int w, int h, const char* title), {
    return Module.rlweb ? Module.rlweb.openCanvas(w, h, UTF8ToString(title)) : 0;
});
// Only the rectangle x, y, dw, dh of the frame changed since the last one.
EM_JS(void, rlweb_present,
      (const unsigned char* pixels, int w, int h, int x, int y, int dw, int dh), {
    Module.rlweb.present(pixels, w, h, x, y, dw, dh);
});
EM_JS(void, rlweb_set_icon, (const unsigned char* pixels, int w, int h), {
    Module.rlweb.setIcon(pixels, w, h);
});
EM_JS(double, rlweb_now, (), { return performance.now(); });
// Waits for the browser's next animation frame; true when the page was
// hidden meanwhile (no frames come then).
EM_ASYNC_JS(int, rlweb_next_frame, (), { return await Module.rlweb.nextFrame(); });
// The page keeps the longest frame's length, the count of frames paced and
// the latest frames' lengths, for the tests and the benchmark.
EM_JS(void, rlweb_note_frame_time, (double seconds), {
    var r = Module.rlweb;
    r.longestFrame = Math.max(r.longestFrame || 0, seconds);
    r.pacedFrames = (r.pacedFrames || 0) + 1;
    var times = r.frameTimes || (r.frameTimes = []);
    times.push(seconds);
    if (times.length > 2048) times.splice(0, 1024);
});

// Waits for the first animation frame at or after the next tick and returns
// the frame's length: the ticks that have passed since the last frame, in
// seconds. The tick after is the one taken plus 1/60 s, so the game keeps 60
// frames a second on a 75, 144 or 165 Hz display as on a 60 Hz one, and a
// page that falls behind gets a longer frame, as a late desktop frame does.
float wait_for_tick() {
    if (!clock_started) {
        next_tick = rlweb_now() + target_ms;
        clock_started = true;
    }
    bool hidden = false;
    double now;
    do {
        hidden = rlweb_next_frame() != 0 || hidden;
        now = rlweb_now();
    } while (now < next_tick - EARLY_FRAME_MS);
    // Time spent hidden is no frame of the game: the clock starts afresh.
    if (hidden) {
        next_tick = now + target_ms;
        return float(target_ms / 1000.0);
    }
    double ticks = target_ms > 0.0 ? 1.0 + std::floor((now + EARLY_FRAME_MS - next_tick) / target_ms)
                                   : 1.0;
    next_tick += ticks * target_ms;
    return float(ticks * target_ms / 1000.0);
}

}  // namespace

void InitWindow(int width, int height, const char* title) {
    std::srand(unsigned(std::time(nullptr)));
    if (!rl_fb_open(width, height) || !rlweb_canvas_open(width, height, title ? title : "")) {
        std::printf("FATAL: cannot open a %d x %d canvas\n", width, height);
        std::fflush(stdout);
        std::exit(1);
    }
    screen_width = width;
    screen_height = height;
    window_open = true;
    frame_seconds = 0.0f;
    clock_started = false;
    rl_web_keep_record();
    if (rl_web_frame_hook) rl_web_frame_hook();
    rl_web_input_poll();
}

// A page has no close request of its own; the game ends by its menu.
bool WindowShouldClose() {
    bool asked = rl_web_close_requested;
    rl_web_close_requested = false;
    return asked;
}

void CloseWindow() {
    if (!window_open) return;
    rl_fb_close();
    window_open = false;
}

// The page's icon, as the window's on the desktop; only 8-bit RGBA images.
void SetWindowIcon(Image image) {
    if (!image.data || image.format != PIXELFORMAT_UNCOMPRESSED_R8G8B8A8 || image.width <= 0 ||
        image.height <= 0 || image.width > 1024 || image.height > 1024)
        return;
    rlweb_set_icon(static_cast<const unsigned char*>(image.data), image.width, image.height);
}
int GetScreenWidth() { return screen_width; }
int GetScreenHeight() { return screen_height; }
void SetExitKey(int) {}
void SetTargetFPS(int fps) { target_ms = fps > 0 ? 1000.0 / fps : 0.0; }
float GetFrameTime() { return frame_seconds; }

timeval GetTimeOfDay() {
    if (rl_web_clock_fixed) return rl_web_clock;
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return tv;
}

void BeginDrawing() {}

void rl_web_present() {
    const unsigned char* p = rl_fb_pixels();
    int x = 0, y = 0, w = 0, h = 0;
    rl_web_frame_changed(&x, &y, &w, &h);
    if (p) rlweb_present(p, rl_fb_width(), rl_fb_height(), x, y, w, h);
}

void EndDrawing() {
    if (!rl_draw_muted()) rl_web_present();
    if (rl_web_frame_hook) rl_web_frame_hook();
    if (rl_web_fixed_dt >= 0.0) {
        frame_seconds = float(rl_web_fixed_dt / 60.0);
    } else {
        frame_seconds = wait_for_tick();
        rlweb_note_frame_time(double(frame_seconds));
    }
    rl_web_input_poll();
}
