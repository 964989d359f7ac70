// What makes the seven levels places of their own rather than one room seven
// times: how much solid ground and how many decorations two levels share, how
// many different cells their exits stand in, and the sign near each start that
// shows how many coins the level's exit asks for.
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/coins.hpp"
#include "game/map.hpp"
#include "levelcheck.hpp"

namespace {

// The map is row-major with the levels side by side, so level 2, column 3 is map column 2 *
// WINDOW_COLS + 3. Only the end of the buffer is checked: past it the cell reads as TILE_NONE, but
// a col of WINDOW_COLS or more would silently read the next level.
uint8_t cell(const std::vector<uint8_t>& m, uint level, uint col, uint row) {
    size_t i = size_t(row) * MAP_WIDTH + level * WINDOW_COLS + col;
    return i < m.size() ? m[i] : uint8_t(TILE_NONE);
}

// Declared ahead because is_sign_tile needs it before its definition further down.
bool is_digit(uint8_t id);

bool is_sign_tile(uint8_t id) {
    return is_digit(id) || id == TILE_SIGN_LEFT || id == TILE_SIGN_RIGHT;
}

// Scenery that gives a level its look: everything drawn that is neither
// solid, nor a tile with a rule, nor the plain backdrops, nor the shimmer
// and the exit's arch (the same in every level on purpose), nor the sign.
bool is_decoration(uint8_t id) {
    if (tile_is_solid(id) || tile_is_coin(id) || tile_is_trap(id) || tile_is_hidden_trap(id))
        return false;
    if (id == TILE_COIN_TAKEN || id == TILE_EXIT || id == TILE_EXIT_ARCH) return false;
    if (id == TILE_BACKDROP || id == TILE_DEEP_BACKDROP || id == TILE_TELL) return false;
    return !is_sign_tile(id);
}

// Cells are stored relative to the level's own window, which lets share compare two levels
// directly. The outermost rows and columns are left out, so a common border adds nothing to the
// overlap.
std::set<std::pair<uint, uint>> solid_interior(const std::vector<uint8_t>& m, uint level) {
    std::set<std::pair<uint, uint>> out;
    for (uint row = 1; row + 1 < WINDOW_ROWS; ++row)
        for (uint col = 1; col + 1 < WINDOW_COLS; ++col)
            if (tile_is_solid(cell(m, level, col, row))) out.insert({col, row});
    return out;
}

// Collects tile ids, not positions: a decoration drawn ten times counts once, and two levels share
// it wherever each one places it.
std::set<uint8_t> decorations(const std::vector<uint8_t>& m, uint level) {
    std::set<uint8_t> out;
    for (uint row = 0; row < WINDOW_ROWS; ++row)
        for (uint col = 0; col < WINDOW_COLS; ++col)
            if (is_decoration(cell(m, level, col, row))) out.insert(cell(m, level, col, row));
    return out;
}

template <typename T>
share_t share(uint a, uint b, const std::set<T>& x, const std::set<T>& y) {
    int both = 0;
    // Counts the members of x that are also in y. Sets of 10 and 8 with 6 in common give both = 6
    // and either = 10 + 8 - 6 = 12, since the plain sum counts the common ones twice.
    for (const T& v : x) both += y.count(v) ? 1 : 0;
    return {a, b, both, int(x.size() + y.size()) - both};
}

bool is_digit(uint8_t id) { return id >= TILE_SIGN_DIGIT_FIRST && id < TILE_SIGN_DIGIT_FIRST + 10; }

// The number the level's digits spell, when they make exactly one run along
// a row within reach of the start; -1 otherwise. A run too long for any coin
// target reads as SIGN_TOO_LONG rather than overflowing.
constexpr int SIGN_TOO_LONG = 99999;

int sign_number(const std::vector<uint8_t>& m, uint level) {
    int found = -1;
    int runs = 0;
    for (uint row = 0; row < WINDOW_ROWS; ++row) {
        for (uint col = 0; col < WINDOW_COLS; ++col) {
            if (!is_digit(cell(m, level, col, row))) continue;
            // The col > 0 test must come first, because col is unsigned and col - 1 would wrap at
            // the left edge.
            if (col > 0 && is_digit(cell(m, level, col - 1, row))) continue;  // inside a run
            ++runs;
            int value = 0;
            uint c = col;
            for (; c < WINDOW_COLS && is_digit(cell(m, level, c, row)); ++c) {
                int d = cell(m, level, c, row) - TILE_SIGN_DIGIT_FIRST;
                // Digits are added while value is below 9999, so 9999 itself still reads
                // correctly. One more digit after that gives SIGN_TOO_LONG, and further digits
                // leave it there. Leading zeros vanish: 0 0 7 reads as 7.
                value = value < SIGN_TOO_LONG / 10 ? value * 10 + d : SIGN_TOO_LONG;
            }
            // Here c is one past the run, so c - 1 is its last digit, and the whole run must end
            // within reach. The row may be the start's own or up to SIGN_REACH_ROWS above it;
            // adding the reach to row avoids subtracting below zero.
            bool near = c - 1 <= SPAWN_COL + SIGN_REACH_COLS &&
                        row + SIGN_REACH_ROWS >= SPAWN_ROW && row <= SPAWN_ROW;
            // Each run overwrites the last result, which is harmless because the value is returned
            // only when there was a single run. A second run anywhere in the window, even far from
            // the start, therefore makes the answer -1.
            found = near ? value : -1;
        }
    }
    return runs == 1 ? found : -1;
}

}  // namespace

