// The level checker's map invariants, on a sound fixture map and on copies of
// it broken one fault at a time.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fixture_map.hpp"
#include "levelcheck.hpp"

namespace {

// Feeds fixture maps to map_problems and compares the lines it returns with what is expected: none
// for a sound map, one exact line for a map with a fault. One test checks the tallies of
// count_window instead. Every test starts from its own fixture_map(), writes tile ids into it and
// only then runs the check, so no fault carries over. window_cell takes window, column and row,
// with windows 0 to 6 the levels and 7 the completion room; menu cells and cells below a window
// are written at the raw offset row * 240 + column.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

TEST(MapInvariants, SoundFixtureHasNoProblems) {
    std::vector<uint8_t> m = fixture_map();
    EXPECT_EQ(joined(map_problems(m)), "");
    // Shimmers over hidden spikes of every direction are sound too.
    window_cell(m, 1, 12, 14) = 65;
    // A shimmer lies one step from its spike, in the direction the spike points: 65 at row 14 is
    // marked at row 13, 66 at row 1 at row 2, 67 at column 28 at column 27, and 68 at column 1 at
    // column 2.
    window_cell(m, 1, 12, 13) = TILE_TELL;
    window_cell(m, 1, 14, 1) = 66;
    window_cell(m, 1, 14, 2) = TILE_TELL;
    window_cell(m, 1, 28, 10) = 67;
    window_cell(m, 1, 27, 10) = TILE_TELL;
    window_cell(m, 1, 1, 10) = 68;
    window_cell(m, 1, 2, 10) = TILE_TELL;
    EXPECT_EQ(joined(map_problems(m)), "");
}

TEST(MapInvariants, CountsCoinsExitsAndBothKindsOfTraps) {
    std::vector<uint8_t> m = fixture_map();
    window_cell(m, 2, 20, 14) = 65;
    window_cell(m, 2, 21, 1) = 66;
    window_cell(m, 2, 22, 14) = 71;
    // The two kinds are tallied apart: 65 and 66 make up hidden_traps, while 71 is the one that
    // joins the fixture's three in traps.
    window_counts_t n = count_window(m, 2);
    EXPECT_EQ(n.coins, 10);
    EXPECT_EQ(n.exits, 1);
    EXPECT_EQ(n.traps, 4);  // the fixture's three and one more
    EXPECT_EQ(n.hidden_traps, 2);
}

struct broken_case_t {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> breakage;
    const char* expected;  // one of the lines reported
};

// GoogleTest finds this overload through the argument's type and prints the case name; without it
// a failure would show the struct as raw bytes.
void PrintTo(const broken_case_t& c, std::ostream* os) { *os << c.name; }

// The map's check agrees with the checker on where each kind's shimmer
// belongs: in the cell the hidden spike points into, never on its other side.
TEST(ShimmerPlace, EachKindOfHiddenSpikeIsMarkedInTheCellItPointsInto) {
    struct kind_t {
        uint8_t id;
        int dc, dr;
    };
    // dc and dr lead from the spike to the cell it points into. Rows count downwards, so pointing
    // up is -1.
    const kind_t kinds[] = {{65, 0, -1}, {66, 0, 1}, {67, -1, 0}, {68, 1, 0}};
    constexpr int COL = 15, ROW = 6;
    for (const kind_t& k : kinds) {
        // Side 1 puts the shimmer where the spike points, side -1 in the opposite cell. For id 65
        // at column 15, row 6 that is row 5, which must not be reported, and then row 7, which
        // must be.
        for (int side : {1, -1}) {
            std::vector<uint8_t> m = fixture_map();
            window_cell(m, 1, COL, ROW) = k.id;
            unsigned tc = unsigned(COL + side * k.dc), tr = unsigned(ROW + side * k.dr);
            window_cell(m, 1, tc, tr) = TILE_TELL;
            std::string unmarked = "level 1: a shimmer that marks no hidden spike at column " +
                                   std::to_string(tc) + ", row " + std::to_string(tr);
            std::vector<std::string> problems = map_problems(m);
            // The spike hangs in open air with nothing solid at its base, which is a problem of
            // its own, so the test looks for this one line instead of expecting an empty list.
            bool reported = std::find(problems.begin(), problems.end(), unmarked) != problems.end();
            EXPECT_EQ(reported, side == -1) << "id " << int(k.id) << (side == 1 ? ", shimmer where it points"
                                                                                : ", shimmer behind it")
                                            << "\n" << joined(problems);
        }
    }
}

class BrokenMap : public ::testing::TestWithParam<broken_case_t> {};

// The whole line has to match, including the window, column and row. Other lines may stand beside
// it, because one edit can break more than one rule.
TEST_P(BrokenMap, IsReported) {
    std::vector<uint8_t> m = fixture_map();
    GetParam().breakage(m);
    std::vector<std::string> problems = map_problems(m);
    bool found = false;
    for (const std::string& p : problems) found = found || p == GetParam().expected;
    EXPECT_TRUE(found) << "expected: " << GetParam().expected << "\nreported:\n"
                       << joined(problems);
}

// The raw offsets work out as follows. The menu window starts at map row 119, column 210, so 125 *
// 240 + 215 is its column 5, row 6, and 135 * 240 + 210 + 25 is its column 25, row 16. A full map
// is 240 * 136 = 32640 bytes, so resizing to 32639 drops just the last cell.
const broken_case_t BROKEN_CASES[] = {
    {"MissingCoin", [](auto& m) { window_cell(m, 3, FIXTURE_FIRST_COIN_COL, 14) = 3; },
     "level 3: 10 coins, the exit asks for 11"},
    {"OneCoinTooMany", [](auto& m) { window_cell(m, 0, 20, 10) = 59; },
     "level 0: 4 coins, the exit asks for 3"},
    {"ShimmerMarkingNothing", [](auto& m) { window_cell(m, 3, 12, 6) = TILE_TELL; },
     "level 3: a shimmer that marks no hidden spike at column 12, row 6"},
    {"ShimmerBesideNotOverItsSpike",
     [](auto& m) {
         window_cell(m, 2, 12, 14) = 65;  // points up: its shimmer belongs at row 13
         // The spike's own shimmer cell is column 12, row 13; this one is a column to the right,
         // so being next to the right cell does not count.
         window_cell(m, 2, 13, 13) = TILE_TELL;
     },
     "level 2: a shimmer that marks no hidden spike at column 13, row 13"},
    {"NoExit", [](auto& m) { window_cell(m, 5, FIXTURE_EXIT_COL, 14) = 3; }, "level 5: no exit"},
    {"HoleUnderTheStart", [](auto& m) { window_cell(m, 2, 1, 16) = 3; },
     "level 2: no solid floor under the start at column 1, row 16"},
    {"OneRowFloorUnderTheStart", [](auto& m) { window_cell(m, 6, 3, 16) = 5; },
     "level 6: no solid floor under the start at column 3, row 16"},
    {"StartInsideRock", [](auto& m) { window_cell(m, 1, 2, 14) = 2; },
     "level 1: the start cell is not open at column 2, row 14"},
    {"StartOnSpikes", [](auto& m) { window_cell(m, 4, 2, 14) = 71; },
     "level 4: the start cell is not open at column 2, row 14"},
    {"CompletionRoomHoleUnderTheStart", [](auto& m) { window_cell(m, 7, 3, 15) = 3; },
     "completion room: no solid floor under the start at column 3, row 15"},
    {"ExitInTheCompletionRoom", [](auto& m) { window_cell(m, 7, 15, 14) = 57; },
     "completion room: an exit in the room that has none"},
    {"InvisibleSolidInALevel", [](auto& m) { window_cell(m, 4, 10, 5) = 0; },
     "level 4: an invisible solid cell (id 0) at column 10, row 5"},
    {"InvisibleSolidInTheMenu", [](auto& m) { m[125 * 240 + 215] = 0; },
     "menu: an invisible solid cell (id 0) at column 5, row 6"},
    {"OpenRightEdge", [](auto& m) { window_cell(m, 6, 29, 8) = 3; },
     "level 6: the window's edge is open at column 29, row 8"},
    {"OpenLeftEdgeAtTheTop", [](auto& m) { window_cell(m, 0, 0, 0) = 16; },
     "level 0: the window's edge is open at column 0, row 0"},
    {"RockBelowAPit",
     [](auto& m) {
         // Both floor rows, 15 and 16, must be opened to make a pit through the bottom of the
         // window. Column 10 of level 1 is map column 30 + 10 = 40, and row 18 is the second row
         // below the window, whose last row is 16.
         window_cell(m, 1, 10, 15) = 3;
         window_cell(m, 1, 10, 16) = 3;
         m[18 * 240 + 40] = 2;
     },
     "level 1: a solid cell at map column 40, row 18 below the open bottom of column 10"},
    {"InvisibleFloorBesideAPit",
     [](auto& m) {
         window_cell(m, 1, 10, 15) = 3;
         window_cell(m, 1, 10, 16) = 3;
         // Map column 41 is one to the right of the pit, yet the line still names column 10: the
         // check looks at the neighbouring column below the window too, and id 0 counts as solid
         // there.
         m[17 * 240 + 41] = 0;
     },
     "level 1: a solid cell at map column 41, row 17 below the open bottom of column 10"},
    {"FloatingSpikes", [](auto& m) { window_cell(m, 2, 12, 8) = 71; },
     "level 2: spikes with nothing solid at their base at column 12, row 8"},
    {"HiddenSpikesOffTheCeiling", [](auto& m) { window_cell(m, 2, 14, 8) = 66; },
     "level 2: spikes with nothing solid at their base at column 14, row 8"},
    {"WallSpikesFacingTheWall", [](auto& m) { window_cell(m, 3, 1, 7) = 73; },
     "level 3: spikes with nothing solid at their base at column 1, row 7"},
    {"SpikesInTheCompletionRoom", [](auto& m) { window_cell(m, 7, 20, 14) = 71; },
     "completion room: spikes after the last level"},
    {"HiddenSpikesInTheCompletionRoom", [](auto& m) { window_cell(m, 7, 20, 14) = 65; },
     "completion room: spikes after the last level"},
    {"StarBehindTheCompletionMessage", [](auto& m) { window_cell(m, 7, 12, 8) = 17; },
     "completion room: a busy tile behind the completion message at column 12, row 8"},
    {"MoonBehindTheMenuEntries", [](auto& m) { m[(119 + 9) * 240 + 210 + 14] = 18; },
     "menu: a busy tile behind the menu entries at column 14, row 9"},
    {"HillBehindTheCredit", [](auto& m) { m[135 * 240 + 210 + 25] = 22; },
     "menu: a busy tile behind the bottom line at column 25, row 16"},
    {"ShortMap", [](auto& m) { m.resize(32639); }, "the map holds 32639 bytes, fewer than 32640"},
};

// The case name becomes the test's suffix, so each must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Faults, BrokenMap, ::testing::ValuesIn(BROKEN_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the floating spike and pit cases: the same kinds of tile, each placed where
// it is allowed. The hidden spikes here have no shimmer and still pass, so a shimmer needs a spike
// but a spike needs no shimmer.
TEST(MapInvariants, SpikesOnTheirBasesAndAPitOverDeepBackgroundPass) {
    std::vector<uint8_t> m = fixture_map();
    window_cell(m, 3, 20, 14) = 71;  // on the floor
    window_cell(m, 3, 21, 14) = 65;
    window_cell(m, 3, 22, 1) = 66;   // under the ceiling
    window_cell(m, 3, 28, 9) = 67;   // on the right wall
    window_cell(m, 3, 1, 9) = 68;    // on the left wall
    window_cell(m, 3, 24, 15) = 3;   // a pit down to the deep background
    window_cell(m, 3, 24, 16) = 3;
    EXPECT_EQ(joined(map_problems(m)), "");
}

}  // namespace
