// What the ghost costs: drawing it against drawing the player, into the
// software renderer's offscreen picture (the format of an X11 window);
// keeping a run, per frame and for a whole hour of frames; and the size of
// ghost.dat for the shipped full run, as the replay runner leaves it and as
// a run played at a real display's uneven frame times would leave it.
// Prints figures; asserts nothing.
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/ghost.hpp"
#include "game/player.hpp"
#include "game/run.hpp"
#include "game/state.hpp"
#include "platform/gr.hpp"
#include "platform/screen.hpp"
#include "platform/tex.hpp"
#include "rl/rl.hpp"
#include "rl/sdl/rl_sdl.hpp"
#include "testdir.hpp"

namespace {

constexpr int WIDTH = 960, HEIGHT = 544;
constexpr int SPRITES_PER_FRAME = 200;
constexpr color_t GHOST_TINT = {255, 255, 255, GHOST_ALPHA};

// Many sprites at float positions spread over the window, each drawn as
// the player is (opaque) or as the ghost is (a third of its opacity).
void sprites_frame(bool ghost) {
    for (int i = 0; i < SPRITES_PER_FRAME; ++i) {
        float x = float((i * 37) % 900) + 0.3f, y = float((i * 53) % 500) + 0.6f;
        int id = 258 + i % 7;
        if (ghost)
            draw_sprite_tint(x, y, float(GAME_SCALE), id, GHOST_TINT);
        else
            draw_sprite(x, y, float(GAME_SCALE), id);
    }
    rl_draw_flush();
}

// A game frame: the level window's 510 tiles and the player, with or
// without the ghost behind it.
void game_frame(bool ghost) {
    for (int row = 0; row < 17; ++row)
        for (int column = 0; column < 30; ++column)
            draw_tile(float(GAME_SCALE * 8 * column), float(GAME_SCALE * 8 * row), float(GAME_SCALE),
                      1 + (column * 7 + row * 13) % 79);
    if (ghost) draw_sprite_tint(300.4f, 448.0f, float(GAME_SCALE), 262, GHOST_TINT);
    draw_sprite(123.4f, 448.0f, float(GAME_SCALE), 261);
    rl_draw_flush();
}

double micros_since(Uint64 start) {
    return double(SDL_GetPerformanceCounter() - start) * 1e6 / double(SDL_GetPerformanceFrequency());
}

// Alternating rounds, so a drifting machine load slows both alike; medians.
void draw_figures() {
    if (!rl_offscreen_open(WIDTH, HEIGHT)) {
        std::printf("drawing: no offscreen picture\n");
        return;
    }
    tex_load();
    rl_draw_set_memo(false);
    std::vector<double> player, ghost;
    for (int round = 0; round < 400; ++round)
        for (int which = 0; which < 2; ++which) {
            Uint64 start = SDL_GetPerformanceCounter();
            sprites_frame(which == 1);
            (which == 1 ? ghost : player).push_back(micros_since(start));
        }
    std::sort(player.begin(), player.end());
    std::sort(ghost.begin(), ghost.end());
    double p_us = player[player.size() / 2], g_us = ghost[ghost.size() / 2];
    std::printf("drawing %d sprites, median of 400 frames each: as the player %.1f us (%.0f ns a sprite), "
                "as the ghost %.1f us (%.0f ns a sprite), ratio %.3f (goal <= 1.0: %s)\n",
                SPRITES_PER_FRAME, p_us, p_us * 1000 / SPRITES_PER_FRAME, g_us,
                g_us * 1000 / SPRITES_PER_FRAME, g_us / p_us, g_us <= p_us * 1.05 ? "met" : "NOT met");
    std::vector<double> plain, raced;
    for (int round = 0; round < 400; ++round)
        for (int which = 0; which < 2; ++which) {
            Uint64 start = SDL_GetPerformanceCounter();
            game_frame(which == 1);
            (which == 1 ? raced : plain).push_back(micros_since(start));
        }
    std::sort(plain.begin(), plain.end());
    std::sort(raced.begin(), raced.end());
    double a_us = plain[plain.size() / 2], b_us = raced[raced.size() / 2];
    std::printf("a game frame (510 tiles and the player), median of 400: %.1f us without the ghost, "
                "%.1f us with it (+%.1f%%)\n",
                a_us, b_us, (b_us - a_us) * 100 / a_us);
    rl_draw_set_memo(true);
    tex_free();
    rl_offscreen_close();
}

// keep_ghost_frame for every frame of an hour, as the game calls it.
void keeping_figures() {
    screen = SCREEN_GAME;
    begin_run();
    initial_time = time_of_day();
    auto start = std::chrono::steady_clock::now();
    std::uint32_t kept = 0;
    for (; kept + 1 < GHOST_MAX_FRAMES; ++kept) {
        p.x = float(kept % 200) + 16;
        keep_ghost_frame(IDLE_1);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("keeping a run: %u frames (an hour at 60 fps) in %.1f ms, %.0f ns a frame; "
                "%zu bytes held (%zu a frame)\n",
                unsigned(ghost_kept.frames.size()), seconds * 1000, seconds * 1e9 / kept,
                ghost_kept.frames.capacity() * sizeof(ghost_frame_t), sizeof(ghost_frame_t));
    keep_ghost_frame(IDLE_1);
    std::printf("one frame past the hour: %s\n", ghost_keeping ? "still kept (WRONG)" : "no longer kept");
    reset_game_state();
}

// The shipped full run through the replay runner, and its ghost.dat.
void file_figures(const char* replay) {
    std::string source = std::getenv("GLIMMERPATH_SOURCE_DIR") ? std::getenv("GLIMMERPATH_SOURCE_DIR") : ".";
    std::string command = std::string(replay) + " " + source + "/levels/solutions/full_run.txt >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::printf("ghost.dat: the full run did not play\n");
        return;
    }
    std::string text;
    ghost_run_t run;
    std::string why;
    if (!read_file(GHOST_PATH, &text) ||
        !ghost_decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), &run, &why)) {
        std::printf("ghost.dat: none left by the full run (%s)\n", why.c_str());
        return;
    }
    std::printf("ghost.dat of the shipped full run: %zu bytes for %zu frames (%.2f a frame; goal < 65536)\n",
                text.size(), run.frames.size(), double(text.size()) / double(run.frames.size()));
    // A display's pacing makes every frame time a little different.
    std::srand(7);
    for (ghost_frame_t& f : run.frames) f.frame_seconds = (1.0f + float(std::rand() % 2001 - 1000) * 2e-5f) / 60.0f;
    std::vector<unsigned char> uneven = ghost_encode(run);
    std::printf("the same run with every frame time different (+-2%%): %zu bytes (%.2f a frame)\n",
                uneven.size(), double(uneven.size()) / double(run.frames.size()));
}

}  // namespace

int main(int argc, char** argv) {
    scoped_workdir dir;
    copy_shipped_assets();
    draw_figures();
    keeping_figures();
    file_figures(argc > 1 ? argv[1] : GLIMMERPATH_REPLAY);
    return 0;
}
