// The level checker: the map's invariants, and a search that plays each
// level with the game's own update step to prove it can be finished.
#ifndef GLIMMERPATH_LEVELCHECK_HPP
#define GLIMMERPATH_LEVELCHECK_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/map.hpp"
#include "game/player.hpp"
#include "game/state.hpp"

// The menu's backdrop, numbered after the completion room among the windows
// the invariants check.
constexpr uint MENU_WINDOW = COMPLETION_ROOM + 1;
// The cell the player starts each level in, in window cells.
constexpr uint SPAWN_COL = uint(SPAWN_X) / 8;
constexpr uint SPAWN_ROW = uint(SPAWN_Y) / 8;

// One frame's held inputs: a set of these bits.
enum : uint8_t {
    INPUT_LEFT = 1,
    INPUT_RIGHT = 2,
    INPUT_JUMP = 4,
};

// What the invariants found: one readable line per fault.
std::vector<std::string> map_problems(const std::vector<uint8_t>& map_bytes);

// Counts in one level window.
struct window_counts_t {
    int coins;
    int exits;
    int traps;         // visible spikes
    int hidden_traps;  // spikes that show only once touched
};
window_counts_t count_window(const std::vector<uint8_t>& map_bytes, uint window);

// The game state a level's search starts from and hands on.
struct play_state_t {
    player_t p;
    uint level;
    std::vector<uint8_t> taken;  // indices of the level's coins, in the order taken
};

// The state of the first game frame after "Play Game": the player's initial
// record, below the window, so that the first step respawns.
play_state_t game_start_state();

struct level_result_t {
    bool solved = false;
    std::vector<uint8_t> inputs;         // one entry per frame
    play_state_t end{};                  // the state after the exit step
    std::vector<int> unreachable_coins;  // coin indices no path without a death touches
    bool exit_reached = false;           // some path without a death touches the exit
    std::vector<std::pair<int, int>> coin_cells;  // window column, row per coin index
    long states = 0;                     // search nodes expanded
    bool gave_up = false;                // the search used up its budget
};

struct search_limits_t {
    long max_states_per_segment = 2000000;
    int extra_frames = 20;       // keep looking this long after the first new coin,
    int max_extra_frames = 1300; // and up to this long when that is not enough
    int candidates_per_coin = 4;
    int max_segments = 200;      // coin-to-coin searches per level
    int hold_frames = 1;         // inputs change only every this many frames
    bool single_press = false;   // never hold jump for two holds running
};

// Searches the level of `start.level` for inputs that take exactly its coins,
// never die, and leave through its exit. The map must be loaded into the
// game (use_map) and is left as it was found.
level_result_t solve_level(const play_state_t& start, const search_limits_t& limits);

// Hands the map to the game's globals; the bytes must outlive every search.
void use_map(std::vector<uint8_t>* map_bytes);

// Runs the inputs from `start` through the game step and tells how it went.
struct replay_result_t {
    bool exited = false;      // the level's exit was taken at the last frame
    bool died = false;        // a counted death other than the level change
    int frames = 0;
    play_state_t end{};
    std::vector<std::pair<float, float>> positions;  // the player's x, y after each frame
};
replay_result_t replay_level(const play_state_t& start, const std::vector<uint8_t>& inputs);

// Steps `frames` idle frames from `start` (the completion room) and tells
// whether the player ends standing at the start cell, neither dead nor fallen.
bool rests_at_start(const play_state_t& start, int frames);

// What one game step did.
enum step_outcome_t : uint8_t {
    STEP_MOVED,   // nothing but the player changed
    STEP_COIN,    // one more coin taken
    STEP_DIED,    // a counted death: a trap
    STEP_LOST,    // fell out of the window and lost the coins taken
    STEP_EXITED,  // the level's exit was taken
};

// A level played frame by frame from outside the search: play_begin puts
// the game into `start`, play_frame runs one step with the given inputs
// (the player record is the game's `p`), play_end puts the window back as
// it was loaded. Deaths and falls respawn as in the game.
void play_begin(const play_state_t& start);
step_outcome_t play_frame(uint8_t inputs);
void play_end();

// The jump presses of a route: runs of frames that hold jump.
struct press_t {
    int first;   // frame index
    int length;  // frames held
};
std::vector<press_t> jump_presses(const std::vector<uint8_t>& inputs);
// The inputs with one press moved `by` frames (later when positive), its
// length kept and every other input unchanged.
std::vector<uint8_t> shift_press(const std::vector<uint8_t>& inputs, const press_t& press, int by);

// A route counts as finished when it takes the exit without a death or a
// fall, within its inputs and this many frames more of its last direction.
constexpr int ROUTE_TAIL_FRAMES = 30;
bool route_finishes(const play_state_t& start, const std::vector<uint8_t>& inputs,
                    play_state_t* end, int* frames);
// The largest n (up to reach) such that every shift of the press from -n to
// n finishes the level; -1 when the unshifted route does not.
int press_window(const play_state_t& start, const std::vector<uint8_t>& inputs,
                 const press_t& press, int reach);
std::vector<int> route_windows(const play_state_t& start, const std::vector<uint8_t>& inputs,
                               int reach);

struct forgiving_route_t {
    bool found = false;
    std::vector<uint8_t> inputs;
    std::vector<int> windows;  // per press
    int window = -1;           // the smallest of them (reach when there is no press)
    int hold = 0;              // the coarse search's hold time it came from
    play_state_t end{};
};
// The most forgiving route the checker finds from `start`: coarse searches
// at a few hold times, each press then moved to the middle of its window;
// the one whose smallest window is largest.
forgiving_route_t find_forgiving_route(const play_state_t& start, const search_limits_t& base,
                                       int reach);

