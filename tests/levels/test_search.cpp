// The level checker's search: it plays fixture levels with the game's own
// step, finds exact paths that take exactly the coins and never die, says
// what it cannot reach, and leaves the map as it found it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture_map.hpp"
#include "game/map.hpp"
#include "levelcheck.hpp"

namespace {

// Frames to walk from the start to the fixture's exit at 1.3 pixels a frame:
// the exit counts once the player's corner is nearer its cell than the last.
constexpr size_t FEWEST_WALKING_FRAMES = size_t((FIXTURE_EXIT_COL * 8 - 4 - 16) / 1.3);

search_limits_t small_limits() {
    search_limits_t l;
    l.max_states_per_segment = 400000;
    l.max_segments = 12;
    return l;
}

// A one-cell-high corridor along the floor of level 0: no jumping anywhere.
void make_corridor(std::vector<uint8_t>& m) {
    for (unsigned col = 4; col < 29; ++col) window_cell(m, 0, col, 13) = 2;
}

TEST(LevelSearch, FinishesAFixtureLevelFromTheFirstGameFrame) {
    std::vector<uint8_t> m = fixture_map();
    const std::vector<uint8_t> original = m;
    use_map(&m);
    level_result_t r = solve_level(game_start_state(), small_limits());
    ASSERT_TRUE(r.solved);
    EXPECT_GE(r.inputs.size(), FEWEST_WALKING_FRAMES);
    EXPECT_TRUE(r.unreachable_coins.empty());
    EXPECT_EQ(r.end.level, 1u);
    EXPECT_EQ(r.end.p.x, 16.0f);
    EXPECT_EQ(r.end.p.y, 112.0f);
    EXPECT_TRUE(m == original) << "the search must leave the map as it was loaded";

    replay_result_t again = replay_level(game_start_state(), r.inputs);
    EXPECT_TRUE(again.exited);
    EXPECT_FALSE(again.died);
    EXPECT_EQ(again.frames, int(r.inputs.size()));
    EXPECT_EQ(again.end.level, 1u);
    EXPECT_TRUE(m == original);
}

TEST(LevelSearch, ChainsLevelsFromTheStateThePreviousLeft) {
    std::vector<uint8_t> m = fixture_map();
    use_map(&m);
    play_state_t state = game_start_state();
    for (uint level = 0; level < 3; ++level) {
        level_result_t r = solve_level(state, small_limits());
        ASSERT_TRUE(r.solved) << "level " << level;
        EXPECT_EQ(r.end.level, level + 1);
        state = r.end;
    }
}

TEST(LevelSearch, JumpsAPitRatherThanFallingOut) {
    std::vector<uint8_t> m = fixture_map();
    for (unsigned col = 20; col < 23; ++col) {
        window_cell(m, 0, col, 15) = 3;
        window_cell(m, 0, col, 16) = 3;
    }
    use_map(&m);
    level_result_t r = solve_level(game_start_state(), small_limits());
    ASSERT_TRUE(r.solved);
    bool jumped = false;
    for (uint8_t in : r.inputs) jumped = jumped || (in & INPUT_JUMP);
    EXPECT_TRUE(jumped);
    EXPECT_TRUE(replay_level(game_start_state(), r.inputs).exited);
}

TEST(LevelSearch, ReportsACoinOutOfReach) {
    std::vector<uint8_t> m = fixture_map();
    // The third coin floats five rows above the floor, out of any jump.
    window_cell(m, 0, FIXTURE_FIRST_COIN_COL + 2, 14) = 3;
    window_cell(m, 0, 16, 9) = 59;
    use_map(&m);
    level_result_t r = solve_level(game_start_state(), small_limits());
    EXPECT_FALSE(r.solved);
    EXPECT_FALSE(r.gave_up) << "an unreachable coin is known without searching";
    EXPECT_TRUE(r.inputs.empty());
    ASSERT_EQ(r.unreachable_coins.size(), 1u);
    auto cell = r.coin_cells[size_t(r.unreachable_coins[0])];
    EXPECT_EQ(cell.first, 16);
    EXPECT_EQ(cell.second, 9);
    EXPECT_TRUE(r.exit_reached);  // touched, with too few coins
}

TEST(LevelSearch, ReportsAnExitBehindAWall) {
    std::vector<uint8_t> m = fixture_map();
    for (unsigned row = 1; row < 15; ++row) window_cell(m, 0, 24, row) = 2;
    use_map(&m);
    level_result_t r = solve_level(game_start_state(), small_limits());
    EXPECT_FALSE(r.solved);
    EXPECT_TRUE(r.unreachable_coins.empty());
    EXPECT_FALSE(r.exit_reached);
}

TEST(LevelSearch, NeverPassesThroughAHiddenTrap) {
    std::vector<uint8_t> m = fixture_map();
    make_corridor(m);
    use_map(&m);
    EXPECT_TRUE(solve_level(game_start_state(), small_limits()).solved)
        << "the corridor alone can be walked";

    window_cell(m, 0, 20, 14) = 65;  // on the only way, and no room to jump it
    level_result_t r = solve_level(game_start_state(), small_limits());
    EXPECT_FALSE(r.solved);
    EXPECT_FALSE(r.exit_reached);
    EXPECT_EQ(window_cell(m, 0, 20, 14), 65) << "the trap stays hidden in the map";
}

TEST(LevelSearch, TakesExactlyTheLevelsCoins) {
    std::vector<uint8_t> m = fixture_map();
    make_corridor(m);
    window_cell(m, 0, 22, 14) = 59;  // a fourth coin nobody can walk around
    use_map(&m);
    level_result_t r = solve_level(game_start_state(), small_limits());
    EXPECT_FALSE(r.solved);
    EXPECT_TRUE(r.exit_reached);
    EXPECT_TRUE(r.unreachable_coins.empty());
    EXPECT_TRUE(r.gave_up) << "no order works, so the search stops at its budget";
}

TEST(LevelSearch, ReplaySeesADeath) {
    std::vector<uint8_t> m = fixture_map();
    window_cell(m, 0, 4, 14) = 71;
    use_map(&m);
    std::vector<uint8_t> walk_right(60, INPUT_RIGHT);
    replay_result_t r = replay_level(game_start_state(), walk_right);
    EXPECT_TRUE(r.died);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(window_cell(m, 0, 4, 14), 71);
}

TEST(CompletionRoom, PlayerComesToRestAtTheStartOnlyOverASolidFloor) {
    std::vector<uint8_t> m = fixture_map();
    use_map(&m);
    // Arriving with a fast fall, as from a long drop onto the last exit.
    play_state_t arrive{player_t{16.0f, 112.0f, 0.0f, 9.0f, 0, 7, 0, 0, 0}, COMPLETION_ROOM, {}};
    EXPECT_TRUE(rests_at_start(arrive, 60));

    for (unsigned col = 1; col < 4; ++col) window_cell(m, 7, col, 16) = 5;
    EXPECT_FALSE(rests_at_start(arrive, 60)) << "a one-row floor lets a fast faller through";
}

// The movement figures the levels are designed from (levels/README.md).
struct movement_case_t {
    const char* what;
    int size;
    bool possible;
};

// Level 0 of the fixture reshaped: a step of `cells` up to the exit.
void make_step(std::vector<uint8_t>& m, int cells) {
    window_cell(m, 0, FIXTURE_EXIT_COL, 14) = 3;
    for (unsigned col = 12; col < 29; ++col)
        for (int row = 15 - cells; row < 15; ++row) window_cell(m, 0, col, unsigned(row)) = 2;
    window_cell(m, 0, FIXTURE_EXIT_COL, unsigned(14 - cells)) = 57;
}

void make_pit(std::vector<uint8_t>& m, int cells) {
    for (int col = 12; col < 12 + cells; ++col) {
        window_cell(m, 0, unsigned(col), 15) = 3;
        window_cell(m, 0, unsigned(col), 16) = 3;
    }
}

// The third coin `rows` above the row the player stands in.
void make_high_coin(std::vector<uint8_t>& m, int rows) {
    window_cell(m, 0, FIXTURE_FIRST_COIN_COL + 2, 14) = 3;
    window_cell(m, 0, 15, unsigned(14 - rows)) = 59;
}

TEST(MovementLimits, StepsPitsAndCoinsWithinReach) {
    const movement_case_t cases[] = {
        {"step", 2, true}, {"step", 3, true}, {"step", 4, false},
        {"pit", 4, true},  {"pit", 5, false},
        {"coin", 3, true}, {"coin", 4, false},
    };
    for (const movement_case_t& c : cases) {
        std::vector<uint8_t> m = fixture_map();
        std::string what = c.what;
        if (what == "step") make_step(m, c.size);
        if (what == "pit") make_pit(m, c.size);
        if (what == "coin") make_high_coin(m, c.size);
        use_map(&m);
        level_result_t r = solve_level(game_start_state(), small_limits());
        EXPECT_EQ(r.solved, c.possible) << c.what << " of " << c.size;
        if (r.solved) {
            EXPECT_TRUE(replay_level(game_start_state(), r.inputs).exited);
        }
    }
}

struct script_case_t {
    std::vector<uint8_t> inputs;
    const char* text;
};

TEST(SolutionScript, RunsOfEqualInputsBecomeOneLine) {
    const script_case_t cases[] = {
        {{}, ""},
        {{INPUT_RIGHT, INPUT_RIGHT, INPUT_RIGHT}, "3 RIGHT\n"},
        {{0, 0, INPUT_RIGHT | INPUT_JUMP, INPUT_LEFT}, "2\n1 RIGHT SPACE\n1 LEFT\n"},
        {{INPUT_JUMP, INPUT_LEFT | INPUT_JUMP, INPUT_LEFT | INPUT_JUMP, 0},
         "1 SPACE\n2 LEFT SPACE\n1\n"},
    };
    for (const script_case_t& c : cases) EXPECT_EQ(script_lines(c.inputs), c.text);
}

}  // namespace
