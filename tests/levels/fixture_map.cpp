// The checker tests' fixture map (see fixture_map.hpp).
#include "fixture_map.hpp"

#include "game/coins.hpp"
#include "game/map.hpp"

// Windows lie side by side, 30 columns each on a map 240 wide: window 2, column 12, row 14 is 14 *
// 240 + 60 + 12 = 3432. Nothing is range-checked, so column 30 would be the next window's column
// 0.
uint8_t& window_cell(std::vector<uint8_t>& m, unsigned w, unsigned col, unsigned row) {
    return m[size_t(row) * MAP_WIDTH + w * WINDOW_COLS + col];
}

std::vector<uint8_t> fixture_map() {
    std::vector<uint8_t> m(size_t(MAP_WIDTH) * MAP_HEIGHT, 5);
    for (unsigned w = 0; w <= COMPLETION_ROOM; ++w) {
        for (unsigned row = 0; row < WINDOW_ROWS; ++row) {
            for (unsigned col = 0; col < WINDOW_COLS; ++col) {
                uint8_t id = 3;
                // The floor row is set after the border, so row 15 keeps its walls at both ends.
                if (col == 0 || col == WINDOW_COLS - 1 || row == 0 || row == 16) id = 2;
                if (row == 15 && col > 0 && col < WINDOW_COLS - 1) id = 1;
                window_cell(m, w, col, row) = id;
            }
        }
        if (w < LEVEL_COUNT) {
            // Spikes resting on the ceiling and the walls, off the way.
            window_cell(m, w, 12, 1) = 72;
            // 74 has its base on its left and 73 on its right; swapped, both would float.
            window_cell(m, w, 1, 5) = 74;
            window_cell(m, w, 28, 5) = 73;
            for (unsigned i = 0; i < get_level_coins(w); ++i)
                window_cell(m, w, FIXTURE_FIRST_COIN_COL + i, 14) = i % 2 ? 60 : 59;
            window_cell(m, w, FIXTURE_EXIT_COL, 14) = 57;
        }
    }
    for (unsigned row = MENU_WINDOW_ROW; row < MAP_HEIGHT; ++row)
        for (unsigned col = MENU_WINDOW_COLUMN; col < MAP_WIDTH; ++col)
            m[size_t(row) * MAP_WIDTH + col] = 16;
    return m;
}
