// Fairness checks: a player arriving in a level and holding Right, Left or
// nothing for a second neither dies nor falls out; every hidden spike is
// marked by its shimmer or lies off the way the search takes when the hidden
// spikes are not there.
#include <cmath>
#include <cstdlib>
#include <set>

#include "game/map.hpp"
#include "game/state.hpp"
#include "levelcheck.hpp"

namespace {

// The cell a hidden spike points into: where its shimmer floats.
void tell_cell(uint8_t id, int col, int row, int* tc, int* tr) {
    static const int cols[] = {0, 0, -1, 1};  // up, down, left, right
    static const int rows[] = {-1, 1, 0, 0};
    int kind = id - TILE_TRAP_HIDDEN_FIRST;
    *tc = col + cols[kind];
    *tr = row + rows[kind];
}

uint8_t window_cell(const std::vector<uint8_t>& m, uint level, int col, int row) {
    if (col < 0 || col >= int(WINDOW_COLS) || row < 0 || row >= int(WINDOW_ROWS)) return 0;
    size_t i = size_t(row) * MAP_WIDTH + level * WINDOW_COLS + size_t(col);
    return i < m.size() ? m[i] : uint8_t(0);
}

// The cells the tile rules look at along a route (rounded, as the game does).
std::set<std::pair<int, int>> cells_along(const play_state_t& start,
                                          const std::vector<uint8_t>& inputs) {
    std::set<std::pair<int, int>> cells;
    play_begin(start);
    for (uint8_t in : inputs) {
        step_outcome_t o = play_frame(in);
        cells.insert({int(std::lround(double(p.x / 8.0f))), int(std::lround(double(p.y / 8.0f)))});
        if (o == STEP_EXITED || o == STEP_DIED || o == STEP_LOST) break;
    }
    play_end();
    return cells;
}

}  // namespace

std::vector<std::string> arrival_faults(const play_state_t& start) {
    struct held_t {
        const char* name;
        uint8_t inputs;
    };
    static const held_t HELD[] = {{"Right", INPUT_RIGHT}, {"Left", INPUT_LEFT}, {"nothing", 0}};
    std::vector<std::string> out;
    for (const held_t& h : HELD) {
        play_begin(start);
        for (int f = 1; f <= ARRIVAL_FRAMES; ++f) {
            step_outcome_t o = play_frame(h.inputs);
            if (o != STEP_DIED && o != STEP_LOST) continue;
            out.push_back(std::string("holding ") + h.name + (o == STEP_DIED ? " dies" : " falls out") +
                          " " + std::to_string(f) + " frames after arriving");
            break;
        }
        play_end();
    }
    return out;
}

std::vector<hidden_spike_t> hidden_spikes(std::vector<uint8_t>* map_bytes,
                                          const play_state_t& start,
                                          const search_limits_t& limits) {
    std::vector<hidden_spike_t> out;
    uint level = start.level;
    std::vector<uint8_t> cleared = *map_bytes;
    for (int row = 0; row < int(WINDOW_ROWS); ++row) {
        for (int col = 0; col < int(WINDOW_COLS); ++col) {
            uint8_t id = window_cell(*map_bytes, level, col, row);
            if (!tile_is_hidden_trap(id)) continue;
            hidden_spike_t h{col, row, false, 0, 0, false};
            tell_cell(id, col, row, &h.tell_col, &h.tell_row);
            h.tell = window_cell(*map_bytes, level, h.tell_col, h.tell_row) == TILE_TELL;
            cleared[size_t(row) * MAP_WIDTH + level * WINDOW_COLS + size_t(col)] = TILE_BACKDROP;
            out.push_back(h);
        }
    }
    if (out.empty()) return out;
    // The way through as if the hidden spikes were plain background.
    use_map(&cleared);
    level_result_t r = solve_level(start, limits);
    std::set<std::pair<int, int>> cells;
    if (r.solved) cells = cells_along(start, r.inputs);
    use_map(map_bytes);
    for (hidden_spike_t& h : out) h.on_route = !r.solved || cells.count({h.col, h.row}) > 0;
    return out;
}

lesson_t find_lesson(const std::vector<uint8_t>& m, const play_state_t& start,
                     const std::vector<uint8_t>& route) {
    // The candidates: hidden spikes under their shimmer with a shown spike
    // in a cell beside them.
    std::vector<std::pair<int, int>> candidates;
    for (int row = 0; row < int(WINDOW_ROWS); ++row) {
        for (int col = 0; col < int(WINDOW_COLS); ++col) {
            uint8_t id = window_cell(m, start.level, col, row);
            if (!tile_is_hidden_trap(id)) continue;
            int tc = 0;
            int tr = 0;
            tell_cell(id, col, row, &tc, &tr);
            if (window_cell(m, start.level, tc, tr) != TILE_TELL) continue;
            bool beside = false;
            for (auto [dc, dr] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                beside = beside || tile_is_trap(window_cell(m, start.level, col + dc, row + dr));
            if (beside) candidates.push_back({col, row});
        }
    }
    lesson_t lesson;
    lesson.found = !candidates.empty();
    if (!lesson.found) return lesson;
    // The one the route comes to first: within a cell of it.
    play_begin(start);
    for (size_t f = 0; f < route.size() && lesson.frames < 0; ++f) {
        step_outcome_t o = play_frame(route[f]);
        if (o == STEP_EXITED || o == STEP_DIED || o == STEP_LOST) break;  // p has moved on
        int col = int(std::lround(double(p.x / 8.0f)));
        int row = int(std::lround(double(p.y / 8.0f)));
        for (auto [c, r] : candidates) {
            if (std::abs(col - c) > 1 || std::abs(row - r) > 1) continue;
            lesson.col = c;
            lesson.row = r;
            lesson.frames = int(f) + 1;
            lesson.coins = p.coins;
            break;
        }
    }
    play_end();
    if (lesson.frames < 0) {
        lesson.col = candidates.front().first;
        lesson.row = candidates.front().second;
    }
    return lesson;
}
