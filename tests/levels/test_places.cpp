// The checker's measures of the seven levels as places of their own: shared
// solid ground, shared decorations, the exit cells and the coin sign, on a
// fixture whose levels differ and on copies of it made alike one way at a time.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fixture_map.hpp"
#include "game/coins.hpp"
#include "levelcheck.hpp"

namespace {

constexpr unsigned BLOCK_ROWS = 3;
constexpr unsigned BLOCK_COLS = 10;
constexpr unsigned SIGN_ROW = 12;

// Writes a sign reading `number` from column `col` of `row`.
void write_sign(std::vector<uint8_t>& m, unsigned level, unsigned col, unsigned row, int number) {
    window_cell(m, level, col++, row) = TILE_SIGN_LEFT;
    std::string digits = std::to_string(number);
    for (char d : digits)
        window_cell(m, level, col++, row) = uint8_t(TILE_SIGN_DIGIT_FIRST + (d - '0'));
    window_cell(m, level, col, row) = TILE_SIGN_RIGHT;
}

// A solid block of its own, three decorations of its own, its exit in a cell
// of its own and the sign by the start in every level.
std::vector<uint8_t> varied_map() {
    std::vector<uint8_t> m = fixture_map();
    for (unsigned level = 0; level < LEVEL_COUNT; ++level) {
        unsigned left = 1 + (level % 2) * BLOCK_COLS;
        unsigned top = 1 + (level / 2) * BLOCK_ROWS;
        for (unsigned row = top; row < top + BLOCK_ROWS; ++row)
            for (unsigned col = left; col < left + BLOCK_COLS; ++col)
                window_cell(m, level, col, row) = 2;
        for (unsigned d = 0; d < 3; ++d)
            window_cell(m, level, 22 + d, 3) = uint8_t(200 + 3 * level + d);
        window_cell(m, level, FIXTURE_EXIT_COL, 14) = 3;
        window_cell(m, level, 20 + level, 14) = TILE_EXIT;
        write_sign(m, level, 1, SIGN_ROW, int(get_level_coins(level)));
    }
    return m;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

TEST(Places, VariedLevelsPassAndAreMeasured) {
    std::vector<uint8_t> m = varied_map();
    places_t p = measure_places(m);
    EXPECT_EQ(joined(place_problems(p)), "");
    EXPECT_EQ(p.exit_cells, 7);
    ASSERT_EQ(p.sign.size(), size_t(LEVEL_COUNT));
    for (unsigned level = 0; level < LEVEL_COUNT; ++level)
        EXPECT_EQ(p.sign[level], int(get_level_coins(level))) << "level " << level;
    ASSERT_EQ(p.solid.size(), 21u);  // every pair once
    // Levels 0 and 1: the floor (28 cells) in both, each its own block of 30.
    EXPECT_EQ(p.solid[0].a, 0u);
    EXPECT_EQ(p.solid[0].b, 1u);
    EXPECT_EQ(p.solid[0].both, 28);
    EXPECT_EQ(p.solid[0].either, 28 + 2 * 30);
    EXPECT_EQ(p.decor[0].both, 0);
    EXPECT_EQ(p.decor[0].either, 6);
}

// Sharing exactly half is allowed; one more in common is not.
TEST(Places, HalfSharedIsTheBound) {
    std::vector<uint8_t> m = varied_map();
    // Level 1 takes two of level 0's three decorations besides its own three:
    // 2 of 6 then; with the third too, 3 of 6: still allowed.
    for (unsigned d = 0; d < 3; ++d) window_cell(m, 1, 22 + d, 5) = uint8_t(200 + d);
    places_t p = measure_places(m);
    EXPECT_EQ(p.decor[0].both, 3);
    EXPECT_EQ(p.decor[0].either, 6);
    EXPECT_EQ(joined(place_problems(p)), "");
    // Drop one of level 1's own: 3 of 5.
    window_cell(m, 1, 22, 3) = 3;
    p = measure_places(m);
    EXPECT_EQ(joined(place_problems(p)),
              "levels 0 and 1: they share 3 of the 5 decorations either uses, more than half\n");
}

struct alike_case_t {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    const char* expected;  // one of the lines reported
};

void PrintTo(const alike_case_t& c, std::ostream* os) { *os << c.name; }

class AlikeLevels : public ::testing::TestWithParam<alike_case_t> {};

TEST_P(AlikeLevels, AreReported) {
    std::vector<uint8_t> m = varied_map();
    GetParam().change(m);
    std::vector<std::string> problems = place_problems(measure_places(m));
    bool found = false;
    for (const std::string& p : problems) found = found || p == GetParam().expected;
    EXPECT_TRUE(found) << "expected: " << GetParam().expected << "\nreported:\n"
                       << joined(problems);
}

// Level 3's block drawn where level 2's is.
void copy_block_2_to_3(std::vector<uint8_t>& m) {
    for (unsigned row = 1; row < 16; ++row)
        for (unsigned col = 1; col < 29; ++col)
            if (window_cell(m, 3, col, row) == 2) window_cell(m, 3, col, row) = 3;
    for (unsigned row = 1; row < 16; ++row)
        for (unsigned col = 1; col < 29; ++col)
            if (window_cell(m, 2, col, row) == 2) window_cell(m, 3, col, row) = 2;
}

const alike_case_t ALIKE_CASES[] = {
    {"SameSolidGround", copy_block_2_to_3,
     "levels 2 and 3: 58 of the 58 inner cells solid in either are solid in both, more than half"},
    {"ExitsInFourCells",
     [](auto& m) {
         for (unsigned level = 1; level <= 3; ++level) {
             window_cell(m, level, 20 + level, 14) = 3;
             window_cell(m, level, 20, 14) = TILE_EXIT;
         }
     },
     "the exits stand in 4 different cells, fewer than 5"},
    {"SameDecorations",
     [](auto& m) {
         for (unsigned d = 0; d < 3; ++d) window_cell(m, 5, 22 + d, 3) = uint8_t(200 + 12 + d);
     },
     "levels 4 and 5: they share 3 of the 3 decorations either uses, more than half"},
    {"TooFewDecorations", [](auto& m) { window_cell(m, 6, 23, 3) = 3; },
     "level 6: 2 kinds of decoration, fewer than 3"},
    {"SignShowsAnotherNumber", [](auto& m) { write_sign(m, 2, 1, SIGN_ROW, 11); },
     "level 2: its sign shows 11, the exit asks for 10"},
    {"NoSign",
     [](auto& m) {
         for (unsigned col = 1; col <= 4; ++col) window_cell(m, 4, col, SIGN_ROW) = 3;
     },
     "level 4: no sign near the start shows the 14 coins its exit asks for"},
    {"SignOutOfSight",
     [](auto& m) {
         for (unsigned col = 1; col <= 3; ++col) window_cell(m, 0, col, SIGN_ROW) = 3;
         write_sign(m, 0, 1, SPAWN_ROW - SIGN_REACH_ROWS - 1, 3);
     },
     "level 0: no sign near the start shows the 3 coins its exit asks for"},
    {"SignTooFarRight",
     [](auto& m) {
         for (unsigned col = 1; col <= 3; ++col) window_cell(m, 1, col, SIGN_ROW) = 3;
         write_sign(m, 1, SPAWN_COL + SIGN_REACH_COLS, SIGN_ROW, 6);
     },
     "level 1: no sign near the start shows the 6 coins its exit asks for"},
    {"TwoNumbers", [](auto& m) { write_sign(m, 5, 6, SIGN_ROW + 1, 10); },
     "level 5: no sign near the start shows the 10 coins its exit asks for"},
};

INSTANTIATE_TEST_SUITE_P(Each, AlikeLevels, ::testing::ValuesIn(ALIKE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A row of digits longer than any number reads as a wrong sign, not as a
// number that wraps round to the target.
TEST(Places, ALongRowOfDigitsIsNoCoinTarget) {
    std::vector<uint8_t> m = varied_map();
    // Ten digits, the last one at the edge of sight: more than an int holds.
    for (unsigned col = 1; col <= SPAWN_COL + SIGN_REACH_COLS; ++col)
        window_cell(m, 2, col, SIGN_ROW) = uint8_t(TILE_SIGN_DIGIT_FIRST + 1 + col % 9);
    places_t p = measure_places(m);
    EXPECT_NE(p.sign[2], 10);
    EXPECT_NE(joined(place_problems(p)).find("level 2: its sign shows "), std::string::npos)
        << joined(place_problems(p));
}

// The farthest a sign may stand still counts.
TEST(Places, SignAtTheEdgeOfSight) {
    std::vector<uint8_t> m = varied_map();
    for (unsigned col = 1; col <= 3; ++col) window_cell(m, 0, col, SIGN_ROW) = 3;
    // Its digit on the last column and row in reach.
    write_sign(m, 0, SPAWN_COL + SIGN_REACH_COLS - 1, SPAWN_ROW - SIGN_REACH_ROWS, 3);
    EXPECT_EQ(measure_places(m).sign[0], 3);
}

}  // namespace
