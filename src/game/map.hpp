// The level map: one grid of tile ids, 240 columns wide, holding every level,
// the completion room and the menu backdrop.
#ifndef GLIMMERPATH_MAP_HPP
#define GLIMMERPATH_MAP_HPP

#include <cstddef>

#include "platform/utils.hpp"

enum : u8 {
    TILE_NONE = 0,
    TILE_SOLID_MAX = 2,
    TILE_COIN_TAKEN = 4,
    TILE_EXIT = 57,
    TILE_COIN = 59,
    TILE_COIN_ALT = 60,
    TILE_TRAP_HIDDEN_FIRST = 65,
    TILE_TRAP_HIDDEN_LAST = 68,
    TILE_TRAP_FIRST = 71,
    TILE_TRAP_LAST = 74,
};

// What a tile id does to the player: solid scenery stops it, a coin is
// taken, a spike kills (a hidden one is first shown for good).
constexpr bool tile_is_solid(u8 id) { return id <= TILE_SOLID_MAX; }
constexpr bool tile_is_coin(u8 id) { return id == TILE_COIN || id == TILE_COIN_ALT; }
constexpr bool tile_is_trap(u8 id) { return id >= TILE_TRAP_FIRST && id <= TILE_TRAP_LAST; }
constexpr bool tile_is_hidden_trap(u8 id) {
    return id >= TILE_TRAP_HIDDEN_FIRST && id <= TILE_TRAP_HIDDEN_LAST;
}
// The spike a hidden one shows once touched.
constexpr u8 tile_trap_shown(u8 hidden) {
    return u8(hidden + (TILE_TRAP_FIRST - TILE_TRAP_HIDDEN_FIRST));
}

constexpr uint MAP_WIDTH = 240;
constexpr uint MAP_HEIGHT = 136;
// One window of the map, what the screen shows at a time.
constexpr uint WINDOW_COLS = 30;
constexpr uint WINDOW_ROWS = 17;

// The windows: the levels side by side along the map's top, the completion
// room after the last, and the menu's backdrop in the bottom-right corner,
// at column 210, row 119.
constexpr uint LEVEL_COUNT = 7;
constexpr uint COMPLETION_ROOM = LEVEL_COUNT;
constexpr uint MENU_WINDOW_COLUMN = MAP_WIDTH - WINDOW_COLS;
constexpr uint MENU_WINDOW_ROW = MAP_HEIGHT - WINDOW_ROWS;

// Bytes in the loaded map buffer; cells past it read as 0 and are never written.
extern size_t map_size;

// The most of the map file that is loaded: far more than the 136 rows the
// game reads, so that only a damaged file reaches it.
constexpr size_t MAP_READ_CAP = size_t(16) << 20;

// Reads assets/map.map, whole up to MAP_READ_CAP bytes (the rest of a larger
// file is left unread, its cells absent), and prints its full length; panics
// when it cannot be opened or read, or holds 2 GiB or more.
uchar* load_map();
// A whole cell coordinate held in a double, as the low 32 bits of its 64-bit
// integer: the wrap with which cells index the map. A value no 64-bit integer
// holds (NaN, or a player flung absurdly far by a huge frame time) gives false
// and 0, the low bits of the processor's "indefinite" integer that a plain
// conversion gives on x86-64, without leaving the result to chance.
bool cell_low32(double v, uint* out);
// Cell (x, y); 0 for a negative row or a byte outside the buffer.
u8 get_map(const u8* map_data, uint x, int y);
// Stores id in cell (x, y) when that byte is inside the buffer.
void set_map(u8* map_data, uint x, uint y, u8 id);
// Draws w x h cells from (offx, offy) at the window's top-left, moved by the
// shake offset, with the coin blink.
void draw_map(const u8* map_data, uint offx, uint offy, uint w, uint h);

#endif
