// Small test maps built in memory: background everywhere, a floor per level
// window, and helpers to place walls, coins, traps and exits by window cell.
#ifndef GLIMMERPATH_TESTS_GAME_FIXTURE_HPP
#define GLIMMERPATH_TESTS_GAME_FIXTURE_HPP

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "game/coins.hpp"
#include "game/map.hpp"
#include "game/state.hpp"
#include "testdir.hpp"

constexpr u8 FIX_BACKGROUND = 3;  // drawn, passable, no rule
constexpr u8 FIX_WALL = 1;        // solid scenery
constexpr size_t FIX_FULL_SIZE = size_t(MAP_WIDTH) * MAP_HEIGHT;  // 32,640 bytes
constexpr uint FIX_LEVELS = 8;    // seven levels and the completion room

// Where fixture_levels() puts things, in window cells of every level window.
constexpr uint FIX_FLOOR_ROW = 15;       // rows 15 and 16 are floor
constexpr uint FIX_FIRST_COIN_COL = 4;   // coins on row 14 from this column on
constexpr uint FIX_EXIT_COL = 27;        // exit on row 14
constexpr uint FIX_TRAP_COL = 24;        // hidden trap at a jump's height
constexpr uint FIX_TRAP_ROW = 11;

// The absolute map column of a level window's column.
inline uint fix_column(uint level, uint col) { return level * WINDOW_COLS + col; }

// A map of the given size holding only background.
inline std::vector<u8> fixture_blank(size_t bytes = FIX_FULL_SIZE) {
    return std::vector<u8>(bytes, FIX_BACKGROUND);
}

// Stores id at window cell (col, row) of a level window; ignores cells past
// the end of a short map.
inline void fixture_put(std::vector<u8>& cells, uint level, uint col, uint row, u8 id) {
    size_t i = size_t(fix_column(level, col)) + size_t(MAP_WIDTH) * row;
    if (i < cells.size()) cells[i] = id;
}

inline u8 fixture_at(const std::vector<u8>& cells, uint level, uint col, uint row) {
    size_t i = size_t(fix_column(level, col)) + size_t(MAP_WIDTH) * row;
    return i < cells.size() ? cells[i] : u8(0);
}

// A whole window row of one id.
inline void fixture_row(std::vector<u8>& cells, uint level, uint row, u8 id) {
    for (uint col = 0; col < WINDOW_COLS; ++col) fixture_put(cells, level, col, row, id);
}

// Every window of the top row (levels and completion room) gets a floor on
// rows 15 and 16; nothing else but background.
inline std::vector<u8> fixture_floors(size_t bytes = FIX_FULL_SIZE) {
    std::vector<u8> cells = fixture_blank(bytes);
    for (uint level = 0; level < FIX_LEVELS; ++level) {
        fixture_row(cells, level, FIX_FLOOR_ROW, FIX_WALL);
        fixture_row(cells, level, FIX_FLOOR_ROW + 1, FIX_WALL);
    }
    return cells;
}

// Floors, plus in each level window 0..6 the level's coins on row 14 from
// column 4 on, the exit at column 27 of row 14 and a hidden trap at (24, 11):
// walking right from the start takes every coin and then the exit.
inline std::vector<u8> fixture_levels(size_t bytes = FIX_FULL_SIZE) {
    std::vector<u8> cells = fixture_floors(bytes);
    for (uint level = 0; level < 7; ++level) {
        uint coins = get_level_coins(level);
        for (uint i = 0; i < coins; ++i)
            fixture_put(cells, level, FIX_FIRST_COIN_COL + i, 14, TILE_COIN);
        fixture_put(cells, level, FIX_EXIT_COL, 14, TILE_EXIT);
        fixture_put(cells, level, FIX_TRAP_COL, FIX_TRAP_ROW, TILE_TRAP_HIDDEN_FIRST);
    }
    return cells;
}

// Makes the cells the game's map. The vector must outlive its use; call
// fixture_uninstall() (or reset map and map_size) before it goes.
inline void fixture_install(std::vector<u8>& cells) {
    map = cells.empty() ? nullptr : cells.data();
    map_size = cells.size();
}

inline void fixture_uninstall() {
    map = nullptr;
    map_size = 0;
}

// Stand-in sheets and sounds in ./assets (any bytes load in the recording
// seam), so tile and sprite draws and sounds are recorded. Call before
// tex_load() and audio_init().
inline void fixture_assets() {
    std::filesystem::create_directories("assets");
    for (const char* name : {"tiles.png", "sprites.png", "death.ogg", "next.ogg", "pickup.ogg",
                             "select.ogg"})
        write_file(std::string("assets/") + name, "x");
}

#endif
