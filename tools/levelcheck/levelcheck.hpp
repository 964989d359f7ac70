// The level checker: the map's invariants, and a search that plays each
// level with the game's own update step to prove it can be finished.
#ifndef GLIMMERPATH_LEVELCHECK_HPP
#define GLIMMERPATH_LEVELCHECK_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/map.hpp"
#include "game/state.hpp"

constexpr uint MENU_LEFT = 210;
constexpr uint MENU_TOP = 119;
constexpr uint SPAWN_COL = 2;
constexpr uint SPAWN_ROW = 14;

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

// Replay-script text: "COUNT TOKEN..." lines from per-frame inputs.
std::string script_lines(const std::vector<uint8_t>& inputs);

#endif
