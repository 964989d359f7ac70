// The window half of the SDL seam: the game's one window and its renderer,
// close requests, the frame pacing and the polling of input events.
#include <SDL2/SDL.h>

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "rl/rl.hpp"
#include "rl/rl_sdl.hpp"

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

// The OpenGL renderer string of the context SDL's GL renderer made current.
const char* gl_renderer_string() {
    using get_string_fn = const unsigned char* (*)(unsigned int);
    auto get_string = reinterpret_cast<get_string_fn>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int GL_RENDERER_NAME = 0x1F01;
    if (!get_string || !SDL_GL_GetCurrentContext()) return nullptr;
    return reinterpret_cast<const char*>(get_string(GL_RENDERER_NAME));
}

int software_driver_index() {
    int count = SDL_GetNumRenderDrivers();
    for (int i = 0; i < count; ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::strcmp(info.name, "software") == 0)
            return i;
    }
    return -1;
}

SDL_Renderer* software_renderer() {
    // Without this SDL presents the window surface through a hidden OpenGL
    // texture, which costs twice the upload.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, software_driver_index(), SDL_RENDERER_SOFTWARE);
}

// ---- Choosing the renderer ---------------------------------------------------
// SDL's own software renderer draws this game's frame at a fraction of the
// cost of OpenGL rasterized on the CPU (Mesa's llvmpipe and kin), and without
// the GL driver's 70 MiB. A GL driver is loaded only where it may drive a GPU,
// and only in a short-lived child process first, so that neither its memory
// nor a crash inside it stays with the game.

enum class renderer_choice_t : int { software, accelerated, named };

const char* hint_or_empty(const char* name) {
    const char* v = SDL_GetHint(name);
    return v ? v : "";
}

// Whether the X server behind $DISPLAY offers direct rendering (DRI3 or
// DRI2). Without either (Xvfb, Xvnc, Xephyr) any OpenGL there is drawn in
// software. libX11 is the one SDL loads for its X11 video driver; it is
// opened at run time so the game does not link it. -1: no answer (no libX11
// or no server), 0 no, 1 yes.
int x_server_has_direct_rendering() {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xlib) return -1;
    using open_fn = void* (*)(const char*);
    using query_fn = int (*)(void*, const char*, int*, int*, int*);
    using close_fn = int (*)(void*);
    auto open_display = reinterpret_cast<open_fn>(dlsym(xlib, "XOpenDisplay"));
    auto query_extension = reinterpret_cast<query_fn>(dlsym(xlib, "XQueryExtension"));
    auto close_display = reinterpret_cast<close_fn>(dlsym(xlib, "XCloseDisplay"));
    int answer = -1;
    void* display = open_display && query_extension && close_display ? open_display(nullptr) : nullptr;
    if (display) {
        int opcode, event, error;
        answer = query_extension(display, "DRI3", &opcode, &event, &error) ||
                         query_extension(display, "DRI2", &opcode, &event, &error)
                     ? 1
                     : 0;
        close_display(display);
    }
    // The library stays loaded: SDL's X11 video driver opens it next.
    return answer;
}

// How the window's renderer is to be made, decided before SDL starts: a
// driver named by the user is taken as it is; the dummy and offscreen video
// drivers and an X server without direct rendering get the software
// renderer; anything else (an X server with DRI, Wayland, KMS) is asked
// whether its accelerated renderer is a real one.
renderer_choice_t renderer_choice() {
    std::string_view named = hint_or_empty(SDL_HINT_RENDER_DRIVER);
    if (named == "software") return renderer_choice_t::software;
    if (!named.empty()) return renderer_choice_t::named;
    std::string_view video = hint_or_empty(SDL_HINT_VIDEODRIVER);
    if (video == "dummy" || video == "offscreen" || video == "evdev") return renderer_choice_t::software;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    bool has_display = display && *display;
    // Without any display the window cannot open at all (InitWindow ends
    // with its fatal line); nothing to try.
    if (video.empty() && !has_display && !(wayland && *wayland)) return renderer_choice_t::software;
    bool x11_first = has_display && (video.empty() || video.substr(0, 3) == "x11");
    if (x11_first && x_server_has_direct_rendering() == 0) return renderer_choice_t::software;
    return renderer_choice_t::accelerated;
}

using probe_verdict_t = rl_renderer_trial_t;

constexpr int PROBE_TIMEOUT_MS = 10000;

// Under an address-space limit (ulimit -v) the trial holds back room for
// what the game maps after its renderer (controller and audio threads, the
// sheets, the mixer), so that a driver that only just fits the trial does
// not run out inside the game, where it might crash rather than fail.
constexpr size_t PROBE_HELD_BACK_BYTES = size_t(256) << 20;

void hold_back_address_space() {
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    // Address space only: never touched, so it costs no memory.
    void* held = mmap(nullptr, PROBE_HELD_BACK_BYTES, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    (void)held;
}

// One frame of the kinds of drawing the game does: a driver that compiles
// its shaders on first use (llvmpipe) then has, and is seen to survive.
void draw_trial_frame(SDL_Renderer* r) {
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r, 20, 12, 28, 255);
    SDL_RenderClear(r);
    static Uint32 pixels[16 * 16];
    for (int i = 0; i < 16 * 16; ++i) pixels[i] = i % 3 ? 0xFF8040C0u : 0x00000000u;
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 16, 16);
    if (t) {
        SDL_UpdateTexture(t, nullptr, pixels, 16 * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_Rect src{0, 0, 8, 8}, dst{10, 10, 32, 32};
        SDL_RenderCopy(r, t, &src, &dst);
        SDL_SetTextureColorMod(t, 0, 228, 48);
        SDL_RenderCopy(r, t, nullptr, &dst);
    }
    SDL_SetRenderDrawColor(r, 0, 0, 0, 210);
    SDL_Rect all{0, 0, 64, 64};
    SDL_RenderFillRect(r, &all);
    SDL_RenderPresent(r);
    Uint32 one;
    SDL_Rect corner{0, 0, 1, 1};
    SDL_RenderReadPixels(r, &corner, SDL_PIXELFORMAT_RGBA32, &one, 4);
    if (t) SDL_DestroyTexture(t);
}

