// The game's shared globals and their start values.
#include "game/state.hpp"

u8 screen = SCREEN_MENU;
uint t = 0;
u8* map = nullptr;
uint level_no = 0;
u8 finished_game = 0;
u8 paused = 0;
const char* const pause_options[3] = {"Resume", "Restart", "Back to menu"};
int pause_option = 0;
const char* const menu_items[3] = {"Play Game", "Scores", "Exit"};
uint menu_item = 0;
// The start y lies below the level, so the first game frame respawns the
// player with the level-start sound.
player_t p = {16.0f, 216.0f, 0.0f, 0.0f, 0, 0, 0, 0, 0};
vec2lst_t coin_locs = {0, nullptr};
int shake = 0;
int soff_x = 0;
// Until the first game frame, the menu's map picture sits 2 pixels lower.
int soff_y = 2;
timeval initial_time = {0, 0};
timeval now = {0, 0};
int64_t diff = 0;
int64_t best_time = 0;
int least_deaths = -1;

void reset_game_state() {
    screen = SCREEN_MENU;
    t = 0;
    level_no = 0;
    finished_game = 0;
    paused = 0;
    pause_option = 0;
    menu_item = 0;
    p = player_t{16.0f, 216.0f, 0.0f, 0.0f, 0, 0, 0, 0, 0};
    clear_vec2lst(&coin_locs);
    shake = 0;
    soff_x = 0;
    soff_y = 2;
    initial_time = timeval{0, 0};
    now = timeval{0, 0};
    diff = 0;
    best_time = 0;
    least_deaths = -1;
}
