// The map's invariants: coin counts, the floor under every respawn, closed
// window edges, no invisible solid cells in shown windows or under pits, no
// exit or spikes in the completion room, spikes resting on something solid,
// plain backdrop behind the texts drawn over the completion room and the menu,
// the shimmer only over hidden spikes.
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "game/coins.hpp"
#include "game/map.hpp"
#include "levelcheck.hpp"

namespace {

constexpr uint FALL_ROWS = 6;  // rows under an open bottom cell that a faller passes

// left and top are in map cells, so the checks turn a window column or row into a map one by
// adding them.
struct window_t {
    const char* name;
    uint left;
    uint top;
};

// Levels and the completion room lie side by side along the map's top row: n = 2 gives left = 2 *
// WINDOW_COLS and top = 0. Any n above COMPLETION_ROOM yields the menu, not just MENU_WINDOW.
window_t window_of(uint n) {
    static const char* const names[] = {"level 0", "level 1", "level 2", "level 3",
                                        "level 4", "level 5", "level 6", "completion room"};
    // names is indexed with n up to and including COMPLETION_ROOM, so an added level without a
    // name has to stop the build rather than read past the array.
    static_assert(std::size(names) == COMPLETION_ROOM + 1, "a name for every level");
    if (n <= COMPLETION_ROOM) return {names[n], WINDOW_COLS * n, 0};
    return {"menu", MENU_WINDOW_COLUMN, MENU_WINDOW_ROW};
}

// Takes map coordinates. Cells past the end of the bytes read as TILE_NONE, but the column has no
// bound of its own: MAP_WIDTH would land on column 0 of the next row, so callers must keep col
// below MAP_WIDTH.
uint8_t cell(const std::vector<uint8_t>& m, uint col, uint row) {
    size_t i = size_t(row) * MAP_WIDTH + col;
    return i < m.size() ? m[i] : uint8_t(TILE_NONE);
}

// col and row are printed as given, and the callers pass window cells, not map cells.
std::string at(const window_t& w, const char* what, uint col, uint row) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s: %s at column %u, row %u", w.name, what, col, row);
    return buf;
}

// The cell a spike's base must rest on, as an offset from the spike.
void spike_base(uint8_t id, int* dc, int* dr) {
    // Needs an id that is a visible or a hidden spike; both groups run in the order up, down,
    // left, right, so one pair of tables serves them. The base lies opposite the way the spike
    // points: TILE_TRAP_FIRST + 2 gives kind 2, left, and the offset (1, 0), the cell to its
    // right.
    int kind = tile_is_hidden_trap(id) ? id - TILE_TRAP_HIDDEN_FIRST : id - TILE_TRAP_FIRST;
    static const int cols[] = {0, 0, 1, -1};  // up, down, left, right
    static const int rows[] = {1, -1, 0, 0};
    *dc = cols[kind];
    *dr = rows[kind];
}

void check_spawn_floor(const std::vector<uint8_t>& m, const window_t& w,
                       std::vector<std::string>* out) {
    uint8_t spawn = cell(m, w.left + SPAWN_COL, w.top + SPAWN_ROW);
    if (tile_is_solid(spawn) || tile_is_trap(spawn) || tile_is_hidden_trap(spawn) ||
        spawn == TILE_EXIT)
        out->push_back(at(w, "the start cell is not open", SPAWN_COL, SPAWN_ROW));
    // Six cells must be solid: two rows deep, and one column wider than the start cell on each
    // side. The unsigned SPAWN_COL - 1 needs a start column of at least 1; from 0 it would wrap
    // and the inner loop would never run.
    for (uint row = SPAWN_ROW + 1; row <= SPAWN_ROW + 2; ++row)
        for (uint col = SPAWN_COL - 1; col <= SPAWN_COL + 1; ++col)
            if (!tile_is_solid(cell(m, w.left + col, w.top + row)))
                out->push_back(at(w, "no solid floor under the start", col, row));
}

void check_edges(const std::vector<uint8_t>& m, const window_t& w,
                 std::vector<std::string>* out) {
    // Only the leftmost and rightmost columns must be closed. The bottom row may have openings,
    // which check_fall_space looks at.
    for (uint col : {0u, WINDOW_COLS - 1})
        for (uint row = 0; row < WINDOW_ROWS; ++row)
            if (!tile_is_solid(cell(m, w.left + col, w.top + row)))
                out->push_back(at(w, "the window's edge is open", col, row));
}

