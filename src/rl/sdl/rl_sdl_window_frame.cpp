// The frame the game draws and how its window shows it: the game always
// draws its 960 x 544 frame, and whatever size the desktop gives the window
// (maximized, tiled, fullscreen, dragged), the frame shows whole, centred,
// at the largest whole multiple of the game's own 240 x 136 pixels that
// fits, on bars of the clear colour. On SDL's software renderer the frame
// is a surface of its own, copied into the window scaled by the part the
// frame memo says changed; on an accelerated renderer it is a target
// texture drawn to the window each frame.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "rl/sdl/rl_sdl.hpp"
#include "rl/sdl/rl_sdl_window_renderer.hpp"

namespace {

// The game draws four window pixels to each of its own.
constexpr int FRAME_STEPS = 4;

SDL_Window* frame_window = nullptr;
int frame_width = 0, frame_height = 0;
// Accelerated: the window's renderer and the frame texture it draws into
// (null: the renderer could not make one, and draws straight to the window).
SDL_Renderer* gpu = nullptr;
SDL_Texture* gpu_frame = nullptr;
// Software: the frame's surface and the renderer that draws on it.
SDL_Surface* cpu_frame = nullptr;
SDL_Renderer* cpu_renderer = nullptr;

// What the window was last sent, to tell when all of it must be sent again.
bool whole_next = true;
SDL_Rect shown_place{0, 0, 0, 0};
int shown_w = 0, shown_h = 0;
Color shown_bars{0, 0, 0, 0};

bool same_colour(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// The source row or column under the centre of each of place_len pixels.
int source_of(int at, int place_len, int frame_len) {
    return int((2LL * at + 1) * frame_len / (2LL * place_len));
}

void show_software() {
    SDL_Rect part = rl_draw_end_frame();
    SDL_Surface* ws = SDL_GetWindowSurface(frame_window);
    if (!ws || ws->w <= 0 || ws->h <= 0) return;
    SDL_Rect place = rl_frame_placement(ws->w, ws->h, frame_width, frame_height);
    Color bars = rl_draw_clear_colour();
    bool whole = whole_next || ws->w != shown_w || ws->h != shown_h ||
                 !SDL_RectEquals(&place, &shown_place) || !same_colour(bars, shown_bars);
    if (whole) {
        SDL_FillRect(ws, nullptr, SDL_MapRGB(ws->format, bars.r, bars.g, bars.b));
        SDL_Rect all{0, 0, frame_width, frame_height};
        if (rl_frame_scale(cpu_frame, all, ws, place).w == 0) {
            // A window of another pixel format: SDL's own scaled copy.
            SDL_Rect to = place;
            SDL_BlitScaled(cpu_frame, nullptr, ws, &to);
        }
        whole_next = false;
        shown_w = ws->w;
        shown_h = ws->h;
        shown_place = place;
        shown_bars = bars;
        SDL_UpdateWindowSurface(frame_window);
        return;
    }
    if (part.w <= 0 || part.h <= 0) return;
    SDL_Rect written = rl_frame_scale(cpu_frame, part, ws, place);
    if (written.w == 0) {
        SDL_Rect to = place;
        SDL_BlitScaled(cpu_frame, nullptr, ws, &to);
        written = place;
    }
    if (written.w > 0 && written.h > 0) SDL_UpdateWindowSurfaceRects(frame_window, &written, 1);
}

void show_accelerated() {
    rl_draw_end_frame();
    if (!gpu_frame) {
        SDL_RenderPresent(gpu);
        return;
    }
    int w = 0, h = 0;
    SDL_SetRenderTarget(gpu, nullptr);
    if (SDL_GetRendererOutputSize(gpu, &w, &h) == 0) {
        Color bars = rl_draw_clear_colour();
        SDL_SetRenderDrawColor(gpu, bars.r, bars.g, bars.b, 255);
        SDL_RenderClear(gpu);
        SDL_Rect place = rl_frame_placement(w, h, frame_width, frame_height);
        if (place.w > 0) SDL_RenderCopy(gpu, gpu_frame, nullptr, &place);
    }
    SDL_RenderPresent(gpu);
    SDL_SetRenderTarget(gpu, gpu_frame);
}

}  // namespace

SDL_Rect rl_frame_placement(int window_w, int window_h, int frame_w, int frame_h) {
    if (window_w <= 0 || window_h <= 0 || frame_w <= 0 || frame_h <= 0) return SDL_Rect{0, 0, 0, 0};
    int step_w = std::max(1, frame_w / FRAME_STEPS), step_h = std::max(1, frame_h / FRAME_STEPS);
    int steps = std::min(window_w / step_w, window_h / step_h);
    int w, h;
    if (steps >= 1) {
        w = steps * step_w;
        h = steps * step_h;
    } else if ((long long)window_w * frame_h <= (long long)window_h * frame_w) {
        w = window_w;
        h = int((long long)window_w * frame_h / frame_w);
    } else {
        h = window_h;
        w = int((long long)window_h * frame_w / frame_h);
    }
    if (w <= 0 || h <= 0) return SDL_Rect{0, 0, 0, 0};
    return SDL_Rect{(window_w - w) / 2, (window_h - h) / 2, w, h};
}

SDL_Rect rl_frame_scale(const SDL_Surface* frame, SDL_Rect part, SDL_Surface* window, SDL_Rect place) {
    SDL_Rect none{0, 0, 0, 0};
    if (!frame || !window || frame->format->format != window->format->format ||
        frame->format->BytesPerPixel != 4 || place.w <= 0 || place.h <= 0)
        return none;
    // The part within the frame, and the place within the window.
    SDL_Rect whole_frame{0, 0, frame->w, frame->h}, whole_window{0, 0, window->w, window->h};
    SDL_Rect clipped_part, clipped_place;
    if (!SDL_IntersectRect(&part, &whole_frame, &clipped_part) ||
        !SDL_IntersectRect(&place, &whole_window, &clipped_place))
        return none;
    // The place's columns and rows that show the part: those from the one
    // before its first to the one after its last, bounded by the window.
    auto span = [](int from, int length, int frame_len, int place_len, int* first, int* end) {
        *first = int((long long)from * place_len / frame_len) - 1;
        *end = int(((long long)(from + length) * place_len + frame_len - 1) / frame_len) + 1;
    };
    int x0, x1, y0, y1;
    span(clipped_part.x, clipped_part.w, frame->w, place.w, &x0, &x1);
    span(clipped_part.y, clipped_part.h, frame->h, place.h, &y0, &y1);
    x0 = std::max(x0 + place.x, clipped_place.x) - place.x;
    x1 = std::min(x1 + place.x, clipped_place.x + clipped_place.w) - place.x;
    y0 = std::max(y0 + place.y, clipped_place.y) - place.y;
    y1 = std::min(y1 + place.y, clipped_place.y + clipped_place.h) - place.y;
    if (x0 >= x1 || y0 >= y1) return none;

    thread_local std::vector<int> columns;
    columns.resize(size_t(x1 - x0));
    for (int x = x0; x < x1; ++x) columns[size_t(x - x0)] = source_of(x, place.w, frame->w);
    const auto* from = static_cast<const unsigned char*>(frame->pixels);
    auto* to = static_cast<unsigned char*>(window->pixels);
    size_t row_bytes = size_t(x1 - x0) * 4;
    const unsigned char* last_written = nullptr;
    int last_source = -1;
    for (int y = y0; y < y1; ++y) {
        int sy = source_of(y, place.h, frame->h);
        unsigned char* out = to + size_t(place.y + y) * size_t(window->pitch) + size_t(place.x + x0) * 4;
        if (sy == last_source) {
            std::memcpy(out, last_written, row_bytes);  // the row repeated below itself
        } else {
            const unsigned char* in = from + size_t(sy) * size_t(frame->pitch);
            if (place.w == frame->w) {
                std::memcpy(out, in + size_t(x0) * 4, row_bytes);
            } else {
                auto* out_px = reinterpret_cast<Uint32*>(out);
                const auto* in_px = reinterpret_cast<const Uint32*>(in);
                for (size_t i = 0; i < columns.size(); ++i) out_px[i] = in_px[columns[i]];
            }
        }
        last_written = out;
        last_source = sy;
    }
    return SDL_Rect{place.x + x0, place.y + y0, x1 - x0, y1 - y0};
}

SDL_Renderer* rl_frame_open(SDL_Window* window, SDL_Renderer* own, int frame_w, int frame_h) {
    rl_frame_close();
    frame_window = window;
    frame_width = frame_w;
    frame_height = frame_h;
    whole_next = true;
    shown_w = shown_h = 0;
    if (own) {
        gpu = own;
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(own, &info) == 0 && (info.flags & SDL_RENDERER_TARGETTEXTURE)) {
            gpu_frame = SDL_CreateTexture(own, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                          frame_w, frame_h);
            if (gpu_frame) {
                SDL_SetTextureScaleMode(gpu_frame, SDL_ScaleModeNearest);
                SDL_SetTextureBlendMode(gpu_frame, SDL_BLENDMODE_NONE);
                if (SDL_SetRenderTarget(own, gpu_frame) != 0) {
                    SDL_DestroyTexture(gpu_frame);
                    gpu_frame = nullptr;
                }
            }
        }
        rl_draw_attach(own);
        return own;
    }
    // Without this SDL hands the window surface to X through a hidden OpenGL
    // texture, which costs twice the upload.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* ws = SDL_GetWindowSurface(window);
    Uint32 format = ws && ws->format->BytesPerPixel == 4 ? ws->format->format
                                                         : Uint32(SDL_PIXELFORMAT_RGB888);
    cpu_frame = SDL_CreateRGBSurfaceWithFormat(0, frame_w, frame_h, 32, format);
    cpu_renderer = cpu_frame ? SDL_CreateSoftwareRenderer(cpu_frame) : nullptr;
    if (!cpu_renderer) {
        rl_frame_close();
        return nullptr;
    }
    rl_draw_attach(cpu_renderer, format);
    return cpu_renderer;
}

void rl_frame_show() {
    if (cpu_renderer)
        show_software();
    else if (gpu)
        show_accelerated();
}

void rl_frame_window_event(const SDL_Event& e) {
    if (e.type != SDL_WINDOWEVENT) return;
    switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: whole_next = true; break;
        default: break;
    }
}

void rl_frame_close() {
    rl_draw_detach();
    if (gpu) SDL_SetRenderTarget(gpu, nullptr);
    if (gpu_frame) SDL_DestroyTexture(gpu_frame);
    gpu_frame = nullptr;
    gpu = nullptr;
    if (cpu_renderer) SDL_DestroyRenderer(cpu_renderer);
    if (cpu_frame) SDL_FreeSurface(cpu_frame);
    cpu_renderer = nullptr;
    cpu_frame = nullptr;
    frame_window = nullptr;
}

bool rl_window_toggle_fullscreen() {
    if (!frame_window) return false;
    bool full = (SDL_GetWindowFlags(frame_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                SDL_WINDOW_FULLSCREEN_DESKTOP;
    whole_next = true;
    return SDL_SetWindowFullscreen(frame_window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
}
