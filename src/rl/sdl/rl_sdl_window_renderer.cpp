// How the SDL seam's window gets its renderer. SDL's own software renderer
// draws this game's frame at a fraction of the cost of OpenGL rasterized on
// the CPU (Mesa's llvmpipe and kin), and without the GL driver's 70 MiB. A GL
// driver is loaded only where it may drive a GPU, and only in a short-lived
// child process first, so that neither its memory nor a crash inside it
// stays with the game.
#include "rl/sdl/rl_sdl_window_renderer.hpp"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "rl/sdl/rl_sdl.hpp"

namespace {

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

SDL_Renderer* software_renderer(SDL_Window* window) {
    // Without this SDL presents the window surface through a hidden OpenGL
    // texture, which costs twice the upload.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, software_driver_index(), SDL_RENDERER_SOFTWARE);
}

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
    rl_renderer_trial_t verdict = rl_renderer_trial_t::failed;
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        SDL_Window* w = SDL_CreateWindow("", 0, 0, width, height, SDL_WINDOW_HIDDEN);
        SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, named ? 0 : SDL_RENDERER_ACCELERATED) : nullptr;
        if (r) {
            draw_trial_frame(r);
            SDL_RendererInfo info;
            bool gl = SDL_GetRendererInfo(r, &info) == 0 && std::strncmp(info.name, "opengl", 6) == 0;
            verdict = !named && gl && rl_is_software_gl(gl_renderer_string())
                          ? rl_renderer_trial_t::software_gl
                          : rl_renderer_trial_t::usable;
        }
    }
    char byte = char(verdict);
    ssize_t written = write(fd, &byte, 1);
    (void)written;
    // No clean-up: the process ends here, and its X connection with it.
    _exit(0);
}

}  // namespace

// How the window's renderer is to be made, decided before SDL starts: a
// driver named by the user is taken as it is; the dummy and offscreen video
// drivers and an X server without direct rendering get the software
// renderer; anything else (an X server with DRI, Wayland, KMS) is asked
// whether its accelerated renderer is a real one.
rl_renderer_choice_t rl_renderer_choice() {
    std::string_view named = hint_or_empty(SDL_HINT_RENDER_DRIVER);
    if (named == "software") return rl_renderer_choice_t::software;
    if (!named.empty()) return rl_renderer_choice_t::named;
    std::string_view video = hint_or_empty(SDL_HINT_VIDEODRIVER);
    if (video == "dummy" || video == "offscreen" || video == "evdev") return rl_renderer_choice_t::software;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    bool has_display = display && *display;
    // Without any display the window cannot open at all (InitWindow ends
    // with its fatal line); nothing to try.
    if (video.empty() && !has_display && !(wayland && *wayland)) return rl_renderer_choice_t::software;
    bool x11_first = has_display && (video.empty() || video.substr(0, 3) == "x11");
    if (x11_first && x_server_has_direct_rendering() == 0) return rl_renderer_choice_t::software;
    return rl_renderer_choice_t::accelerated;
}

// Starts the probe in a child process. InitWindow runs before the game
// starts any thread (the audio device opens after the window), so the child
// may go on with the libraries as they are. The game goes on starting SDL
// meanwhile; rl_finish_renderer_probe collects the verdict.
rl_renderer_probe_t rl_start_renderer_probe(int width, int height, bool named) {
    int fds[2];
    if (pipe(fds) != 0) return rl_renderer_probe_t{};
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t game = getpid();
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return rl_renderer_probe_t{};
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
    return rl_renderer_probe_t{child, fds[0]};
}

rl_renderer_trial_t rl_finish_renderer_probe(rl_renderer_probe_t probe) {
    if (probe.child < 0) return rl_renderer_trial_t::failed;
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
    if (!answered) return rl_renderer_trial_t::failed;
    switch (rl_renderer_trial_t(byte)) {
        case rl_renderer_trial_t::usable: return rl_renderer_trial_t::usable;
        case rl_renderer_trial_t::software_gl: return rl_renderer_trial_t::software_gl;
        default: return rl_renderer_trial_t::failed;
    }
}

// The renderer for the window: where the choice needs a probe, its verdict.
SDL_Renderer* rl_create_window_renderer(SDL_Window* window, rl_renderer_choice_t choice,
                                        rl_renderer_trial_t verdict) {
    switch (choice) {
        case rl_renderer_choice_t::software: return software_renderer(window);
        case rl_renderer_choice_t::named:
            // The driver the user named crashed or failed in the probe: it
            // would here too.
            if (verdict != rl_renderer_trial_t::usable) {
                SDL_SetError("the %s renderer failed or crashed when tried",
                             hint_or_empty(SDL_HINT_RENDER_DRIVER));
                return nullptr;
            }
            return SDL_CreateRenderer(window, -1, 0);
        case rl_renderer_choice_t::accelerated:
            if (verdict == rl_renderer_trial_t::usable)
                if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED)) return r;
            return software_renderer(window);
    }
    return nullptr;
}

rl_renderer_trial_t rl_try_renderer(int width, int height, bool named) {
    return rl_finish_renderer_probe(rl_start_renderer_probe(width, height, named));
}

bool rl_is_software_gl(const char* gl_renderer) {
    if (!gl_renderer) return false;
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (std::strstr(gl_renderer, name)) return true;
    return false;
}
