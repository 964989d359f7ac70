// The fairness measures: route scripts read back what they wrote, jump
// presses move as a whole, arrivals that kill or drop out are caught, hidden
// spikes are told apart by their shimmer and by the way through, the press
// window tells a forgiving spike from a tight one, and the simulated player
// finishes plain levels and repeats itself for a seed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture_map.hpp"
#include "game/map.hpp"
#include "levelcheck.hpp"

namespace {

constexpr uint8_t R = INPUT_RIGHT;
constexpr uint8_t L = INPUT_LEFT;
constexpr uint8_t J = INPUT_JUMP;
constexpr uint8_t SPIKE_UP = TILE_TRAP_FIRST;
constexpr uint8_t HIDDEN_UP = TILE_TRAP_HIDDEN_FIRST;

search_limits_t small_limits() {
    search_limits_t l;
    l.max_states_per_segment = 400000;
    l.max_segments = 12;
    return l;
}

TEST(RouteScript, ReadsBackWhatItWrites) {
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        {0, 0, 0},
        {R, R, R | J, R | J, L, L | J, J, 0},
        {L | R, L | R | J},
    };
    for (const auto& inputs : cases) {
        std::vector<uint8_t> back{9};
        ASSERT_TRUE(parse_script("# a comment\n" + script_lines(inputs), &back));
        EXPECT_EQ(back, inputs) << script_lines(inputs);
    }
}

TEST(RouteScript, RefusesWhatIsNotAReplayOfMoves) {
    const char* bad[] = {"3 JUMP\n", "RIGHT\n", "x RIGHT\n", "2 RIGHTSPACE\n", "99999999 RIGHT\n"};
    for (const char* text : bad) {
        std::vector<uint8_t> out;
        EXPECT_FALSE(parse_script(text, &out)) << text;
    }
}

TEST(JumpPresses, AreRunsOfHeldJumpAndMoveWhole) {
    const std::vector<uint8_t> route = {R, R | J, R | J, R, R, J, J, J, 0, 0};
    std::vector<press_t> presses = jump_presses(route);
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].first, 1);
    EXPECT_EQ(presses[0].length, 2);
    EXPECT_EQ(presses[1].first, 5);
    EXPECT_EQ(presses[1].length, 3);

    struct shift_case_t {
        int press;
        int by;
        std::vector<uint8_t> want;
    };
    const shift_case_t cases[] = {
        {0, 1, {R, R, R | J, R | J, R, J, J, J, 0, 0}},
        {0, -1, {R | J, R | J, R, R, R, J, J, J, 0, 0}},
        {0, -2, {R | J, R, R, R, R, J, J, J, 0, 0}},    // clipped at the start
        {1, 2, {R, R | J, R | J, R, R, 0, 0, J, J, J}},
        {1, 4, {R, R | J, R | J, R, R, 0, 0, 0, 0, J}},  // clipped at the end
    };
    for (const shift_case_t& c : cases)
        EXPECT_EQ(shift_press(route, presses[size_t(c.press)], c.by), c.want)
            << "press " << c.press << " by " << c.by;
}

struct arrival_case_t {
    const char* what;
    unsigned col, row;
    uint8_t id;
    const char* fault;  // nullptr: a fair arrival
};

TEST(Arrivals, CatchEveryHeldInputThatKillsOrDropsOut) {
    const arrival_case_t cases[] = {
        {"plain floor", 0, 0, 0, nullptr},
        {"a spike ahead", 9, 14, SPIKE_UP, "holding Right dies"},
        {"a spike behind", 1, 14, SPIKE_UP, "holding Left dies"},
        {"a spike on the start", 2, 14, SPIKE_UP, "holding nothing dies"},
        {"a pit ahead", 8, 15, 3, "holding Right falls out"},
    };
    for (const arrival_case_t& c : cases) {
        std::vector<uint8_t> m = fixture_map();
        if (c.id != 0) {
            window_cell(m, 1, c.col, c.row) = c.id;
            if (c.id == 3) {  // two cells wide, through to the bottom
                for (unsigned col = c.col; col <= c.col + 1; ++col)
                    for (unsigned row = c.row; row <= 16; ++row) window_cell(m, 1, col, row) = 3;
            }
        }
        use_map(&m);
        play_state_t start{player_t{16.0f, 112.0f, 0, 0, 0, 0, 0, 0, 0}, 1, {}};
        std::vector<std::string> faults = arrival_faults(start);
        if (!c.fault) {
            EXPECT_TRUE(faults.empty()) << c.what << ": " << faults.front();
            continue;
        }
        bool found = false;
        for (const std::string& f : faults) found = found || f.find(c.fault) == 0;
        EXPECT_TRUE(found) << c.what << ": expected " << c.fault;
    }
}

