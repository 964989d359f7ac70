// The window half of the SDL seam: the game's one window and its renderer
// (chosen and tried in rl_sdl_window_renderer.cpp), close requests, the frame
// pacing and the polling of input events.
#include <SDL2/SDL.h>

#include <sys/prctl.h>
#include <sys/time.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "rl/rl.hpp"
#include "rl/sdl/rl_sdl.hpp"
#include "rl/sdl/rl_sdl_window_renderer.hpp"

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* window_renderer = nullptr;
const char* renderer_name = nullptr;
int screen_width = 0;
int screen_height = 0;

int exit_key = KEY_ESCAPE;
bool close_requested = false;
bool minimized = false;

Uint64 ticks_per_second = SDL_GetPerformanceFrequency();
Uint64 target_ticks = 0;      // 0: no pacing
Uint64 last_frame_end = 0;    // end of the previous EndDrawing's wait
float frame_time = 0.0f;

// Sleeping hands the core back; the last stretch before the deadline is spun
// because the scheduler may wake us late. With the timer slack at its least,
// a sleep to an absolute deadline wakes within about 0.1 ms (p99, measured
// on a loaded machine), so a quarter of a millisecond of spin is enough.
constexpr double SPIN_SECONDS = 0.00025;
constexpr unsigned long TIMER_SLACK_NS = 1;

[[noreturn]] void fatal(const char* what) {
    std::printf("FATAL: %s: %s\n", what, SDL_GetError());
    std::fflush(stdout);
    SDL_Quit();
    std::exit(1);
}

// Without a display SDL falls back to a video driver that shows nothing
// (offscreen), and the game would run unseen. Only a driver asked for by name
// may be one without a screen: a headless run names the one it wants.
bool display_reached() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    bool shows_nothing =
        driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    return !shows_nothing || (asked && *asked);
}

// SDL's X11 driver waits without end for the window manager to map a new
// window; a manager that never answers would leave the player with no window
// and no word. This says so on standard error after a while (the wait goes on:
// a manager that starts late still shows the window).
constexpr Uint32 UNSHOWN_WINDOW_WARNING_MS = 5000;

Uint32 SDLCALL warn_window_not_shown(Uint32, void*) {
    std::fputs("WARNING: WINDOW: Still waiting for the window manager to show the window\n", stderr);
    std::fflush(stderr);
    return 0;  // once
}

// Sleeps until seconds from now on the monotonic clock. The deadline is
// absolute, so an interrupted sleep resumes toward the same moment.
void sleep_seconds(double seconds) {
    if (seconds <= 0) return;
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    long long ns = (long long)(deadline.tv_nsec) + (long long)(seconds * 1e9);
    deadline.tv_sec += time_t(ns / 1000000000LL);
    deadline.tv_nsec = long(ns % 1000000000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void wait_until(Uint64 deadline) {
    Uint64 now = SDL_GetPerformanceCounter();
    if (now >= deadline) return;
    double remaining = double(deadline - now) / double(ticks_per_second);
    if (remaining > SPIN_SECONDS) sleep_seconds(remaining - SPIN_SECONDS);
    while (SDL_GetPerformanceCounter() < deadline) {
    }
}

// The kernel may defer a sleeper's wake-up by the thread's timer slack
// (50 us by default) to batch it with others; the pacing wants it on time.
void tighten_timer_slack() { prctl(PR_SET_TIMERSLACK, TIMER_SLACK_NS, 0, 0, 0); }

void handle_event(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: close_requested = true; break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: close_requested = true; break;
                case SDL_WINDOWEVENT_MINIMIZED: minimized = true; break;
                // Any sign of being on screen again ends the wait.
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_FOCUS_GAINED: minimized = false; break;
                default: break;
            }
            break;
        case SDL_KEYDOWN:
            if (exit_key != KEY_NULL && !e.key.repeat &&
                rl_key_from_scancode(e.key.keysym.scancode) == exit_key)
                close_requested = true;
            break;
        default: break;
    }
    rl_input_handle_event(e);
}

void poll_events() {
    rl_input_begin_frame();
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle_event(e);
}

}  // namespace

SDL_Window* rl_window() { return window; }

const char* rl_window_renderer_name() { return renderer_name; }

