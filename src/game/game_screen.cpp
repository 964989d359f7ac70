// The game screen: pausing, a frame of play (movement, then the rule of the
// cell under the player, tile_rules.cpp), level changes, the finish, the screen
// shake and the completion message with the run's time.
#include "game/game_screen.hpp"

#include "game/coins.hpp"
#include "game/ghost.hpp"
#include "game/map.hpp"
#include "game/palette.hpp"
#include "game/pause.hpp"
#include "game/player.hpp"
#include "game/run.hpp"
#include "game/save.hpp"
#include "game/state.hpp"
#include "game/tile_rules.hpp"
#include "platform/gr.hpp"
#include "platform/input.hpp"

namespace {

// The record stays for the statistics screen; the next "Play Game" clears it.
void leave_finished_game() {
    // The run's ghost waits for the record's save, which writes both.
    save_ghost_run();
    save_run();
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
    apply_tile_under_player();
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
