// The game's shared globals, each defined once in state.cpp, with the values
// they hold when the program starts.
#ifndef GLIMMERPATH_STATE_HPP
#define GLIMMERPATH_STATE_HPP

#include <sys/time.h>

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
extern u8* map;                // the level map, owned by main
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

// Puts every global of this file back to its start value and frees the
// point list's storage (map is left alone). For tests and the replay runner.
void reset_game_state();

#endif
