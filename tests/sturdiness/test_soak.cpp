// The soak: random play through the replay runner, a short run and a long
// one from the same seed, and the peak memory of each. The long run must
// not need more memory than the short one (beyond a small tolerance): a leak
// or a growing buffer shows here. The generator's idea of the screens is
// checked against the trace, so the play really went where it was meant to.
//
// The long run has 200,000 frames; GLIMMERPATH_SOAK_FRAMES=1000000 gives the
// long form (see docs/sturdiness.md).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "random_play.hpp"
#include "sturdy_common.hpp"
#include "testdir.hpp"

namespace {

constexpr std::uint64_t SHORT_FRAMES = 10000;
constexpr std::uint64_t LONG_FRAMES = 200000;
constexpr long TOLERANCE_KB = 1024;
constexpr std::uint32_t SEED = 7;
constexpr std::uint64_t SOLUTION_EVERY = 20000;  // frames of random play between solved runs

std::uint64_t long_frames() {
    const char* v = std::getenv("GLIMMERPATH_SOAK_FRAMES");
    std::uint64_t n = v ? std::strtoull(v, nullptr, 10) : 0;
    return n > SHORT_FRAMES ? n : LONG_FRAMES;
}

struct soak_run_t {
    process_result result;
    double seconds = 0;
};

soak_run_t run_soak(const std::string& script) {
    process_options o;
    o.timeout_s = 1800;
    if (SANITIZED) {
        // Freed blocks wait in AddressSanitizer's quarantine (up to 256 MiB),
        // which would read as growth; without it the peak is the live heap.
        const char* asan = std::getenv("ASAN_OPTIONS");
        o.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                        ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
    }
    auto start = std::chrono::steady_clock::now();
    soak_run_t run{run_replay_script(script, true, o), 0};
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

// Reads the trace a line at a time (a long run's is far too big to hold):
// counts frames per screen and finished runs, and checks every predicted
// frame against the generator's screens.
struct trace_summary_t {
    std::uint64_t rows = 0, menu = 0, game = 0, pause = 0, stats = 0;
    int finished = 0;  // runs that reached the completion message
    std::string last_running;
    std::uint64_t last_frame = 0;
    std::uint64_t first_mismatch = UINT64_MAX;
};

bool summarize_trace(const std::string& path, const random_play_t& play, trace_summary_t* s) {
    std::ifstream f(path);
    std::string line;
    if (!std::getline(f, line)) return false;
    std::size_t col_screen = 0, col_paused = 0, col_running = 0, col_finished = 0, col = 0;
    for (std::size_t start = 0, i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] != ',') continue;
        std::string name = line.substr(start, i - start);
        if (name == "screen") col_screen = col;
        if (name == "paused") col_paused = col;
        if (name == "running") col_running = col;
        if (name == "finished_game") col_finished = col;
        ++col;
        start = i + 1;
    }
    std::string previous_finished = "0";
    while (std::getline(f, line)) {
        std::string cells[4], frame;
        for (std::size_t start = 0, i = 0, c = 0; i <= line.size(); ++i) {
            if (i < line.size() && line[i] != ',') continue;
            std::string cell = line.substr(start, i - start);
            if (c == 0) frame = cell;
            if (c == col_screen) cells[0] = cell;
            if (c == col_paused) cells[1] = cell;
            if (c == col_running) cells[2] = cell;
            if (c == col_finished) cells[3] = cell;
            ++c;
            start = i + 1;
        }
        std::uint64_t k = s->rows++;
        const std::string& screen = cells[0];
        if (screen == "0") ++s->menu;
        if (screen == "2") ++s->stats;
        if (screen == "1") ++(cells[1] == "1" ? s->pause : s->game);
        if (cells[3] == "1" && previous_finished != "1") ++s->finished;
        previous_finished = cells[3];
        if (k < play.screen.size() && play.screen[k] != UNPREDICTED &&
            s->first_mismatch == UINT64_MAX &&
            (screen != std::to_string(play.screen[k]) || cells[1] != std::to_string(play.paused[k])))
            s->first_mismatch = k;
        s->last_running = cells[2];
        s->last_frame = std::strtoull(frame.c_str(), nullptr, 10);
    }
    return true;
}

