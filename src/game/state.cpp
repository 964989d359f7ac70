// The game's shared globals, their start values, and snapshots of them.
#include "game/state.hpp"

#include <cstring>

#include "game/ghost.hpp"
#include "game/map.hpp"
#include "game/save.hpp"

// Holds the plain game globals, their start values and the copying of them in and out. One
// constant feeds both the definitions below and a reset, so a reset game and a fresh program
// agree. A snapshot pairs those values with its own copies of the taken coins and the map's cells,
// and a restore writes all three back. A plain global added here also belongs in the struct, the
// constant and both copy helpers, or snapshots and resets will miss it.
constexpr game_values_t GAME_START = {
    .screen = SCREEN_MENU,
    .t = 0,
    .level_no = 0,
    .finished_game = 0,
    .paused = 0,
    .pause_option = 0,
    .menu_item = 0,
    // The start y lies below the level, so the first game frame respawns the
    // player with the level-start sound.
    .p = {16.0f, 216.0f, 0.0f, 0.0f, 0, 0, 0, 0, 0},
    .shake = 0,
    .soff_x = 0,
    // Until the first game frame, the menu's map picture sits 2 pixels lower.
    .soff_y = 2,
    .initial_time = {0, 0},
    .now = {0, 0},
    .diff = 0,
    .best_time = 0,
    .least_deaths = -1,
};

u8 screen = GAME_START.screen;
uint t = GAME_START.t;
u8* map = nullptr;
uint level_no = GAME_START.level_no;
u8 finished_game = GAME_START.finished_game;
u8 paused = GAME_START.paused;
const char* const pause_options[3] = {"Resume", "Restart", "Back to menu"};
int pause_option = GAME_START.pause_option;
const char* const menu_items[3] = {"Play Game", "Scores", "Exit"};
uint menu_item = GAME_START.menu_item;
player_t p = GAME_START.p;
vec2lst_t coin_locs = {0, nullptr};
int shake = GAME_START.shake;
int soff_x = GAME_START.soff_x;
int soff_y = GAME_START.soff_y;
timeval initial_time = GAME_START.initial_time;
timeval now = GAME_START.now;
int64_t diff = GAME_START.diff;
int64_t best_time = GAME_START.best_time;
int least_deaths = GAME_START.least_deaths;

namespace {

// The list is positional and must follow the field order of game_values_t; swapping neighbours of
// one type, such as soff_x and soff_y, would still compile.
game_values_t read_values() {
    return game_values_t{screen, t,      level_no, finished_game, paused,       pause_option,
                         menu_item, p,   shake,    soff_x,        soff_y,       initial_time,
                         now,    diff,   best_time, least_deaths};
}

void write_values(const game_values_t& v) {
    screen = v.screen;
    t = v.t;
    level_no = v.level_no;
    finished_game = v.finished_game;
    paused = v.paused;
    pause_option = v.pause_option;
    menu_item = v.menu_item;
    p = v.p;
    shake = v.shake;
    soff_x = v.soff_x;
    soff_y = v.soff_y;
    initial_time = v.initial_time;
    now = v.now;
    diff = v.diff;
    best_time = v.best_time;
    least_deaths = v.least_deaths;
}

}  // namespace

game_snapshot_t snapshot_game_state() {
    game_snapshot_t s{read_values(), {}, {}};
    if (coin_locs.data) s.coin_locs.assign(coin_locs.data, coin_locs.data + coin_locs.cnt);
    // Without a map the cell list stays empty, and a restore then leaves the map alone.
    if (map) s.map_cells.assign(map, map + map_size);
    return s;
}

void restore_game_state(const game_snapshot_t& s) {
    write_values(s.values);
    // push_vec2 appends, so the current points have to go first.
    clear_vec2lst(&coin_locs);
    for (const vec2_t& v : s.coin_locs) push_vec2(&coin_locs, v);
    // The size is compared with the present map_size, so cells from a map of another size are not
    // copied over this one.
    if (map && s.map_cells.size() == map_size && map_size > 0)
        std::memcpy(map, s.map_cells.data(), map_size);
}

void reset_game_state() {
    write_values(GAME_START);
    clear_vec2lst(&coin_locs);
    save_forget();
    reset_ghost();
}
