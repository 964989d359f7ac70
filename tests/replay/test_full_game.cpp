// The whole game from the shipped assets, played by the level checker's
// solution: menu, Play Game, the seven levels, the completion message,
// Escape; the record it saves, a slower second run that keeps the best
// values, and the seed behind the screen shake.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "replay_harness.hpp"
#include "testdir.hpp"

namespace {

constexpr const char* NO_SOLUTION =
    "levels/solutions/full_run.txt is not there yet (the level checker writes it)";

// Frames of one played-through run, found in its trace.
struct run_marks_t {
    long long start = -1;     // the frame "Play Game" was chosen in
    long long finish = -1;    // the first frame with finished_game set
    long long back = -1;      // the first frame back on the menu after finishing
};

run_marks_t find_marks(const trace_t& t) {
    run_marks_t m;
    m.start = trace_find(t, "screen", "1");
    m.finish = trace_find(t, "finished_game", "1");
    for (long long k = m.finish; k >= 0 && k < (long long)t.rows.size(); ++k)
        if (trace_cell(t, std::size_t(k), "screen") == "0") {
            m.back = k;
            break;
        }
    return m;
}

bool holds_sound(const std::string& sounds, const std::string& sound) {
    std::string padded = ";" + sounds + ";";
    return padded.find(";" + sound + ";") != std::string::npos;
}

std::size_t count_sound(const std::string& sounds, const std::string& sound) {
    std::size_t n = 0;
    std::string padded = ";" + sounds + ";";
    for (std::size_t at = padded.find(";" + sound + ";"); at != std::string::npos;
         at = padded.find(";" + sound + ";", at + 1))
        ++n;
    return n;
}

struct FullGame : testing::Test {
    scoped_workdir dir;
    std::string script;
    void SetUp() override {
        copy_shipped_assets();
        script = shipped_full_run();
    }
};

TEST_F(FullGame, SolutionPlaysEveryLevelAndSavesTheRecord) {
    if (script.empty()) GTEST_SKIP() << NO_SOLUTION;
    replay_result_t r = run_script(script);
    ASSERT_EQ(r.status, 0) << r.err;
    trace_t t;
    ASSERT_TRUE(read_trace("trace.csv", &t));
    run_marks_t m = find_marks(t);
    ASSERT_EQ(m.start, 0) << "the solution chooses Play Game in frame 0";
    ASSERT_GT(m.finish, m.start) << "the game was never finished";
    ASSERT_GT(m.back, m.finish) << "Escape never took the game back to the menu";
    std::size_t finish = std::size_t(m.finish), back = std::size_t(m.back);

    // The completion room, with one death per level change and no other.
    EXPECT_EQ(trace_cell(t, finish, "level_no"), "7");
    EXPECT_EQ(trace_cell(t, finish, "deaths"), "7");
    long long deaths_seen = 0, coins_taken = 0, pickups_heard = 0;
    for (std::size_t k = 1; k <= finish; ++k) {
        long long deaths = trace_int(t, k, "deaths"), before = trace_int(t, k - 1, "deaths");
        std::string sounds = trace_cell(t, k, "sounds");
        if (deaths != before) {
            ++deaths_seen;
            EXPECT_EQ(deaths, before + 1) << "frame " << k;
            EXPECT_EQ(trace_int(t, k, "level_no"), trace_int(t, k - 1, "level_no") + 1)
                << "a death that was no level change, frame " << k;
            EXPECT_TRUE(holds_sound(sounds, "0@1")) << "frame " << k << ": " << sounds;
            EXPECT_EQ(trace_cell(t, k, "shake"), "7") << "frame " << k;
        }
        // Each coin is heard at half volume in the frame it is counted.
        long long coins = trace_int(t, k, "coins"), coins_before = trace_int(t, k - 1, "coins");
        if (coins == coins_before + 1) ++coins_taken;
        if (holds_sound(sounds, "2@0.5")) {
            EXPECT_EQ(coins, coins_before + 1) << "pickup heard without a coin, frame " << k;
        } else {
            EXPECT_NE(coins, coins_before + 1) << "coin taken in silence, frame " << k;
        }
        pickups_heard += (long long)count_sound(sounds, "2@0.5");
    }
    EXPECT_EQ(deaths_seen, 7);
    EXPECT_GT(coins_taken, 0);
    EXPECT_EQ(pickups_heard, coins_taken);

    // The clock: from the frame Play Game was chosen to the first frame the
    // finished game was drawn, by the pinned time of day.
    const long long expected_ms = pinned_ms_between(std::uint64_t(m.start), finish);
    EXPECT_EQ(trace_int(t, finish, "diff"), expected_ms);
    EXPECT_EQ(trace_int(t, back - 1, "diff"), expected_ms) << "the finished clock stands still";

    // Escape saved the run and went back to the menu, keeping the latest values.
    EXPECT_EQ(trace_cell(t, back, "level_no"), "0");
    EXPECT_EQ(trace_cell(t, back, "finished_game"), "0");
    EXPECT_EQ(trace_cell(t, back, "deaths"), "7");
    EXPECT_EQ(trace_int(t, back, "diff"), expected_ms);
    EXPECT_EQ(trace_int(t, back, "best_time"), expected_ms);
    EXPECT_EQ(trace_cell(t, back, "least_deaths"), "7");
    EXPECT_EQ(trace_cell(t, t.rows.size() - 1, "screen"), "0");

    std::string saved;
    ASSERT_TRUE(read_file("save.dat", &saved));
    const std::string ms = std::to_string(expected_ms);
    EXPECT_EQ(saved, ms + "," + ms + ",7,7");

    // A second, slower run in the same place: paused for two seconds before
    // its first game frame, so its time is longer and its deaths the same.
    // The record keeps the best time; the latest run is the slower one.
    const std::uint64_t pause = 120;
    r = run_script(script_with_pause(script, std::uint64_t(m.start) + 1, pause));
    ASSERT_EQ(r.status, 0) << r.err;
    trace_t t2;
    ASSERT_TRUE(read_trace("trace.csv", &t2));
    run_marks_t m2 = find_marks(t2);
    ASSERT_EQ(m2.finish, m.finish + 1 + (long long)pause) << "the pause changed the run";
    EXPECT_EQ(trace_cell(t2, std::size_t(m2.finish), "deaths"), "7");
    const long long slower_ms = pinned_ms_between(std::uint64_t(m2.start), std::uint64_t(m2.finish));
    EXPECT_GT(slower_ms, expected_ms);
    EXPECT_EQ(trace_int(t2, std::size_t(m2.finish), "best_time"), expected_ms)
        << "the record was loaded at start-up";
    ASSERT_TRUE(read_file("save.dat", &saved));
    EXPECT_EQ(saved, std::to_string(slower_ms) + "," + ms + ",7,7");
}

// rand() after srand(seed) as the screen shake draws it: two offsets per
// shaking frame, each (4 - -4) * (r / 2147483647) - 4 truncated toward zero.
std::vector<int> shake_offsets(unsigned int seed, int frames) {
    std::srand(seed);
    std::vector<int> offsets;
    for (int i = 0; i < 2 * frames; ++i)
        offsets.push_back(int(8.0 * (double(std::rand()) / 2147483647.0) + -4.0));
    return offsets;
}

TEST_F(FullGame, ShakeFollowsTheSeed) {
    if (script.empty()) GTEST_SKIP() << NO_SOLUTION;
    std::vector<int> seen[2];
    const unsigned int seeds[2] = {1, 4242};
    for (int s = 0; s < 2; ++s) {
        replay_result_t r = run_script(script, {"--seed", std::to_string(seeds[s])});
        ASSERT_EQ(r.status, 0) << r.err;
        trace_t t;
        ASSERT_TRUE(read_trace("trace.csv", &t));
        // The first shake: the first level change, 8 drawn frames.
        long long first = trace_find(t, "deaths", "1");
        ASSERT_GE(first, 0);
        for (std::size_t k = std::size_t(first); k < std::size_t(first) + 8; ++k) {
            EXPECT_EQ(trace_int(t, k, "shake"), 7 - (long long)(k - std::size_t(first)));
            seen[s].push_back(int(trace_int(t, k, "soff_x")));
            seen[s].push_back(int(trace_int(t, k, "soff_y")));
        }
        EXPECT_EQ(seen[s], shake_offsets(seeds[s], 8)) << "seed " << seeds[s];
        EXPECT_EQ(trace_cell(t, std::size_t(first) + 8, "shake"), "0");
        EXPECT_EQ(trace_cell(t, std::size_t(first) + 8, "soff_x"), "0");
    }
    EXPECT_NE(seen[0], seen[1]);
}

}  // namespace
