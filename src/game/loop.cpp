// The program's run from start-up to shut-down and the frame loop.
#include "game/loop.hpp"

#include <cstdlib>

#include "game/game_screen.hpp"
#include "game/ghost.hpp"
#include "game/map.hpp"
#include "game/menu.hpp"
#include "game/save.hpp"
#include "game/state.hpp"
#include "game/stats.hpp"

namespace {

// A frame longer than this many 60ths of a second plays as this long: after a
// stall the game runs slow for a moment instead of jumping across the level.
constexpr float MAX_DT = 3.0f;

void update_screen(u8 which, float dt) {
    switch (which) {
    case SCREEN_MENU: update_menu(dt); break;
    case SCREEN_GAME: update_game(dt); break;
    case SCREEN_STATS: update_stats(dt); break;
    default: break;
    }
}

void draw_screen(u8 which) {
    switch (which) {
    case SCREEN_MENU: draw_menu(); break;
    case SCREEN_GAME: draw_game(); break;
    case SCREEN_STATS: draw_stats(); break;
    default: break;
    }
}

}  // namespace

int render_loop() {
    initial_time = time_of_day();
    load_save();
    load_ghost();
    while (running) {
        float dt = GetFrameTime() * 60;
        if (dt > MAX_DT) dt = MAX_DT;
        // A close request still lets this frame finish.
        if (WindowShouldClose()) running = 0;
        save_next_frame();
        update_screen(screen, dt);
        BeginDrawing();
        // Read again: a screen the update switched to is drawn this frame.
        draw_screen(screen);
        EndDrawing();
        ++t;
    }
    save_finish();
    return 0;
}

int run_game() {
    init();
    map = load_map();
    render_loop();
    std::free(map);
    map = nullptr;
    map_size = 0;
    quit();
    return 0;
}
