// The game's shared globals, each defined once in state.cpp, with the values
// they hold when the program starts.
#ifndef GLIMMERPATH_STATE_HPP
#define GLIMMERPATH_STATE_HPP

#include <sys/time.h>

#include <vector>

#include "platform/utils.hpp"

enum : u8 {
    SCREEN_MENU = 0,
    SCREEN_GAME = 1,
    SCREEN_STATS = 2,
};

enum player_orientation : u8 {
    ORIENTATION_NONE = 0,
    ORIENTATION_LEFT = 1,
    ORIENTATION_RIGHT = 2,
};

struct player_t {
    float x;          // top-left of the 8 x 8 box, logical pixels in the level window
    float y;
    float vx;         // logical pixels per 60th of a second
    float vy;         // positive downward
    int coins;        // coins taken since the last respawn
    uint deaths;      // deaths of the current or latest run
    u8 grounded;      // the last step found ground or hit a ceiling
    u8 cframe;        // animation toggle
    u8 orientation;   // player_orientation
};

extern u8 screen;
extern uint t;                 // frames completed; wraps
extern u8* map;                // the level map, owned by run_game while the loop runs
extern uint level_no;          // 0..6, 7 in the completion room
extern u8 finished_game;
extern u8 paused;
extern const char* const pause_options[3];
extern int pause_option;
extern const char* const menu_items[3];
extern uint menu_item;
extern player_t p;
extern vec2lst_t coin_locs;    // cells of the coins taken since the last respawn
extern int shake;              // drawn frames of shake still to come
extern int soff_x;             // shake offset, window pixels
extern int soff_y;
extern timeval initial_time;   // start of the current run
extern timeval now;            // when the run was seen finished; tv_sec 0: not yet
extern int64_t diff;           // latest run time, ms
extern int64_t best_time;      // ms; 0 means none
extern int least_deaths;       // -1 means none

// Every global above that a run changes, by value (map and coin_locs are
// held by game_snapshot_t).
struct game_values_t {
    u8 screen;
    uint t;
    uint level_no;
    u8 finished_game;
    u8 paused;
    int pause_option;
    uint menu_item;
    player_t p;
    int shake;
    int soff_x;
    int soff_y;
    timeval initial_time;
    timeval now;
    int64_t diff;
    int64_t best_time;
    int least_deaths;
};

// The values the program starts with.
extern const game_values_t GAME_START;

// The whole game at one moment: the globals, the taken coins and the map's
// cells (taken coins and revealed traps live in the map).
struct game_snapshot_t {
    game_values_t values;
    std::vector<vec2_t> coin_locs;
    std::vector<u8> map_cells;
};

game_snapshot_t snapshot_game_state();
// Puts the game back as it was at the snapshot. The map's cells go back into
// the current buffer when it has the snapshot's size; map itself stays.
void restore_game_state(const game_snapshot_t& s);

// Puts every global of this file back to its start value and frees the
// point list's storage (map is left alone), as for a fresh program.
void reset_game_state();

#endif
