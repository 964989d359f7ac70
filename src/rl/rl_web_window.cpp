// The web seam's window and frame: the canvas the framebuffer is put to once
// a frame, the pacing at 60 frames per second (EndDrawing yields to the
// browser until the next animation frame), and save.dat mirrored into the
// browser's persistent storage after every change.
#include <emscripten.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "rl/rl.hpp"
#include "rl/rl_web.hpp"

double rl_web_fixed_dt = 0.0;
void (*rl_web_frame_hook)() = nullptr;
bool rl_web_clock_fixed = false;
timeval rl_web_clock = {0, 0};
bool rl_web_close_requested = false;

namespace {

int screen_width = 0;
int screen_height = 0;
bool window_open = false;
double target_ms = 0.0;
double last_frame_end = 0.0;
float frame_seconds = 0.0f;
// An animation frame may come a little before a whole 1/60 s has passed on a
// 60 Hz display; a frame that short still counts, or it would wait for a
// second one and run at half speed.
constexpr double EARLY_FRAME_MS = 3.0;

// The record the game keeps in save.dat, in the working directory, and its
// mirror in the persistent folder.
constexpr const char* SAVE_PATH = "save.dat";
constexpr long MAX_SAVE_BYTES = 64L << 10;
std::vector<unsigned char> mirrored_save;
bool mirrored_exists = false;

EM_JS(int, rlweb_canvas_open, (int w, int h, const char* title), {
    return Module.rlweb ? Module.rlweb.openCanvas(w, h, UTF8ToString(title)) : 0;
});
EM_JS(void, rlweb_present, (const unsigned char* pixels, int w, int h), {
    Module.rlweb.present(pixels, w, h);
});
EM_JS(void, rlweb_set_icon, (const unsigned char* pixels, int w, int h), {
    Module.rlweb.setIcon(pixels, w, h);
});
EM_JS(double, rlweb_now, (), { return performance.now(); });
// Waits for the browser's next animation frame; true when the page was
// hidden meanwhile (no frames come then).
EM_ASYNC_JS(int, rlweb_next_frame, (), { return await Module.rlweb.nextFrame(); });
// The page keeps the longest frame's length, for the tests and the benchmark,
// and each frame's length (GetFrameTime) in frameTimes once a test made it a list.
EM_JS(void, rlweb_note_frame_time, (double seconds), {
    Module.rlweb.longestFrame = Math.max(Module.rlweb.longestFrame || 0, seconds);
    if (Module.rlweb.frameTimes) Module.rlweb.frameTimes.push(seconds);
});
EM_JS(void, rlweb_store_save, (const unsigned char* data, int size, int exists), {
    Module.rlweb.storeSave(data, size, exists);
});

// Mirrors save.dat into persistent storage when it differs from the copy
// last stored: written, replaced, or removed.
void mirror_save() {
    unsigned char* data = nullptr;
    long size = 0;
    bool exists = access(SAVE_PATH, F_OK) == 0;
    // A file that is there but cannot be read whole is no reason to forget
    // the stored record; the next frame tries again.
    if (exists && !rl_web_read_file(SAVE_PATH, MAX_SAVE_BYTES, &data, &size)) return;
    bool same = exists == mirrored_exists &&
                (!exists || (size_t(size) == mirrored_save.size() &&
                             std::memcmp(data, mirrored_save.data(), size_t(size)) == 0));
    if (!same) {
        rlweb_store_save(data, int(size), exists ? 1 : 0);
        mirrored_save.assign(data, data + size);
        mirrored_exists = exists;
    }
    std::free(data);
}

// The page restored save.dat from storage before the game started: that
// is the copy stored.
void note_restored_save() {
    unsigned char* data = nullptr;
    long size = 0;
    mirrored_exists = access(SAVE_PATH, F_OK) == 0;
    if (mirrored_exists && rl_web_read_file(SAVE_PATH, MAX_SAVE_BYTES, &data, &size))
        mirrored_save.assign(data, data + size);
    std::free(data);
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
    last_frame_end = rlweb_now();
    note_restored_save();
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
    if (const unsigned char* p = rl_fb_pixels()) rlweb_present(p, rl_fb_width(), rl_fb_height());
}

void EndDrawing() {
    if (!rl_draw_muted()) rl_web_present();
    mirror_save();
    if (rl_web_frame_hook) rl_web_frame_hook();
    if (rl_web_fixed_dt > 0.0) {
        frame_seconds = float(rl_web_fixed_dt / 60.0);
    } else {
        bool hidden = false;
        double now;
        do {
            hidden = rlweb_next_frame() != 0 || hidden;
            now = rlweb_now();
        } while (now - last_frame_end < target_ms - EARLY_FRAME_MS);
        // Time spent hidden is no frame of the game: the clock starts afresh.
        frame_seconds = hidden ? float(target_ms / 1000.0) : float((now - last_frame_end) / 1000.0);
        last_frame_end = now;
        rlweb_note_frame_time(double(frame_seconds));
    }
    rl_web_input_poll();
}
