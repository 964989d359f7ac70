// A small level map for the checker's tests: every window a walled room with
// a floor, each level's coins in a row along the floor and its exit at the far
// end, so that running right finishes it.
#ifndef GLIMMERPATH_TESTS_LEVELS_FIXTURE_MAP_HPP
#define GLIMMERPATH_TESTS_LEVELS_FIXTURE_MAP_HPP

#include <cstdint>
#include <vector>

constexpr unsigned FIXTURE_EXIT_COL = 27;  // in each level window, on row 14
constexpr unsigned FIXTURE_FIRST_COIN_COL = 5;

std::vector<uint8_t> fixture_map();

// Cell (column, row) of window w (0..6 the levels, 7 the completion room).
uint8_t& window_cell(std::vector<uint8_t>& m, unsigned w, unsigned col, unsigned row);

#endif
