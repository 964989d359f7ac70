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

constexpr uint MAP_WIDTH = 240;
constexpr uint MAP_HEIGHT = 136;
constexpr uint WINDOW_COLS = 30;
constexpr uint WINDOW_ROWS = 17;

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
