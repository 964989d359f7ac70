// The main menu: Play Game, Scores, Exit over the map's menu window, with the
// button hint and the credit line.
#include "game/menu.hpp"

#include "game/map.hpp"
#include "game/palette.hpp"
#include "game/run.hpp"
#include "game/save.hpp"
#include "game/state.hpp"
#include "platform/audio.hpp"
#include "platform/gr.hpp"
#include "platform/input.hpp"

namespace {

constexpr uint MENU_PLAY = 0;
constexpr uint MENU_SCORES = 1;
constexpr uint MENU_EXIT = 2;

void choose(uint item) {
    switch (item) {
    case MENU_PLAY:
        screen = SCREEN_GAME;
        begin_run();
        break;
    case MENU_SCORES:
        // Without a save file there is nothing to show: the menu stays.
        if (load_save()) screen = SCREEN_STATS;
        break;
    case MENU_EXIT: running = 0; break;
    default: break;
    }
}

}  // namespace

void update_menu(float) {
    // A run's time counts from the menu frame in which "Play Game" is chosen.
    initial_time = time_of_day();
    // The choice acts on the entry highlighted before this frame's move.
    if (get_input_pressed("select") != 0) {
        audio_sfx_play(SFX_SELECT);
        choose(menu_item);
    }
    i8 move = get_input_pressed("menu_y");
    if (move < 0 && menu_item > MENU_PLAY)
        --menu_item;
    else if (move > 0 && menu_item < MENU_EXIT)
        ++menu_item;
}

void draw_menu() {
    ClearBackground(GetColor(BACKGROUND));
    draw_map(map, MENU_WINDOW_COLUMN, MENU_WINDOW_ROW, WINDOW_COLS, WINDOW_ROWS);
    for (uint i = 0; i < 3; ++i) {
        font_set_style(0.5f, i == menu_item ? WHITE : GREY, ALIGN_CENTER);
        draw_text(float(GAME_SCALE) * LOGICAL_WIDTH / 2,
                  float(GAME_SCALE) * LOGICAL_HEIGHT / 2 + float(i) * float(GAME_SCALE) * 10, "%s",
                  menu_items[i]);
    }
    // The green X lands on the blank in front of "Select".
    font_set_style(0.5f, WHITE, ALIGN_LEFT);
    draw_text(float(GAME_SCALE) * 2, float(GAME_SCALE) * 134, " Select");
    font_set_style(0.5f, GREEN, ALIGN_LEFT);
    draw_text(float(GAME_SCALE) * 2, float(GAME_SCALE) * 134, "X");
    font_set_style(0.5f, WHITE, ALIGN_RIGHT);
    draw_text(float(GAME_SCALE) * 238, float(GAME_SCALE) * 134, "Made by Quarbolt");
}