TEST(HiddenSpikes, AreListedWithTheirShimmerAndTheWayThrough) {
    std::vector<uint8_t> m = fixture_map();
    window_cell(m, 0, 12, 14) = HIDDEN_UP;  // on the floor the level is walked along
    window_cell(m, 0, 12, 13) = TILE_TELL;
    window_cell(m, 0, 20, 14) = HIDDEN_UP;  // on the way too, but unmarked
    window_cell(m, 0, 15, 3) = HIDDEN_UP;   // high above the way
    use_map(&m);
    std::vector<hidden_spike_t> all = hidden_spikes(&m, game_start_state(), small_limits());
    ASSERT_EQ(all.size(), 3u);
    // Row by row, top first.
    EXPECT_EQ(all[0].col, 15);
    EXPECT_FALSE(all[0].tell);
    EXPECT_FALSE(all[0].on_route);
    EXPECT_EQ(all[1].col, 12);
    EXPECT_TRUE(all[1].tell);
    EXPECT_TRUE(all[1].on_route);
    EXPECT_EQ(all[1].tell_col, 12);
    EXPECT_EQ(all[1].tell_row, 13);
    EXPECT_EQ(all[2].col, 20);
    EXPECT_FALSE(all[2].tell);
    EXPECT_TRUE(all[2].on_route);
    EXPECT_EQ(window_cell(m, 0, 12, 14), HIDDEN_UP) << "the map is handed back as it was";
}

// The lesson before the first hidden spike: the pair it needs, and when and
// with how many coins a route comes to it. The route walks right from the
// start of level 1 for a second and a half (to about column 13).
TEST(Lesson, IsThePairARouteComesToAndCountsItsCost) {
    struct lesson_case_t {
        const char* what;
        bool shimmer, shown_beside, coin_before;
        unsigned col;  // of the hidden spike, on the floor's row
        bool found;
        bool reached;
        int coins;
    };
    const lesson_case_t cases[] = {
        {"a cheap lesson", true, true, false, 9, true, true, 0},
        {"a coin taken on the way", true, true, true, 9, true, true, 1},
        {"no shown spike beside it", true, false, false, 9, false, false, 0},
        {"no shimmer over it", false, true, false, 9, false, false, 0},
        {"out of the route's reach", true, true, false, 24, true, false, 0},
    };
    const std::vector<uint8_t> route(90, R);
    for (const lesson_case_t& c : cases) {
        std::vector<uint8_t> m = fixture_map();
        for (unsigned col = FIXTURE_FIRST_COIN_COL; col < 27; ++col)
            window_cell(m, 1, col, 14) = 3;  // the fixture's coins out of the way
        if (c.coin_before) window_cell(m, 1, 5, 14) = 59;
        window_cell(m, 1, c.col, 14) = HIDDEN_UP;
        if (c.shimmer) window_cell(m, 1, c.col, 13) = TILE_TELL;
        if (c.shown_beside) window_cell(m, 1, c.col + 1, 14) = SPIKE_UP;
        use_map(&m);
        play_state_t start{player_t{16.0f, 112.0f, 0, 0, 0, 0, 0, 0, 0}, 1, {}};
        lesson_t lesson = find_lesson(m, start, route);
        EXPECT_EQ(lesson.found, c.found) << c.what;
        if (!c.found) continue;
        EXPECT_EQ(lesson.col, int(c.col)) << c.what;
        EXPECT_EQ(lesson.row, 14) << c.what;
        EXPECT_EQ(lesson.frames >= 0, c.reached) << c.what << ": frames " << lesson.frames;
        if (!c.reached) continue;
        // Within a cell of the hidden spike at column 9 (nearest cell 8): some
        // 44 pixels on, at 1.3 pixels a frame once up to speed.
        EXPECT_GT(lesson.frames, 20) << c.what;
        EXPECT_LT(lesson.frames, 60) << c.what;
        EXPECT_EQ(lesson.coins, c.coins) << c.what;
    }
}