void check_no_none(const std::vector<uint8_t>& m, const window_t& w,
                   std::vector<std::string>* out) {
    for (uint row = 0; row < WINDOW_ROWS; ++row)
        for (uint col = 0; col < WINDOW_COLS; ++col)
            if (cell(m, w.left + col, w.top + row) == TILE_NONE)
                out->push_back(at(w, "an invisible solid cell (id 0)", col, row));
}

// A player dropping out of an open bottom cell must fall freely until the
// window's bounds respawn them: nothing solid right below, nor beside.
void check_fall_space(const std::vector<uint8_t>& m, const window_t& w,
                      std::vector<std::string>* out) {
    uint bottom = w.top + WINDOW_ROWS - 1;
    for (uint col = 0; col < WINDOW_COLS; ++col) {
        if (tile_is_solid(cell(m, w.left + col, bottom))) continue;
        for (uint dc = 0; dc < 3; ++dc) {
            // dc is the sideways step plus one, so this test comes before the subtraction and the
            // unsigned column can't wrap below 0. In level 0 at col 0, dc = 0 is skipped and dc =
            // 1 gives map column 0. The upper bound keeps c at MAP_WIDTH - 1 or less, as cell()
            // needs.
            if (w.left + col + dc == 0 || w.left + col + dc > MAP_WIDTH) continue;
            uint c = w.left + col + dc - 1;  // one column each side
            // Neighbouring columns are not clipped to the window, so at its edge the cells under
            // the next window count too. Rows past the map's lower end are left out.
            for (uint row = bottom + 1; row <= bottom + FALL_ROWS && row < MAP_HEIGHT; ++row) {
                if (!tile_is_solid(cell(m, c, row))) continue;
                char buf[160];
                // The solid cell lies below the window, so it is named in map coordinates, while
                // the open column stays in window ones. One solid cell can be reported up to three
                // times, once for each open column it lies under or beside.
                std::snprintf(buf, sizeof buf,
                              "%s: a solid cell at map column %u, row %u below the open "
                              "bottom of column %u",
                              w.name, c, row, col);
                out->push_back(buf);
            }
        }
    }
}

void check_spikes(const std::vector<uint8_t>& m, const window_t& w,
                  std::vector<std::string>* out) {
    for (uint row = 0; row < WINDOW_ROWS; ++row) {
        for (uint col = 0; col < WINDOW_COLS; ++col) {
            uint8_t id = cell(m, w.left + col, w.top + row);
            if (!tile_is_trap(id) && !tile_is_hidden_trap(id)) continue;
            int dc = 0;
            int dr = 0;
            spike_base(id, &dc, &dr);
            int bc = int(col) + dc;
            int br = int(row) + dr;
            // A base outside the window counts as missing even where the map has a solid cell
            // there, since that cell belongs to another part of the map. The signed bc and br let
            // a step to -1 be caught here before the casts.
            bool inside = bc >= 0 && bc < int(WINDOW_COLS) && br >= 0 && br < int(WINDOW_ROWS);
            if (!inside || !tile_is_solid(cell(m, w.left + uint(bc), w.top + uint(br))))
                out->push_back(at(w, "spikes with nothing solid at their base", col, row));
        }
    }
}

// The shimmer marks hidden spikes and nothing else: each one floats in the
// cell a hidden spike points into.
void check_tells(const std::vector<uint8_t>& m, const window_t& w,
                 std::vector<std::string>* out) {
    // Indexed by hidden spike kind, these are the directions the spikes point, the reverse of the
    // offsets in spike_base.
    static const int cols[] = {0, 0, -1, 1};  // up, down, left, right
    static const int rows[] = {-1, 1, 0, 0};
    for (uint row = 0; row < WINDOW_ROWS; ++row) {
        for (uint col = 0; col < WINDOW_COLS; ++col) {
            if (cell(m, w.left + col, w.top + row) != TILE_TELL) continue;
            bool marks = false;
            for (int kind = 0; kind < 4; ++kind) {
                // Steps back from the shimmer to where a spike of this kind would have to be. For
                // a shimmer at column 10, row 5, kind 0 (up) looks at column 10, row 6, and only
                // an upward hidden spike there matches; another kind in that cell doesn't count.
                int sc = int(col) - cols[kind];
                int sr = int(row) - rows[kind];
                if (sc < 0 || sc >= int(WINDOW_COLS) || sr < 0 || sr >= int(WINDOW_ROWS)) continue;
                marks = marks || cell(m, w.left + uint(sc), w.top + uint(sr)) ==
                                     uint8_t(TILE_TRAP_HIDDEN_FIRST + kind);
            }
            if (!marks) out->push_back(at(w, "a shimmer that marks no hidden spike", col, row));
        }
    }
}