// In the child: starts SDL, makes a hidden window and the renderer that
// InitWindow would make, draws a frame with it, and reports on fd.
[[noreturn]] void run_probe_child(int fd, int width, int height, bool named) {
    hold_back_address_space();
    probe_verdict_t verdict = probe_verdict_t::failed;
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        SDL_Window* w = SDL_CreateWindow("", 0, 0, width, height, SDL_WINDOW_HIDDEN);
        SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, named ? 0 : SDL_RENDERER_ACCELERATED) : nullptr;
        if (r) {
            draw_trial_frame(r);
            SDL_RendererInfo info;
            bool gl = SDL_GetRendererInfo(r, &info) == 0 && std::strncmp(info.name, "opengl", 6) == 0;
            verdict = !named && gl && rl_is_software_gl(gl_renderer_string())
                          ? probe_verdict_t::software_gl
                          : probe_verdict_t::usable;
        }
    }
    char byte = char(verdict);
    ssize_t written = write(fd, &byte, 1);
    (void)written;
    // No clean-up: the process ends here, and its X connection with it.
    _exit(0);
}

// A probe under way: the child and the read end of its pipe.
struct probe_t {
    pid_t child = -1;
    int fd = -1;
};

// Starts the probe in a child process. InitWindow runs before the game
// starts any thread (the audio device opens after the window), so the child
// may go on with the libraries as they are. The game goes on starting SDL
// meanwhile; finish_probe collects the verdict.
probe_t start_probe(int width, int height, bool named) {
    int fds[2];
    if (pipe(fds) != 0) return probe_t{};
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t game = getpid();
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return probe_t{};
    }
    if (child == 0) {
        close(fds[0]);
        // The trial ends with the game, however the game ends (a kill
        // included), also when the game was gone before this line.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != game) _exit(0);
        // A driver that hangs ends with the probe, even if nobody waits.
        alarm(PROBE_TIMEOUT_MS / 1000);
        run_probe_child(fds[1], width, height, named);
    }
    close(fds[1]);
    return probe_t{child, fds[0]};
}

probe_verdict_t finish_probe(probe_t probe) {
    if (probe.child < 0) return probe_verdict_t::failed;
    char byte = 0;
    pollfd pfd{probe.fd, POLLIN, 0};
    bool answered = false;
    for (;;) {
        int ready = poll(&pfd, 1, PROBE_TIMEOUT_MS);
        if (ready < 0 && errno == EINTR) continue;
        if (ready > 0) {
            ssize_t n;
            do n = read(probe.fd, &byte, 1); while (n < 0 && errno == EINTR);
            answered = n == 1;
        }
        break;
    }
    close(probe.fd);
    if (!answered) kill(probe.child, SIGKILL);
    int status = 0;
    while (waitpid(probe.child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!answered) return probe_verdict_t::failed;
    switch (probe_verdict_t(byte)) {
        case probe_verdict_t::usable: return probe_verdict_t::usable;
        case probe_verdict_t::software_gl: return probe_verdict_t::software_gl;
        default: return probe_verdict_t::failed;
    }
}

// The renderer for the window: where the choice needs a probe, its verdict.
SDL_Renderer* create_renderer(renderer_choice_t choice, probe_verdict_t verdict) {
    switch (choice) {
        case renderer_choice_t::software: return software_renderer();
        case renderer_choice_t::named:
            // The driver the user named crashed or failed in the probe: it
            // would here too.
            if (verdict != probe_verdict_t::usable) {
                SDL_SetError("the %s renderer failed or crashed when tried",
                             hint_or_empty(SDL_HINT_RENDER_DRIVER));
                return nullptr;
            }
            return SDL_CreateRenderer(window, -1, 0);
        case renderer_choice_t::accelerated:
            if (verdict == probe_verdict_t::usable)
                if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED)) return r;
            return software_renderer();
    }
    return nullptr;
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

rl_renderer_trial_t rl_try_renderer(int width, int height, bool named) {
    return finish_probe(start_probe(width, height, named));
}

bool rl_is_software_gl(const char* gl_renderer) {
    if (!gl_renderer) return false;
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (std::strstr(gl_renderer, name)) return true;
    return false;
}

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
    renderer_choice_t choice = renderer_choice();
    // The probe forks before SDL starts here, so the child starts SDL afresh.
    probe_t probe = choice == renderer_choice_t::software
                        ? probe_t{}
                        : start_probe(width, height, choice == renderer_choice_t::named);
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
    probe_verdict_t verdict =
        choice == renderer_choice_t::software ? probe_verdict_t::usable : finish_probe(probe);
    SDL_TimerID unshown = SDL_AddTimer(UNSHOWN_WINDOW_WARNING_MS, warn_window_not_shown, nullptr);
    window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              width, height, SDL_WINDOW_SHOWN);
    if (unshown) SDL_RemoveTimer(unshown);
    if (!window) fatal("Failed to initialize the window");
    window_renderer = create_renderer(choice, verdict);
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