// A player entering a level and holding Right, Left or nothing for this long
// must neither die nor fall out.
constexpr int ARRIVAL_FRAMES = 60;
// One line per held input that kills or drops the player out from `start`.
std::vector<std::string> arrival_faults(const play_state_t& start);

// The shimmer: the decoration that floats in the cell a hidden spike points
// into, and nowhere else.
constexpr uint8_t TILE_TELL = 14;
constexpr uint8_t TILE_BACKDROP = 3;
struct hidden_spike_t {
    int col, row;            // in the level window
    bool tell;               // its shimmer is in place
    int tell_col, tell_row;  // where the shimmer belongs
    bool on_route;           // the way found with every hidden spike cleared touches it
};
// The hidden spikes of start.level. Solves the level once more with them
// cleared (on a copy of the map); the map is in use again afterwards.
std::vector<hidden_spike_t> hidden_spikes(std::vector<uint8_t>* map_bytes,
                                          const play_state_t& start,
                                          const search_limits_t& limits);

// The seven levels as places of their own (places.cpp).
constexpr uint8_t TILE_DEEP_BACKDROP = 5;
constexpr uint8_t TILE_EXIT_ARCH = 56;
// The sign near each start: a plaque's left end (with a coin engraved), the
// digits 0..9, its right end. Scenery like any other.
constexpr uint8_t TILE_SIGN_DIGIT_FIRST = 96;
constexpr uint8_t TILE_SIGN_LEFT = 106;
constexpr uint8_t TILE_SIGN_RIGHT = 107;
// The sign's last digit stands at most this many columns right of the start
// cell and at most this many rows above it (a glance away on arrival).
constexpr uint SIGN_REACH_COLS = 8;
constexpr uint SIGN_REACH_ROWS = 6;
constexpr int MIN_EXIT_CELLS = 5;
constexpr int MIN_DECORATIONS = 3;  // kinds of decoration in every level
// What two levels have in common: `both` of the `either` things found in one
// or the other.
struct share_t {
    uint a, b;
    int both, either;
};
struct places_t {
    std::vector<share_t> solid;  // inner cells (columns 1..28, rows 1..15), per pair
    std::vector<share_t> decor;  // decoration ids, per pair
    std::vector<int> decoration_count;  // per level
    int exit_cells = 0;                 // different window cells holding an exit
    std::vector<int> sign;  // per level: the number its sign shows, -1 for none
};
places_t measure_places(const std::vector<uint8_t>& map_bytes);
// One line per fault: a pair sharing more than half, too few exit cells or
// decorations, a sign missing or showing another number than the level's.
std::vector<std::string> place_problems(const places_t& places);
// The figures, for the checker's report.
std::vector<std::string> place_summary(const places_t& places);

// The lesson before the game's first hidden spike: a hidden spike under its
// shimmer with a shown spike beside it, which the level's forgiving route
// comes to within a few seconds of the arrival and before it takes a coin,
// so that finding it costs little.
constexpr int LESSON_FRAMES = 240;
struct lesson_t {
    bool found = false;   // such a pair is in the level
    int col = 0, row = 0; // its hidden spike
    int frames = -1;      // when the route first comes within a cell of it; -1 never
    int coins = 0;        // the coins held then
};
lesson_t find_lesson(const std::vector<uint8_t>& map_bytes, const play_state_t& start,
                     const std::vector<uint8_t>& route);

// The simulated new player's timing, in frames.
struct bot_params_t {
    int reaction_min = 12, reaction_max = 18;  // drawn anew for each attempt
    int press_min = 4, press_max = 8;          // how long a jump press is held
    double press_error = 3.0;                  // spread of a press's timing
    long max_frames = 60L * 60 * 3;            // gives up on a level after this
};
struct bot_level_t {
    bool finished = false;
    int attempts = 0;  // 1 + deaths + falls + restarts
    int restarts = 0;  // started again from the pause menu, lost
    int deaths = 0;
    int falls = 0;
    long frames = 0;
    play_state_t end{};
};
// The player as the bot sees it, and a route frame it takes itself to be at.
struct bot_seen_t {
    float x, y;  // logical pixels
    int coins;   // coins held
};
struct route_match_t {
    int frame;
    bool off_route;  // going back the way the route came to find it again
};
// The route frame (of `along`, the route's player after each frame) that
// best matches `seen`. On the route: among the frames holding as many
// coins, the nearest in place, the frame nearer `expected` breaking near
// ties. Far from all of those, or already off the route: the nearest frame
// holding no more coins, off the route until that frame holds as many.
route_match_t bot_route_point(const std::vector<bot_seen_t>& along, const bot_seen_t& seen,
                              int expected, bool off_route);
bot_level_t bot_play_level(const play_state_t& start, const std::vector<uint8_t>& route,
                           uint64_t seed, const bot_params_t& params);

// Plays the whole game `tries` times with the bot on the forgiving routes
// and prints, per level, its attempts, deaths and time.
void print_bot_table(const std::vector<std::vector<uint8_t>>& routes, int tries);

// Per-frame inputs from replay-script text of LEFT, RIGHT and SPACE lines;
// false on any other token.
bool parse_script(const std::string& text, std::vector<uint8_t>* inputs);

// Replay-script text: "COUNT TOKEN..." lines from per-frame inputs.
std::string script_lines(const std::vector<uint8_t>& inputs);

#endif
