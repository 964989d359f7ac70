// Seeded random play for the soak: a replay script that runs, jumps, pauses,
// restarts, goes back to the menu, looks at the statistics and resets them,
// with the gamepad as often as the keyboard, and never chooses "Exit". The
// generator follows the screens as it goes, so it also says which screen
// each frame must show.
#ifndef GLIMMERPATH_TESTS_RANDOM_PLAY_HPP
#define GLIMMERPATH_TESTS_RANDOM_PLAY_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script_text.hpp"

constexpr std::uint8_t UNPREDICTED = 255;

struct play_counts_t {
    std::uint64_t menu_frames = 0;
    std::uint64_t game_frames = 0;   // unpaused
    std::uint64_t pause_frames = 0;
    std::uint64_t stats_frames = 0;
    std::uint64_t solution_frames = 0;
    int pauses = 0;
    int restarts = 0;
    int back_to_menu = 0;
    int stats_visits = 0;
    int scores_refused = 0;  // "Scores" chosen while there was no save file
    int resets = 0;
    int solutions = 0;       // whole solved runs played in between, each saved
};

struct random_play_t {
    std::string script;
    std::uint64_t frames = 0;
    // Per frame, when asked for: the screen and the pause flag the trace must
    // show after that frame (UNPREDICTED inside a solved run).
    std::vector<std::uint8_t> screen;
    std::vector<std::uint8_t> paused;
    play_counts_t counts;
};

struct random_play_options_t {
    std::uint64_t frames = 10000;
    std::uint32_t seed = 1;
    bool save_file_at_start = true;   // whether "Scores" opens at first
    bool predict = false;             // fill screen and paused
    // A script that plays the whole game from the menu with "Play Game"
    // highlighted and ends back on the menu after saving, and how often to
    // play it (in frames of random play between two runs; 0: never).
    std::string_view solution;
    std::uint64_t solution_every = 0;
};

random_play_t make_random_play(const random_play_options_t& options);


#endif