TEST(PressWindow, TellsAForgivingSpikeFromATightRow) {
    struct window_case_t {
        unsigned spikes;  // in a row on the floor, from column 15
        int at_least;
        int at_most;
    };
    const window_case_t cases[] = {{1, 5, 8}, {3, 0, 2}};
    for (const window_case_t& c : cases) {
        std::vector<uint8_t> m = fixture_map();
        for (unsigned i = 0; i < c.spikes; ++i) window_cell(m, 0, 15 + i, 14) = SPIKE_UP;
        use_map(&m);
        forgiving_route_t fr = find_forgiving_route(game_start_state(), small_limits(), 8);
        ASSERT_TRUE(fr.found) << c.spikes << " spikes";
        ASSERT_FALSE(fr.windows.empty());
        EXPECT_GE(fr.window, c.at_least) << c.spikes << " spikes";
        EXPECT_LE(fr.window, c.at_most) << c.spikes << " spikes";
        for (const press_t& press : jump_presses(fr.inputs))
            EXPECT_GE(press_window(game_start_state(), fr.inputs, press, 8), fr.window);
        EXPECT_TRUE(route_finishes(game_start_state(), fr.inputs, nullptr, nullptr));
    }
}

// A route out along a walk (x 0..100, coin 1 taken at x 100), back along it,
// then up a step to a higher walk: frame j is at x j going out, at x 200 - j
// coming back.
std::vector<bot_seen_t> out_and_back() {
    std::vector<bot_seen_t> along;
    for (int j = 0; j <= 100; ++j) along.push_back({float(j), 112, j < 100 ? 0 : 1});
    for (int j = 101; j <= 200; ++j) along.push_back({float(200 - j), 112, 1});
    for (int j = 201; j <= 260; ++j) along.push_back({float(j - 200), 72, 1});
    return along;
}

TEST(BotRoutePoint, MatchesOnCoinsHeldAndGoesBackWhenOffTheRoute) {
    const std::vector<bot_seen_t> along = out_and_back();
    struct case_t {
        const char* what;
        bot_seen_t seen;
        int expected;   // the frame the bot takes itself to be at
        bool off_route;  // before
        int frame;      // the match
        bool now_off;
    };
    const case_t cases[] = {
        {"going out, before the coin", {40, 112, 0}, 40, false, 40, false},
        {"the same spot coming back, coin held", {40, 112, 1}, 160, false, 160, false},
        {"the same spot with the coin, expected going out", {40, 112, 1}, 40, false, 160, false},
        {"without the coin past where it lies: the frame before it", {100, 112, 0}, 150, false, 99, false},
        {"on the higher walk", {30, 72, 1}, 230, false, 230, false},
        {"fell from the higher walk to the lower: on the lower", {30, 112, 1}, 230, false, 170, false},
        {"far below the coin's stretch: off it, back to the coinless way", {50, 160, 1}, 50, false, 50, true},
        {"off the route, a frame with fewer coins: still off", {50, 112, 1}, 50, true, 50, true},
        {"off the route, the way back holds its coins: on again", {100, 112, 1}, 100, true, 100, false},
    };
    // The expected frame pulls a match a frame or two its way.
    for (const case_t& c : cases) {
        route_match_t m = bot_route_point(along, c.seen, c.expected, c.off_route);
        EXPECT_NEAR(m.frame, c.frame, 3) << c.what;
        EXPECT_EQ(m.off_route, c.now_off) << c.what;
    }
}

TEST(Bot, FinishesAPlainLevelAtOnceAndRepeatsItselfForASeed) {
    std::vector<uint8_t> m = fixture_map();
    window_cell(m, 0, 15, 14) = SPIKE_UP;
    use_map(&m);
    forgiving_route_t fr = find_forgiving_route(game_start_state(), small_limits(), 8);
    ASSERT_TRUE(fr.found);
    bot_params_t bp;
    bot_level_t a = bot_play_level(game_start_state(), fr.inputs, 7, bp);
    bot_level_t b = bot_play_level(game_start_state(), fr.inputs, 7, bp);
    EXPECT_TRUE(a.finished);
    EXPECT_EQ(a.attempts, b.attempts);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.attempts, 1 + a.deaths + a.falls + a.restarts);
    // A spike the route clears by seven frames either way: a person's error
    // of three frames almost never hits it.
    int deaths = 0;
    for (uint64_t seed = 1; seed <= 40; ++seed)
        deaths += bot_play_level(game_start_state(), fr.inputs, seed, bp).deaths;
    EXPECT_LE(deaths, 4);
    // A route of bare walking takes no attempt more.
    window_cell(m, 0, 15, 14) = 3;
    bot_level_t walk = bot_play_level(game_start_state(), std::vector<uint8_t>(300, R), 3, bp);
    EXPECT_TRUE(walk.finished);
    EXPECT_EQ(walk.attempts, 1);
}

}  // namespace
