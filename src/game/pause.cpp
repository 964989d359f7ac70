// The pause overlay: Resume, Restart, Back to menu, and the clock that keeps
// running while the game stands still.
#include "game/pause.hpp"

#include "game/palette.hpp"
#include "game/run.hpp"
#include "game/state.hpp"
#include "platform/audio.hpp"
#include "platform/gr.hpp"
#include "platform/input.hpp"

namespace {

constexpr int PAUSE_RESUME = 0;
constexpr int PAUSE_RESTART = 1;
constexpr int PAUSE_BACK_TO_MENU = 2;

// Restart and Back to menu both drop the run: no deaths, no time, level 0,
// and the clock starts afresh. Revealed traps stay revealed.
void drop_run() {
    begin_run();
    leave_run();
    initial_time = time_of_day();
}

}  // namespace

void update_pause() {
    i8 move = get_input_pressed("menu_y");
    if (move < 0 && pause_option > PAUSE_RESUME) --pause_option;
    if (move > 0 && pause_option < PAUSE_BACK_TO_MENU) ++pause_option;
    if (get_input_pressed("select") == 0) return;
    audio_sfx_play(SFX_SELECT);
    switch (pause_option) {
    case PAUSE_RESUME: paused = !paused; break;
    case PAUSE_RESTART:
        screen = SCREEN_GAME;
        drop_run();
        break;
    case PAUSE_BACK_TO_MENU:
        screen = SCREEN_MENU;
        drop_run();
        break;
    default: break;
    }
}

void draw_pause() {
    DrawRectangle(0, 0, GetScreenWidth(), GetScreenHeight(), DIMMING);
    const double scale = GAME_SCALE;
    const float centre_x = float(scale * LOGICAL_WIDTH / 2);
    font_set_style(0.5f, WHITE, ALIGN_CENTER);
    draw_text(centre_x, float(scale * LOGICAL_HEIGHT / 6), "GAME PAUSED");
    for (int i = 0; i < 3; ++i) {
        font_set_style(0.5f, i == pause_option ? WHITE : GREY, ALIGN_CENTER);
        draw_text(centre_x, float(scale * LOGICAL_HEIGHT / 2.25 + scale * i * 10), "%s", pause_options[i]);
    }
    // The green X lands on the blank in front of "Select".
    font_set_style(0.5f, WHITE, ALIGN_LEFT);
    draw_text(float(scale * 2), float(scale * 134), " Select");
    font_set_style(0.5f, GREEN, ALIGN_LEFT);
    draw_text(float(scale * 2), float(scale * 134), "X");
    // Paused time counts: the run time follows the clock while the overlay shows.
    diff = run_time_ms(initial_time, time_of_day());
    time_parts_t parts = time_parts(diff);
    font_set_style(0.5f, WHITE, ALIGN_CENTER);
    draw_text(centre_x, float(scale * LOGICAL_HEIGHT - scale * LOGICAL_HEIGHT / 6), "%d:%d.%d", parts.minutes,
              parts.seconds, parts.millis);
}
