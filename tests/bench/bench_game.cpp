// How long one game-screen frame (update plus draw) takes and how often it
// reaches for the heap: on the recording seam, or with GLIMMERPATH_BENCH_SDL
// on SDL's software renderer into an offscreen surface with the shipped sheets.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fixture.hpp"
#include "game/coins.hpp"
#include "game/game_screen.hpp"
#include "game/map.hpp"
#include "game/state.hpp"
#include "platform/gr.hpp"
#include "platform/tex.hpp"
#include "testdir.hpp"

#ifdef GLIMMERPATH_BENCH_SDL
#include <SDL2/SDL.h>

#include "rl/sdl/rl_sdl.hpp"
#else
#include "record.hpp"
#endif

#if defined(__SANITIZE_ADDRESS__)
#define HEAP_COUNTING 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_COUNTING 0
#endif
#endif
#ifndef HEAP_COUNTING
#define HEAP_COUNTING 1
#endif

namespace {

// Heap calls (malloc, calloc, realloc, and operator new through malloc) made
// while counting is on; the benchmark is single-threaded.
bool counting = false;
size_t heap_calls = 0;

}  // namespace

#if HEAP_COUNTING
// Every allocation of the process passes here; glibc's own allocator does the work.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) {
    if (counting) ++heap_calls;
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    if (counting) ++heap_calls;
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    if (counting) ++heap_calls;
    return __libc_realloc(block, size);
}
void free(void* block) { __libc_free(block); }
}
#endif

namespace {

constexpr uint START_COLUMN = 2;  // the cell under a player standing at the start
constexpr uint START_ROW = 14;

std::vector<u8> cells;

struct figures_t {
    double us_per_frame = 0;
    double heap_calls_per_frame = 0;
};
figures_t steady_figures, coin_figures;

void flush_drawing() {
#ifdef GLIMMERPATH_BENCH_SDL
    // The software renderer batches; the frame is only drawn once flushed.
    SDL_RenderFlush(rl_draw_renderer());
#else
    // The seam keeps every event; keep its storage and drop the frame's.
    rec.events.clear();
#endif
}

void stand_at_start() {
    p.x = 16;
    p.y = 112;
    p.vx = 0;
    p.vy = 0;
}

template <typename Before>
figures_t run_frames(benchmark::State& state, Before before_frame) {
    size_t calls = 0;
    double seconds = 0;
    for (auto _ : state) {
        before_frame();
        heap_calls = 0;
        auto start = std::chrono::steady_clock::now();
        counting = true;
        update_game(1.0f);
        draw_game();
        counting = false;
        flush_drawing();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        calls += heap_calls;
    }
    figures_t f;
    double frames = double(state.iterations());
    f.us_per_frame = seconds * 1e6 / frames;
    f.heap_calls_per_frame = double(calls) / frames;
    state.counters["heap_calls_per_frame"] = f.heap_calls_per_frame;
    return f;
}

// The player stands at the start of level 0: the whole movement step, the
// tile rules, 510 tiles and the sprite.
void BM_GameFrame(benchmark::State& state) {
    stand_at_start();
    steady_figures = run_frames(state, [] {});
}
BENCHMARK(BM_GameFrame);

// A coin under the player in every frame: the taken coin's cell joins the
// point list, which grows by one point.
void BM_GameFrameTakingACoin(benchmark::State& state) {
    coin_figures = run_frames(state, [] {
        reset_coins(map, &coin_locs);
        p.coins = 0;
        set_map(map, START_COLUMN, START_ROW, TILE_COIN);
        stand_at_start();
    });
    reset_coins(map, &coin_locs);
    set_map(map, START_COLUMN, START_ROW, FIX_BACKGROUND);
}
BENCHMARK(BM_GameFrameTakingACoin);

bool start_platform() {
#ifdef GLIMMERPATH_BENCH_SDL
    copy_shipped_assets();
    if (!rl_offscreen_open(960, 544)) return false;
    tex_load();
    return tiles && tiles->id != 0 && sprites && sprites->id != 0;
#else
    fixture_assets();
    // No sounds: the seam's sound events would allocate on the seam's behalf.
    for (const char* name : {"death", "next", "pickup", "select"})
        std::remove((std::string("assets/") + name + ".ogg").c_str());
    rec_begin(rec_idle(1));
    init();
    rec.events.reserve(4096);
    return tiles && tiles->id != 0;
#endif
}

void stop_platform() {
#ifdef GLIMMERPATH_BENCH_SDL
    tex_free();
    rl_offscreen_close();
#else
    quit();
#endif
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    scoped_workdir dir;
    if (!start_platform()) {
        std::fprintf(stderr, "could not start the platform or load the sheets\n");
        return 1;
    }
    reset_game_state();
    screen = SCREEN_GAME;
    cells = fixture_levels();
    fixture_install(cells);

    benchmark::RunSpecifiedBenchmarks();

#ifdef GLIMMERPATH_BENCH_SDL
    const char* where = "SDL software renderer";
    const double budget_us = 16667.0 / 4;  // a quarter of a 60 FPS frame
#else
    const char* where = "recording seam";
    const double budget_us = 1000.0;
#endif
    std::printf("\nGame screen frame on the %s:\n", where);
    std::printf("  steady frame:        %9.1f us (goal < %.0f us: %s)\n",
                steady_figures.us_per_frame, budget_us,
                verdict(steady_figures.us_per_frame < budget_us));
    std::printf("  frame taking a coin: %9.1f us\n", coin_figures.us_per_frame);
    if (HEAP_COUNTING) {
        std::printf("  heap calls per frame: steady %.2f (goal 0: %s), taking a coin %.2f "
                    "(goal 1, the point list: %s)\n",
                    steady_figures.heap_calls_per_frame,
                    verdict(steady_figures.heap_calls_per_frame == 0),
                    coin_figures.heap_calls_per_frame,
                    verdict(coin_figures.heap_calls_per_frame == 1));
    } else {
        std::printf("  heap calls: not counted under the address sanitizer\n");
    }

    fixture_uninstall();
    reset_game_state();
    stop_platform();
    benchmark::Shutdown();
    return 0;
}
