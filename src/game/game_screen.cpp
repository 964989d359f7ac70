// The game screen: the rules of the cell under the player, level changes, the
// finish, the screen shake and the completion message with the run's time.
#include "game/game_screen.hpp"

#include <cmath>

#include "game/coins.hpp"
#include "game/ghost.hpp"
#include "game/map.hpp"
#include "game/palette.hpp"
#include "game/pause.hpp"
#include "game/player.hpp"
#include "game/run.hpp"
#include "game/save.hpp"
#include "game/state.hpp"
#include "platform/audio.hpp"
#include "platform/gr.hpp"
#include "platform/input.hpp"

namespace {

// The tile whose top-left corner lies nearest the player's, and its cell. A
// player flung past the 64-bit range stands on nothing.
u8 tile_under_player(uint* x, int* y) {
    uint column = 0;
    uint row = 0;
    if (!cell_low32(std::round(double(p.x / 8.0f)), &column) ||
        !cell_low32(std::round(double(p.y / 8.0f)), &row))
        return TILE_NONE;
    *x = level_no * WINDOW_COLS + column;
    *y = int(row);
    return get_map(map, *x, *y);
}

void apply_tile_rule(u8 id, uint x, int y) {
    if (id == TILE_EXIT) {
        if (int64_t(p.coins) == int64_t(get_level_coins(level_no))) next_level();
    } else if (tile_is_coin(id)) {
        collect_coin(x, uint(y));
        // The pickup sounds at half the level of the other effects.
        sfx_level = 0.5;
        audio_sfx_play(SFX_PICKUP);
        sfx_level = 1.0;
    } else {
        bool hidden = tile_is_hidden_trap(id);
        bool trap = tile_is_trap(id);
        // A hidden trap is revealed for good before it kills.
        if (hidden) set_map(map, x, uint(y), tile_trap_shown(id));
        if (hidden || trap) {
            p.vy = 0;
            p.vx = 0;
            die(1, 0);
        }
    }
}

// The record stays for the statistics screen; the next "Play Game" clears it.
void leave_finished_game() {
    save_run();
    save_ghost_run();
    screen = SCREEN_MENU;
    leave_run();
}

void run_shake() {
    if (shake != 0) {
        soff_x = int(random_range(-4, 4));
        soff_y = int(random_range(-4, 4));
        --shake;
        // Dark bars fill the strips the shifted map leaves bare at the top and left.
        draw_rectangle(0, 0, 480, 16, SHAKE_BAR);
        draw_rectangle(0, 16, 16, 272, SHAKE_BAR);
    } else {
        soff_y = 0;
        soff_x = 0;
    }
}

void draw_completion() {
    if (now.tv_sec == 0) now = time_of_day();
    diff = run_time_ms(initial_time, now);
    time_parts_t parts = time_parts(diff);
    font_set_style(0.5f, WHITE, ALIGN_CENTER);
    draw_text(float(GAME_SCALE) * LOGICAL_WIDTH / 2, float(GAME_SCALE) * 126 / 2,
              "     GAME COMPLETE!\n\n  Your time is: %d:%d.%d\n        Deaths: %d\n"
              "Press ESC to save and exit",
              parts.minutes, parts.seconds, parts.millis, int(p.deaths));
}

}  // namespace

void check_finish() {
    if (finished_game == 0 && level_no == COMPLETION_ROOM) finished_game = 1;
}

void next_level() {
    reset_coins(map, &coin_locs);
    ++level_no;
    p.coins = 0;
    // Entering a level respawns the player as a counted death.
    die(1, 0);
}

void update_game(float dt) {
    toggle_ghost_on_key();
    if (get_input_pressed("back") != 0 && level_no != COMPLETION_ROOM) {
        paused = !paused;
        if (paused) pause_option = 0;
    }
    if (paused) {
        update_pause();
        return;
    }
    update_player(dt, map);
    check_finish();
    uint x = 0;
    int y = 0;
    u8 id = tile_under_player(&x, &y);
    apply_tile_rule(id, x, y);
    // Escape itself, not the "back" action: P and the gamepad do not leave.
    if (finished_game && IsKeyPressed(KEY_ESCAPE)) leave_finished_game();
}

void draw_game() {
    run_shake();
    draw_map(map, level_no * WINDOW_COLS, 0, WINDOW_COLS, WINDOW_ROWS);
    // Also here, so the frame that takes the last exit already shows the finish.
    check_finish();
    draw_ghost();
    int sprite = player_sprite_choice();
    render_player();
    if (finished_game) draw_completion();
    if (paused) draw_pause();
    keep_ghost_frame(sprite);
}
