// The level map: loading assets/map.map, reading and writing single cells
// inside the buffer, and drawing a window of it with the coin blink.
#include "game/map.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "file/file.hpp"
#include "game/panic.hpp"
#include "game/state.hpp"
#include "platform/tex.hpp"

size_t map_size = 0;

namespace {

// Rows are laid end to end, so a column past either edge of a row lands in
// the neighbouring row; the sum wraps in 32 bits on purpose.
uint cell_index(uint x, uint y) { return x + MAP_WIDTH * y; }

// A new zero-filled buffer holding the first n bytes of f; null when it
// cannot be had or the file gives fewer (an empty map may be null too).
uchar* read_first_bytes(file_in_t* f, size_t n) {
    uchar* buffer = static_cast<uchar*>(std::calloc(n, 1));
    if (n == 0) return buffer;
    if (buffer && file_read(f, buffer, n)) return buffer;
    std::free(buffer);
    return nullptr;
}

}  // namespace

uchar* load_map() {
    // Opening never waits on a pipe in the map's place; only a regular file
    // of at most INT_MAX bytes (the count the loader works with) is read.
    file_in_t f;
    if (!file_open("assets/map.map", &f)) panic("Cannot open map file!");
    int64_t found = file_length(f);
    if (found < 0 || found > INT_MAX) panic("Cannot read map file!");
    int length = int(found);
    std::printf("Map size: %d\n", length);
    std::fflush(stdout);
    // The game reads only the first 136 rows: what lies past the cap is
    // left unread, as absent cells, so the file's size costs no memory.
    size_t kept = std::min(size_t(length), MAP_READ_CAP);
    uchar* buffer = read_first_bytes(&f, kept);
    if (kept > 0 && !buffer) panic("Cannot read map file!");
    file_close(&f);
    map_size = kept;
    return buffer;
}

bool cell_low32(double v, uint* out) {
    constexpr double TWO_63 = 9223372036854775808.0;
    bool held = v >= -TWO_63 && v < TWO_63;
    *out = held ? uint(uint64_t(int64_t(v))) : 0;
    return held;
}

u8 get_map(const u8* map_data, uint x, int y) {
    if (y < 0 || !map_data) return TILE_NONE;
    uint i = cell_index(x, uint(y));
    return i < map_size ? map_data[i] : u8(TILE_NONE);
}

void set_map(u8* map_data, uint x, uint y, u8 id) {
    if (!map_data) return;
    uint i = cell_index(x, y);
    if (i < map_size) map_data[i] = id;
}

void draw_map(const u8* map_data, uint offx, uint offy, uint w, uint h) {
    if (!map_data) return;
    const int cell_px = 8 * GAME_SCALE;
    for (uint row = 0; row < h; ++row) {
        for (uint col = 0; col < w; ++col) {
            u8 id = get_map(map_data, offx + col, int(offy + row));
            if (id == TILE_NONE) continue;
            // Coins blink: 21 frames of the second picture, 19 of the first;
            // a paused game holds them still.
            if (id == TILE_COIN && t % 40 <= 20 && !paused) id = TILE_COIN_ALT;
            int px = int(col) * cell_px + soff_x;
            int py = int(row) * cell_px + soff_y;
            draw_tile(float(px), float(py), float(GAME_SCALE), id);
        }
    }
}