places_t measure_places(const std::vector<uint8_t>& m) {
    places_t p;
    std::vector<std::set<std::pair<uint, uint>>> solid;
    std::vector<std::set<uint8_t>> decor;
    // Holds window-relative cells, so exits of two levels at the same place count once.
    std::set<std::pair<uint, uint>> exits;
    for (uint level = 0; level < LEVEL_COUNT; ++level) {
        solid.push_back(solid_interior(m, level));
        decor.push_back(decorations(m, level));
        p.decoration_count.push_back(int(decor.back().size()));
        p.sign.push_back(sign_number(m, level));
        for (uint row = 0; row < WINDOW_ROWS; ++row)
            for (uint col = 0; col < WINDOW_COLS; ++col)
                if (cell(m, level, col, row) == TILE_EXIT) exits.insert({col, row});
    }
    for (uint a = 0; a < LEVEL_COUNT; ++a) {
        // Starting at a + 1 measures each pair once and never a level against itself; seven levels
        // give 21 pairs. The sets of every level must be complete before this loop.
        for (uint b = a + 1; b < LEVEL_COUNT; ++b) {
            p.solid.push_back(share(a, b, solid[a], solid[b]));
            p.decor.push_back(share(a, b, decor[a], decor[b]));
        }
    }
    p.exit_cells = int(exits.size());
    return p;
}

// An empty result means that every bound held; otherwise there is one line for each broken bound.
std::vector<std::string> place_problems(const places_t& p) {
    std::vector<std::string> out;
    char buf[160];
    for (const share_t& s : p.solid) {
        // Doubling instead of dividing keeps the test exact: 6 of 12 passes, 7 of 12 is reported.
        // Two empty sets give 0 <= 0 and pass.
        if (2 * s.both <= s.either) continue;
        std::snprintf(buf, sizeof buf,
                      "levels %u and %u: %d of the %d inner cells solid in either are solid in "
                      "both, more than half",
                      s.a, s.b, s.both, s.either);
        out.push_back(buf);
    }
    for (const share_t& s : p.decor) {
        if (2 * s.both <= s.either) continue;
        std::snprintf(buf, sizeof buf,
                      "levels %u and %u: they share %d of the %d decorations either uses, more "
                      "than half",
                      s.a, s.b, s.both, s.either);
        out.push_back(buf);
    }
    for (uint level = 0; level < p.decoration_count.size(); ++level) {
        if (p.decoration_count[level] >= MIN_DECORATIONS) continue;
        std::snprintf(buf, sizeof buf, "level %u: %d kinds of decoration, fewer than %d", level,
                      p.decoration_count[level], MIN_DECORATIONS);
        out.push_back(buf);
    }
    if (p.exit_cells < MIN_EXIT_CELLS) {
        std::snprintf(buf, sizeof buf, "the exits stand in %d different cells, fewer than %d",
                      p.exit_cells, MIN_EXIT_CELLS);
        out.push_back(buf);
    }
    for (uint level = 0; level < p.sign.size(); ++level) {
        // The cast keeps the comparison signed, so that -1 stays an ordinary mismatch.
        if (p.sign[level] == int(get_level_coins(level))) continue;
        if (p.sign[level] < 0)
            std::snprintf(buf, sizeof buf,
                          "level %u: no sign near the start shows the %u coins its exit asks for",
                          level, get_level_coins(level));
        else
            std::snprintf(buf, sizeof buf, "level %u: its sign shows %d, the exit asks for %u",
                          level, p.sign[level], get_level_coins(level));
        out.push_back(buf);
    }
    return out;
}

std::vector<std::string> place_summary(const places_t& p) {
    std::vector<std::string> out;
    char buf[200];
    auto worst = [](const std::vector<share_t>& shares) {
        share_t w = shares.empty() ? share_t{0, 0, 0, 1} : shares.front();
        // Compares fractions by cross-multiplying, without rounding: 5/8 beats 6/12 because 5 * 12
        // = 60 exceeds 6 * 8 = 48. On a tie the earlier pair stays.
        for (const share_t& s : shares)
            if (s.either > 0 && s.both * w.either > w.both * s.either) w = s;
        return w;
    };
    const char* what[] = {"inner solid cells", "decorations"};
    // Runs parallel to what: index k must name the same measure in both.
    const std::vector<share_t>* all[] = {&p.solid, &p.decor};
    for (int k = 0; k < 2; ++k) {
        std::string pairs;
        for (const share_t& s : *all[k]) {
            // The two level numbers are printed without a gap, so 03:6/12 means levels 0 and 3
            // share 6 of 12.
            std::snprintf(buf, sizeof buf, " %u%u:%d/%d", s.a, s.b, s.both, s.either);
            pairs += buf;
        }
        share_t w = worst(*all[k]);
        std::snprintf(buf, sizeof buf,
                      "places: %s shared by two levels, at most %.0f%% (levels %u and %u, %d of "
                      "%d); bound 50%%",
                      what[k], 100.0 * w.both / w.either, w.a, w.b, w.both, w.either);
        out.push_back(buf);
        std::string line = "places:  ";
        line += pairs;
        out.push_back(line);
    }
    std::snprintf(buf, sizeof buf, "places: the exits stand in %d different cells (at least %d)",
                  p.exit_cells, MIN_EXIT_CELLS);
    out.push_back(buf);
    std::string signs = "places: the signs show";
    for (uint level = 0; level < p.sign.size(); ++level) {
        // A level without a single readable sign near its start shows as -1 here.
        std::snprintf(buf, sizeof buf, " %d", p.sign[level]);
        signs += buf;
    }
    // Built separately and appended afterwards; both lists run in level order, so numbers at the
    // same position belong to the same level.
    std::string asked = " coins (the exits ask for";
    for (uint level = 0; level < p.sign.size(); ++level) {
        std::snprintf(buf, sizeof buf, " %u", get_level_coins(level));
        asked += buf;
    }
    signs += asked;
    signs += ")";
    out.push_back(signs);
    return out;
}