void InitWindow(int width, int height, const char* title) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // SDL turns batching off when a render driver is named; the frame's
    // hundreds of tiles want it on.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    // The pad is read whether or not the window has the keyboard focus, as
    // the game was made to expect.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    rl_renderer_choice_t choice = rl_renderer_choice();
    // The probe forks before SDL starts here, so the child starts SDL afresh.
    rl_renderer_probe_t probe =
        choice == rl_renderer_choice_t::software
            ? rl_renderer_probe_t{}
            : rl_start_renderer_probe(width, height, choice == rl_renderer_choice_t::named);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
        fatal("Failed to initialize the window");
    if (!display_reached()) {
        SDL_SetError("no display to open a window on");
        fatal("Failed to initialize the window");
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "WARNING: GAMEPAD: No game controller support: %s\n", SDL_GetError());

    // The verdict comes before the window, so that a renderer that cannot
    // start never flashes a window before the fatal line.
    rl_renderer_trial_t verdict = choice == rl_renderer_choice_t::software
                                      ? rl_renderer_trial_t::usable
                                      : rl_finish_renderer_probe(probe);
    SDL_TimerID unshown = SDL_AddTimer(UNSHOWN_WINDOW_WARNING_MS, warn_window_not_shown, nullptr);
    window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              width, height, SDL_WINDOW_SHOWN);
    if (unshown) SDL_RemoveTimer(unshown);
    if (!window) fatal("Failed to initialize the window");
    window_renderer = rl_create_window_renderer(window, choice, verdict);
    if (!window_renderer) fatal("Failed to initialize the renderer");
    SDL_RendererInfo info;
    renderer_name = SDL_GetRendererInfo(window_renderer, &info) == 0 ? info.name : "unknown";
    rl_draw_attach(window_renderer);
    SDL_GetWindowSize(window, &screen_width, &screen_height);

    std::srand(unsigned(std::time(nullptr)));
    tighten_timer_slack();
    ticks_per_second = SDL_GetPerformanceFrequency();
    last_frame_end = SDL_GetPerformanceCounter();
    frame_time = 0.0f;
    close_requested = false;
    minimized = false;
    exit_key = KEY_ESCAPE;
}

bool WindowShouldClose() {
    if (!window) return true;
    // A minimized window shows nothing: wait for it to come back (or to be
    // closed) instead of running frames nobody sees.
    bool waited = false;
    while (minimized && !close_requested) {
        waited = true;
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 100)) {
            handle_event(e);
            while (SDL_PollEvent(&e)) handle_event(e);
        }
    }
    // The frame timer starts afresh: the time away is not one long frame,
    // which would carry the player far out of the level.
    if (waited) last_frame_end = SDL_GetPerformanceCounter();
    // One close request may arrive as both a window close and a quit event;
    // either way it answers true once.
    bool answer = close_requested;
    close_requested = false;
    return answer;
}

void CloseWindow() {
    rl_input_reset();
    rl_draw_detach();
    if (window_renderer) SDL_DestroyRenderer(window_renderer);
    if (window) SDL_DestroyWindow(window);
    window_renderer = nullptr;
    window = nullptr;
    renderer_name = nullptr;
    screen_width = screen_height = 0;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
}

void SetWindowIcon(Image image) {
    if (!window) return;
    if (image.format != PIXELFORMAT_UNCOMPRESSED_R8G8B8A8 || !image.data || image.width <= 0 ||
        image.height <= 0) {
        std::fprintf(stderr, "WARNING: WINDOW: The icon must be an 8-bit RGBA image\n");
        return;
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(image.data, image.width, image.height, 32,
                                                        image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return;
    SDL_SetWindowIcon(window, s);
    SDL_FreeSurface(s);
}

int GetScreenWidth() { return screen_width; }
int GetScreenHeight() { return screen_height; }

void SetExitKey(int key) { exit_key = key; }

void SetTargetFPS(int fps) {
    target_ticks = fps > 0 ? SDL_GetPerformanceFrequency() / Uint64(fps) : 0;
}

float GetFrameTime() { return frame_time; }

timeval GetTimeOfDay() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return tv;
}

void BeginDrawing() {}

void EndDrawing() {
    if (window_renderer) rl_draw_present(window_renderer);
    if (target_ticks) wait_until(last_frame_end + target_ticks);
    Uint64 now = SDL_GetPerformanceCounter();
    frame_time = float(double(now - last_frame_end) / double(ticks_per_second));
    last_frame_end = now;
    poll_events();
}