TEST(Soak, RandomPlayKeepsItsMemoryFromTenThousandFramesOn) {
    scoped_workdir dir;
    copy_shipped_assets();
    std::string solution = shipped_solution();
    std::uint64_t frames = long_frames();

    random_play_options_t long_options;
    long_options.frames = frames;
    long_options.seed = SEED;
    long_options.solution = solution;
    long_options.solution_every = SOLUTION_EVERY;
    long_options.predict = true;
    random_play_t long_play = make_random_play(long_options);
    random_play_options_t short_options = long_options;
    short_options.frames = SHORT_FRAMES;
    random_play_t short_play = make_random_play(short_options);
    ASSERT_EQ(long_play.frames, frames);
    ASSERT_EQ(short_play.frames, SHORT_FRAMES);
    // The runner holds its script in memory: both hold the same amount.
    ASSERT_LE(short_play.script.size(), long_play.script.size());
    std::string padded = short_play.script;
    while (padded.size() + 80 < long_play.script.size()) padded += "# " + std::string(77, '.') + "\n";
    padded += "#" + std::string(long_play.script.size() - padded.size() - 1, '.');
    ASSERT_EQ(padded.size(), long_play.script.size());

    write_file("save.dat", "83456,80000,3,2");
    soak_run_t short_run = run_soak(padded);
    ASSERT_TRUE(short_run.result.exited) << "signal " << short_run.result.signal;
    ASSERT_EQ(short_run.result.status, 0) << short_run.result.err;
    trace_summary_t s0;
    ASSERT_TRUE(summarize_trace("trace.csv", short_play, &s0));
    EXPECT_EQ(s0.rows, SHORT_FRAMES);
    EXPECT_EQ(s0.first_mismatch, UINT64_MAX) << "the screens left the generator's idea";

    write_file("save.dat", "83456,80000,3,2");
    soak_run_t long_run = run_soak(long_play.script);
    ASSERT_TRUE(long_run.result.exited) << "signal " << long_run.result.signal;
    ASSERT_EQ(long_run.result.status, 0) << long_run.result.err;
    trace_summary_t s;
    ASSERT_TRUE(summarize_trace("trace.csv", long_play, &s));
    EXPECT_EQ(s.rows, frames);
    EXPECT_EQ(s.last_frame, frames - 1);
    EXPECT_EQ(s.last_running, "1") << "the game must not have left by itself";
    EXPECT_EQ(s.first_mismatch, UINT64_MAX) << "the screens left the generator's idea";
    const play_counts_t& c = long_play.counts;
    EXPECT_EQ(s.finished, c.solutions) << "every solved run reaches the completion message";
    EXPECT_GT(c.pauses, 0);
    EXPECT_GT(c.restarts, 0);
    EXPECT_GT(c.back_to_menu, 0);
    EXPECT_GT(c.stats_visits, 0);
    EXPECT_GT(c.resets, 0);

    std::printf("soak: %llu frames in %.1f s (%.0f frames/s), peak RSS %ld KiB; "
                "%llu frames in %.1f s (%.0f frames/s), peak RSS %ld KiB; growth %ld KiB (allowed %ld)\n",
                static_cast<unsigned long long>(SHORT_FRAMES), short_run.seconds,
                double(SHORT_FRAMES) / short_run.seconds, short_run.result.max_rss_kb,
                static_cast<unsigned long long>(frames), long_run.seconds,
                double(frames) / long_run.seconds, long_run.result.max_rss_kb,
                long_run.result.max_rss_kb - short_run.result.max_rss_kb, TOLERANCE_KB);
    std::printf("soak play: menu %llu, game %llu, paused %llu, stats %llu, solved runs %d "
                "(%llu frames); %d pauses, %d restarts, %d back to menu, %d stats visits, "
                "%d Scores without a file, %d resets\n",
                static_cast<unsigned long long>(s.menu), static_cast<unsigned long long>(s.game),
                static_cast<unsigned long long>(s.pause), static_cast<unsigned long long>(s.stats),
                c.solutions, static_cast<unsigned long long>(c.solution_frames), c.pauses,
                c.restarts, c.back_to_menu, c.stats_visits, c.scores_refused, c.resets);
    EXPECT_LE(long_run.result.max_rss_kb, short_run.result.max_rss_kb + TOLERANCE_KB);
}

}  // namespace