bool is_plain_backdrop(uint8_t id) { return id == 3 || id == 5 || id == 16; }

// Text drawn over a window must stay readable: only plain backdrop behind it.
struct text_area_t {
    uint window;  // COMPLETION_ROOM or MENU_WINDOW
    // Window cells, with both ends included.
    uint first_col, last_col, first_row, last_row;
    const char* text;
};

// The bottom line is checked in two pieces, so columns 5 to 18 of row 16 may hold any tile. Moving
// or lengthening a text means changing its area here as well.
constexpr text_area_t TEXT_AREAS[] = {
    {COMPLETION_ROOM, 6, 23, 7, 10, "the completion message"},
    {MENU_WINDOW, 8, 21, 6, 11, "the menu entries"},
    {MENU_WINDOW, 0, 4, 16, 16, "the bottom line"},
    {MENU_WINDOW, 19, 29, 16, 16, "the bottom line"},
};

void check_text_areas(const std::vector<uint8_t>& m, std::vector<std::string>* out) {
    for (const text_area_t& a : TEXT_AREAS) {
        window_t w = window_of(a.window);
        for (uint row = a.first_row; row <= a.last_row; ++row) {
            for (uint col = a.first_col; col <= a.last_col; ++col) {
                if (is_plain_backdrop(cell(m, w.left + col, w.top + row))) continue;
                std::string what = std::string("a busy tile behind ") + a.text;
                out->push_back(at(w, what.c_str(), col, row));
            }
        }
    }
}

}  // namespace

// Each tile test adds 0 or 1. window is numbered as in window_of, so the menu can be counted too.
window_counts_t count_window(const std::vector<uint8_t>& m, uint window) {
    window_t w = window_of(window);
    window_counts_t n{0, 0, 0, 0};
    for (uint row = 0; row < WINDOW_ROWS; ++row) {
        for (uint col = 0; col < WINDOW_COLS; ++col) {
            uint8_t id = cell(m, w.left + col, w.top + row);
            n.coins += tile_is_coin(id);
            n.exits += id == TILE_EXIT;
            n.traps += tile_is_trap(id);
            n.hidden_traps += tile_is_hidden_trap(id);
        }
    }
    return n;
}

// Findings are gathered rather than stopping at the first, and an empty result means every check
// passed.
std::vector<std::string> map_problems(const std::vector<uint8_t>& m) {
    std::vector<std::string> out;
    // A short map ends the checks here, because cell() would read the absent part as TILE_NONE and
    // bury the cause under a line for each such cell. A longer map is accepted.
    if (m.size() < size_t(MAP_WIDTH) * MAP_HEIGHT) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "the map holds %zu bytes, fewer than %u", m.size(),
                      MAP_WIDTH * MAP_HEIGHT);
        out.push_back(buf);
        return out;
    }
    for (uint n = 0; n <= COMPLETION_ROOM; ++n) {
        window_t w = window_of(n);
        window_counts_t counts = count_window(m, n);
        if (n < LEVEL_COUNT) {
            uint want = get_level_coins(n);
            // The count must match exactly, so a spare coin is reported just like a missing one.
            // Exits only need to number at least one.
            if (counts.coins != int(want)) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "%s: %d coins, the exit asks for %u", w.name,
                              counts.coins, want);
                out.push_back(buf);
            }
            if (counts.exits == 0) out.push_back(std::string(w.name) + ": no exit");
        } else {
            if (counts.exits != 0)
                out.push_back(std::string(w.name) + ": an exit in the room that has none");
            if (counts.traps + counts.hidden_traps != 0)
                out.push_back(std::string(w.name) + ": spikes after the last level");
        }
        check_spawn_floor(m, w, &out);
        check_edges(m, w, &out);
        check_no_none(m, w, &out);
        check_fall_space(m, w, &out);
        check_spikes(m, w, &out);
        // The completion room is exempt from the shimmer check; its hidden spikes are already
        // ruled out by the counts above.
        if (n < LEVEL_COUNT) check_tells(m, w, &out);
    }
    // Nobody starts or falls in the menu window here, so it gets only the id 0 check and the text
    // areas. The latter name their own windows, which is why they run once, after the loop.
    check_no_none(m, window_of(MENU_WINDOW), &out);
    check_text_areas(m, &out);
    return out;
}
