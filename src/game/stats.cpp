// The statistics screen: the saved record, with reset (select) and back.
#include "game/stats.hpp"

#include "game/ghost.hpp"
#include "game/palette.hpp"
#include "game/run.hpp"
#include "game/save.hpp"
#include "game/state.hpp"
#include "platform/audio.hpp"
#include "platform/gr.hpp"
#include "platform/input.hpp"

void update_stats(float) {
    if (get_input_pressed("back") != 0) {
        audio_sfx_play(SFX_SELECT);
        screen = SCREEN_MENU;
    }
    // No confirmation: the record is wiped at once and the screen stays.
    if (get_input_pressed("select") != 0) {
        reset_save();
        wipe_ghost();
    }
}

void draw_stats() {
    ClearBackground(GetColor(BACKGROUND));
    time_parts_t best = time_parts(best_time);
    time_parts_t latest = time_parts(diff);
    font_set_style(0.5f, WHITE, ALIGN_CENTER);
    draw_text(float(GAME_SCALE) * LOGICAL_WIDTH / 2, float(GAME_SCALE) * LOGICAL_HEIGHT / 2 - 40,
              "Statistics\n\nBest time: %d:%d.%d\nLatest time: %d:%d.%d\nLatest deaths: %d\n"
              "Least deaths: %d",
              best.minutes, best.seconds, best.millis, latest.minutes, latest.seconds,
              latest.millis, int(p.deaths), least_deaths);
    // Red X (select: reset) on the first blank, green O (back) on the eighth.
    const float hint_x = float(GAME_SCALE) * 2;
    const float hint_y = float(GAME_SCALE) * 134;
    font_set_style(0.5f, WHITE, ALIGN_LEFT);
    draw_text(hint_x, hint_y, " Reset  Go back");
    font_set_style(0.5f, RED, ALIGN_LEFT);
    draw_text(hint_x, hint_y, "X");
    font_set_style(0.5f, GREEN, ALIGN_LEFT);
    draw_text(hint_x, hint_y, "       O");
}
