// What one game-screen frame costs to draw through the platform layer and the
// SDL seam, against the same draws issued straight to SDL2, into the headless
// software renderer; and how many heap allocations a steady frame makes.
// It prints figures; it fails only when the two paths draw different pictures.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gr.hpp"
#include "platform/screen.hpp"
#include "platform/tex.hpp"
#include "rl/rl.hpp"
#include "rl/sdl/rl_sdl.hpp"
#include "testdir.hpp"

// ---- Counting heap allocations -------------------------------------------------
// Every malloc of the process (SDL's, the C++ library's, ours) passes here
// while counting is on. The sanitizers bring allocators of their own.
#if !defined(__SANITIZE_ADDRESS__)
#define GLIMMERPATH_COUNT_ALLOCATIONS 1
namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t n) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
}
#endif

namespace {

constexpr int WIDTH = 960, HEIGHT = 544;
constexpr Color WHITE{255, 255, 255, 255};
constexpr Color DIM{0, 0, 0, 210};
constexpr Color BACKDROP{20, 12, 28, 255};
constexpr float SPRITE_X = 123.4f, SPRITE_Y = 330.6f;
const char* const LINES[4] = {"Coins: 3/5", "Deaths: 12", "1:5.7", "Level 4"};

int tile_at(int column, int row) { return 1 + (column * 7 + row * 13) % 79; }

// The frame as the game draws it: the level window, the player, four texts,
// the pause overlay's dimming.
void frame_through_layers() {
    ClearBackground(BACKDROP);
    for (int row = 0; row < 17; ++row)
        for (int column = 0; column < 30; ++column)
            draw_tile(float(GAME_SCALE * 8 * column), float(GAME_SCALE * 8 * row), float(GAME_SCALE),
                      tile_at(column, row));
    draw_sprite(SPRITE_X, SPRITE_Y, float(GAME_SCALE), 258);
    font_set_style(0.5f, WHITE, ALIGN_CENTER);
    for (int i = 0; i < 4; ++i) draw_text(480.0f, 120.0f + 40.0f * float(i), "%s", LINES[i]);
    draw_rectangle(0, 0, float(WIDTH), float(HEIGHT), DIM);
}

// The same draws straight to SDL: integer rectangles worked out by hand.
struct bare_state {
    SDL_Renderer* renderer;
    SDL_Texture* tiles;
    SDL_Texture* sprites;
    SDL_Texture* glyphs;
};
bare_state bare;

int nearest_edge(float v) { return int(std::ceil(v - 0.5f)); }

void frame_bare_sdl() {
    SDL_Renderer* r = bare.renderer;
    SDL_SetRenderDrawColor(r, BACKDROP.r, BACKDROP.g, BACKDROP.b, BACKDROP.a);
    SDL_RenderClear(r);
    for (int row = 0; row < 17; ++row)
        for (int column = 0; column < 30; ++column) {
            int id = tile_at(column, row);
            SDL_Rect src{id % 16 * 8, id / 16 * 8, 8, 8};
            SDL_Rect dst{32 * column, 32 * row, 32, 32};
            SDL_RenderCopy(r, bare.tiles, &src, &dst);
        }
    SDL_Rect sprite_src{16, 0, 8, 8};
    int sx = nearest_edge(SPRITE_X), sy = nearest_edge(SPRITE_Y);
    SDL_Rect sprite_dst{sx, sy, nearest_edge(SPRITE_X + 32) - sx, nearest_edge(SPRITE_Y + 32) - sy};
    SDL_RenderCopy(r, bare.sprites, &sprite_src, &sprite_dst);

    const float size = 20.0f, scale = size / 32.0f;
    SDL_SetTextureColorMod(bare.glyphs, 255, 255, 255);
    SDL_SetTextureAlphaMod(bare.glyphs, 255);
    for (int i = 0; i < 4; ++i) {
        const char* text = LINES[i];
        float width = 0;
        for (const char* p = text; *p; ++p) width += float(font->glyphs[*p - 32].advanceX) * scale;
        float left = float(int(480.0f - width / 2)), top = 120.0f + 40.0f * float(i) - size;
        float pen = 0;
        for (const char* p = text; *p; ++p) {
            int g = *p - 32;
            const Rectangle& rec = font->recs[g];
            if (*p != ' ') {
                float x = left + pen + float(font->glyphs[g].offsetX) * scale;
                float y = top + float(font->glyphs[g].offsetY) * scale;
                int x0 = nearest_edge(x), y0 = nearest_edge(y);
                SDL_Rect src{int(rec.x), int(rec.y), int(rec.width), int(rec.height)};
                SDL_Rect dst{x0, y0, nearest_edge(x + rec.width * scale) - x0,
                             nearest_edge(y + rec.height * scale) - y0};
                SDL_RenderCopy(r, bare.glyphs, &src, &dst);
            }
            pen += float(font->glyphs[g].advanceX) * scale;
        }
    }
    SDL_SetRenderDrawColor(r, DIM.r, DIM.g, DIM.b, DIM.a);
    SDL_Rect all{0, 0, WIDTH, HEIGHT};
    SDL_RenderFillRect(r, &all);
}

// The frame's end, as the window's EndDrawing ends it.
void finish_frame() { rl_draw_flush(); }

std::vector<uint8_t> picture_of(void (*frame)(), SDL_Surface* s) {
    frame();
    finish_frame();
    std::vector<uint8_t> pixels(size_t(s->h) * size_t(s->pitch));
    std::memcpy(pixels.data(), s->pixels, pixels.size());
    return pixels;
}

long allocations_per_frame(void (*frame)(), int frames) {
#if defined(GLIMMERPATH_COUNT_ALLOCATIONS)
    for (int i = 0; i < 10; ++i) {
        frame();
        finish_frame();
    }
    allocations.store(0);
    counting.store(true);
    for (int i = 0; i < frames; ++i) {
        frame();
        finish_frame();
    }
    counting.store(false);
    return allocations.load();
#else
    (void)frame;
    (void)frames;
    return -1;
#endif
}

// Times frames of both paths in alternation, so that a machine whose load
// drifts slows both alike; the medians in microseconds.
void interleaved_medians(int rounds, double* layers_us, double* bare_us) {
    std::vector<double> a, b;
    for (int i = 0; i < rounds; ++i) {
        for (int path = 0; path < 2; ++path) {
            Uint64 start = SDL_GetPerformanceCounter();
            if (path == 0) frame_through_layers(); else frame_bare_sdl();
            finish_frame();
            double us = double(SDL_GetPerformanceCounter() - start) * 1e6 / double(SDL_GetPerformanceFrequency());
            (path == 0 ? a : b).push_back(us);
        }
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    *layers_us = a[a.size() / 2];
    *bare_us = b[b.size() / 2];
}

// The replay runner's offscreen picture, which has an X11 window's format
// (what the game's software renderer draws into), and a surface of bytes
// r, g, b, a, along SDL's other blending paths.
struct target_t {
    const char* name;
    Uint32 format;  // 0: the offscreen target
};
constexpr target_t targets[] = {{"offscreen (RGB888, as an X11 window)", 0},
                                {"RGBA32 surface", SDL_PIXELFORMAT_RGBA32}};

int current_target = -1;
SDL_Surface* own_surface = nullptr;
SDL_Renderer* own_renderer = nullptr;

void release_target() {
    if (current_target < 0) return;
    font_free();
    tex_free();
    if (own_renderer) {
        rl_draw_detach();
        SDL_DestroyRenderer(own_renderer);
        SDL_FreeSurface(own_surface);
        own_renderer = nullptr;
        own_surface = nullptr;
    } else {
        rl_offscreen_close();
    }
    current_target = -1;
}

// Makes targets[index] the attached renderer, with the sheets and the font
// loaded into it; textures belong to one renderer, so a switch reloads them.
bool use_target(int index) {
    if (index == current_target) return true;
    release_target();
    if (targets[index].format == 0) {
        if (!rl_offscreen_open(WIDTH, HEIGHT)) return false;
    } else {
        own_surface = SDL_CreateRGBSurfaceWithFormat(0, WIDTH, HEIGHT, 32, targets[index].format);
        own_renderer = own_surface ? SDL_CreateSoftwareRenderer(own_surface) : nullptr;
        if (!own_renderer) return false;
        rl_draw_attach(own_renderer);
    }
    current_target = index;
    tex_load();
    font_init();
    if (!tiles || !sprites || !font || tiles->id == 0 || sprites->id == 0) return false;
    bare = bare_state{rl_draw_renderer(), rl_sdl_texture(*tiles), rl_sdl_texture(*sprites),
                      rl_sdl_texture(font->texture)};
    return true;
}

SDL_Surface* target_surface() { return own_surface ? own_surface : rl_offscreen_surface(); }

void run_frames(benchmark::State& state, int target, void (*frame)()) {
    if (!use_target(target)) {
        state.SkipWithError("no target");
        return;
    }
    rl_draw_set_memo(false);
    for (auto _ : state) {
        frame();
        finish_frame();
    }
    rl_draw_set_memo(true);
}

}  // namespace

int main(int argc, char** argv) {
    scoped_workdir dir;
    copy_shipped_assets();
    benchmark::Initialize(&argc, argv);
    int failures = 0;
    for (int t = 0; t < 2; ++t) {
        if (!use_target(t)) {
            std::fprintf(stderr, "%s: no target, or the shipped sheets or font did not load\n",
                         targets[t].name);
            return 1;
        }
        std::printf("== %s\n", targets[t].name);
        // Both paths must be the same work: the same picture, pixel for pixel.
        std::vector<uint8_t> layered = picture_of(frame_through_layers, target_surface());
        std::vector<uint8_t> direct = picture_of(frame_bare_sdl, target_surface());
        size_t differing = 0;
        for (size_t i = 0; i < layered.size(); ++i) differing += layered[i] != direct[i];
        if (differing) {
            std::printf("the two paths drew different pictures (%zu bytes differ)\n", differing);
            ++failures;
        }
        // A frame drawn like the one before is put back from the kept
        // picture: that is its own figure; the comparison draws every call.
        double repeated_us = 0, unused_us = 0;
        interleaved_medians(200, &repeated_us, &unused_us);
        rl_draw_set_memo(false);
        double layers_us = 0, bare_us = 0;
        interleaved_medians(200, &layers_us, &bare_us);
        rl_draw_set_memo(true);
        std::printf("median of 200 frames each like the one before, put back from the kept picture: "
                    "%.1f us\n", repeated_us);
        std::printf("median of 200 alternating frames: through the layers %.1f us, bare SDL2 %.1f us, "
                    "ratio %.3f (goal <= 1.10)\n",
                    layers_us, bare_us, layers_us / bare_us);
        constexpr int frames = 100;
        long through = allocations_per_frame(frame_through_layers, frames);
        long straight = allocations_per_frame(frame_bare_sdl, frames);
        if (through >= 0)
            std::printf("heap allocations in %d steady frames: through the layers %ld, bare SDL2 %ld "
                        "(goal 0)\n",
                        frames, through, straight);
        else
            std::printf("heap allocations: not counted in a sanitizer build\n");
        std::fflush(stdout);

        for (int path = 0; path < 2; ++path) {
            std::string name = std::string(path == 0 ? "frame_through_layers/" : "frame_bare_sdl/") +
                               (t == 0 ? "offscreen_rgb888" : "surface_rgba32");
            benchmark::RegisterBenchmark(name.c_str(), run_frames, t,
                                         path == 0 ? frame_through_layers : frame_bare_sdl)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    release_target();
    benchmark::Shutdown();
    return failures ? 1 : 0;
}
