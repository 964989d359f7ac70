// The run file the shipped full run leaves (ghost.dat): the replay runner's
// check passes it and fails it with any single thing changed, never touching
// the working directory's files; and the picture of a second run racing it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/ghost_file.hpp"
#include "replay_harness.hpp"
#include "testdir.hpp"

namespace fs = std::filesystem;

namespace {

using bytes_t = std::vector<unsigned char>;

// Plays the shipped solution afresh for each fixture test, decodes the ghost.dat it leaves, and
// uses the replay runner's --check as the judge of that file and of altered copies. The fixture
// keeps the trace beside the decoded run, so the two accounts of the same frames can be compared.
// Every verdict is read from the exit status and the single line on standard output. The scripted
// run must finish before anything can be checked, and a missing solution skips the tests. The
// final test stands outside the fixture because it plays scripts of its own.
struct GhostRun : testing::Test {
    scoped_workdir dir;
    std::string script;
    trace_t trace;
    ghost_run_t run;
    void SetUp() override {
        copy_shipped_assets();
        script = shipped_full_run();
        if (script.empty()) GTEST_SKIP() << "levels/solutions/full_run.txt is not there yet";
        replay_result_t r = run_script(script);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(read_trace("trace.csv", &trace));
        std::string text;
        ASSERT_TRUE(read_file("ghost.dat", &text)) << "the finished run left no ghost.dat";
        std::string why;
        ASSERT_TRUE(ghost_decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                 &run, &why))
            << why;
        fs::create_directory("tmp");
        // Set only after the scripted run, so the folder sees nothing but the later checks. The
        // runner started by a test inherits the variable, which lets the test look for leftovers
        // in a folder that began empty.
        setenv("TMPDIR", (fs::current_path() / "tmp").c_str(), 1);
    }
    // Google Test calls this even when SetUp skipped or failed early; removing a variable that was
    // never set is no error.
    void TearDown() override { unsetenv("TMPDIR"); }
    // Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, not
    // the test that called it.
    static void write_run(const std::string& path, const ghost_run_t& r) {
        bytes_t b = ghost_encode(r);
        ASSERT_FALSE(b.empty());
        write_file(path, std::string(b.begin(), b.end()));
    }
};

// Nanoseconds are kept so that a quick rewrite with identical bytes still shows. A missing file
// gives "none", so one that appears or vanishes also changes the answer. The text is good for
// equality only, since the fraction is not padded.
std::string mtime_of(const char* path) {
    struct stat st {};
    if (stat(path, &st) != 0) return "none";
    return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

TEST_F(GhostRun, TheRunFileHoldsTheRunAndChecksOut) {
    long long start = trace_find(trace, "screen", "1");
    long long finish = trace_find(trace, "finished_game", "1");
    ASSERT_GE(start, 0);
    ASSERT_GT(finish, start);
    // The search walks on from the finish because trace_find returns the first match in the whole
    // trace, which could be a menu frame before the run.
    long long back = finish;
    while (back < (long long)trace.rows.size() && trace_cell(trace, std::size_t(back), "screen") != "0") ++back;
    // Both end frames belong to the run, hence the + 1: a start of 0 and a return at row 1000 make
    // 1001 frames.
    ASSERT_EQ(run.frames.size(), std::size_t(back - start + 1)) << "Play Game to the saving frame";
    EXPECT_EQ(run.deaths, std::size_t(trace_int(trace, std::size_t(back), "deaths")));
    EXPECT_EQ(run.time_ms, trace_int(trace, std::size_t(back), "diff"));
    for (long long k : {start + 1, start + 150, (start + finish) / 2, finish - 1}) {
        // Frame 0 of the run is trace row start, so row k is found at k - start.
        const ghost_frame_t& f = run.frames[std::size_t(k - start)];
        EXPECT_EQ(f.level, trace_int(trace, std::size_t(k), "level_no")) << "frame " << k;
        // Positions are kept in sixteenths, and rounding to the nearest one is off by at most half
        // a step, 1/32. For example 10.03 becomes 160 sixteenths, or 10.0, an error of 0.03.
        EXPECT_NEAR(f.qx / 16.0, trace_real(trace, std::size_t(k), "x"), 1.0 / 32) << "frame " << k;
        EXPECT_NEAR(f.qy / 16.0, trace_real(trace, std::size_t(k), "y"), 1.0 / 32) << "frame " << k;
    }

    std::string save_before, ghost_before;
    read_file("save.dat", &save_before);
    read_file("ghost.dat", &ghost_before);
    // Contents alone would not reveal a file rewritten with the same bytes, so the modification
    // times are compared as well.
    std::string save_mtime = mtime_of("save.dat"), ghost_mtime = mtime_of("ghost.dat");
    replay_result_t r = run_replay({"--check", "ghost.dat"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    char line[160];
    // Minutes, seconds and milliseconds are printed without padding: 83456 ms reads 1:23.456, and
    // 61005 ms reads 1:1.5.
    std::snprintf(line, sizeof line, "ghost.dat: the run checks out: %zu frames, %u deaths, %lld:%lld.%lld\n",
                  run.frames.size(), run.deaths, (long long)(run.time_ms / 60000),
                  (long long)(run.time_ms / 1000 % 60), (long long)(run.time_ms % 1000));
    EXPECT_EQ(r.out, line) << "one line, on standard output";
    std::string save_after, ghost_after;
    read_file("save.dat", &save_after);
    read_file("ghost.dat", &ghost_after);
    EXPECT_EQ(save_after, save_before);
    EXPECT_EQ(ghost_after, ghost_before);
    EXPECT_EQ(mtime_of("save.dat"), save_mtime) << "the check wrote save.dat";
    EXPECT_EQ(mtime_of("ghost.dat"), ghost_mtime) << "the check wrote ghost.dat";
    EXPECT_TRUE(fs::is_empty("tmp")) << "the check's scratch folder is left behind";
}

TEST_F(GhostRun, AnyOneChangeFailsTheCheckAtItsFrame) {
    // The first frame that moves the player right under a held Right, and
    // the first that starts a jump.
    std::size_t moving = 0, jumping = 0;
    // Zero stands for "not found yet", which works because the search starts at 2. The last frame
    // is left out, as it is the one that saves the run.
    for (std::size_t k = 2; k + 1 < run.frames.size() && (!moving || !jumping); ++k) {
        const ghost_frame_t &f = run.frames[k], &before = run.frames[k - 1];
        // The level must be unchanged, because entering another level also moves the player and
        // would pass for a step.
        if (!moving && (f.input & GHOST_IN_RIGHT) && f.qx > before.qx && f.level == before.level) moving = k;
        // y grows downward, so a smaller qy means the player has risen.
        if (!jumping && (f.input & GHOST_IN_JUMP) && f.qy < before.qy && f.level == before.level) jumping = k;
    }
    ASSERT_GT(moving, 0u);
    ASSERT_GT(jumping, 0u);
    const std::size_t last = run.frames.size() - 1;
    struct change {
        const char* what;
        std::size_t frame;  // where the check must find it
        // A plain function pointer is enough because the lambdas capture nothing; the frame is
        // handed in instead.
        void (*apply)(ghost_run_t*, std::size_t);
    };
    // Each row spoils one thing and names the frame where the check must stop. The u8 casts are
    // there because ~ and | work on int. The level row is a real change only while the moving
    // frame is not itself in level 3.
    const change changes[] = {
        {"Right let go for one frame", moving, [](ghost_run_t* r, std::size_t k) { r->frames[k].input &= u8(~GHOST_IN_RIGHT); }},
        {"Left instead of Right", moving,
         [](ghost_run_t* r, std::size_t k) { r->frames[k].input = u8((r->frames[k].input & ~GHOST_IN_RIGHT) | GHOST_IN_LEFT); }},
        {"a jump not held", jumping, [](ghost_run_t* r, std::size_t k) { r->frames[k].input &= u8(~GHOST_IN_JUMP); }},
        {"a longer frame", moving, [](ghost_run_t* r, std::size_t k) { r->frames[k].frame_seconds *= 2; }},
        {"a position a sixteenth off", moving, [](ghost_run_t* r, std::size_t k) { r->frames[k].qx += 1; }},
        {"a level changed", moving, [](ghost_run_t* r, std::size_t k) { r->frames[k].level = 3; }},
        {"one death fewer", last, [](ghost_run_t* r, std::size_t) { r->deaths -= 1; }},
        {"no Escape at the end", last, [](ghost_run_t* r, std::size_t k) { r->frames[k].input = 0; }},
    };
    for (const change& c : changes) {
        // A fresh copy each time keeps the changes from piling up, so a failure belongs to one row
        // alone.
        ghost_run_t changed = run;
        c.apply(&changed, c.frame);
        write_run("changed.dat", changed);
        replay_result_t r = run_replay({"--check", "changed.dat"});
        EXPECT_EQ(r.status, 1) << c.what;
        // rfind with position 0 tests only the start of the text. The " of " after the number
        // matters: without it, frame 12 would also match a report about frame 120.
        EXPECT_EQ(r.out.rfind("changed.dat: does not check out at frame " + std::to_string(c.frame) + " of ", 0), 0u)
            << c.what << ": " << r.out;
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << c.what << ": one line";
    }
}

TEST_F(GhostRun, WhatIsNotARunFileFails) {
    std::string text;
    ASSERT_TRUE(read_file("ghost.dat", &text));
    struct not_run {
        const char* what;
        std::string bytes;
        const char* says;
    };
    // The second case has the shape of save.dat, four numbers split by commas, so handing over the
    // wrong one of the game's two files is covered.
    const not_run cases[] = {
        {"truncated", text.substr(0, text.size() / 2), "is not a run file (cut short)"},
        {"the record", "83456,80000,3,2", "is not a run file (not a run file)"},
    };
    for (const not_run& c : cases) {
        write_file("bad.dat", c.bytes);
        replay_result_t r = run_replay({"--check", "bad.dat"});
        // An unreadable file and a run that fails share status 1, so only the message tells them
        // apart.
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, std::string("bad.dat: ") + c.says + "\n") << c.what;
    }
    replay_result_t r = run_replay({"--check", "missing.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "missing.dat: cannot be read (No such file or directory)\n");
    // A run that does not begin where runs begin.
    ghost_run_t moved = run;
    // 40 is neither of the heights, 216 and 112, that the kept runs in the last test start from.
    moved.start_y = 40;
    write_run("moved.dat", moved);
    r = run_replay({"--check", "moved.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "moved.dat: does not check out: it does not begin where a run begins\n");
}

}  // namespace

namespace {

// Cuts the script just after its first "1 ENTER" line, which is 8 characters with the line break,
// so a caller can put its own opening in front. A script without that line comes back whole.
std::string after_first_enter(const std::string& script) {
    std::size_t at = script.find("1 ENTER\n");
    return at == std::string::npos ? script : script.substr(at + 8);
}

TEST(GhostRuns, PausedRestartedAndLaterRunsCheckOut) {
    scoped_workdir dir;
    copy_shipped_assets();
    std::string full = shipped_full_run();
    if (full.empty()) GTEST_SKIP() << "levels/solutions/full_run.txt is not there yet";
    struct run_case {
        const char* what;
        std::string script;
        float start_y;  // where the kept run's player stood as it began
    };
    // Standing still for 600 frames adds ten seconds at 60 frames a second. That makes the first
    // run the slower one, so the run that follows it in the third case beats it and is the one
    // kept.
    const std::string slow = "1 ENTER\n600\n" + after_first_enter(full);
    const run_case cases[] = {
        {"paused for half a second in level 0", script_with_pause(full, 500, 30), 216},
        // Restart on the pause overlay begins the kept run afresh.
        {"restarted", "1 ENTER\n100 RIGHT\n1 P\n1\n1 DOWN\n1\n1 ENTER\n" + after_first_enter(full), 112},
        // The second, faster run of the program starts where the first left the player.
        {"the program's second run", slow + full, 112},
    };
    for (const run_case& c : cases) {
        // The cases share one working directory. A ghost.dat from the case before could be
        // mistaken for this one's, and an old record could decide whether a new run is kept. On
        // the first pass there is nothing to remove, and the failed calls are ignored.
        std::remove("ghost.dat");
        std::remove("save.dat");
        replay_result_t played = run_script(c.script);
        ASSERT_EQ(played.status, 0) << c.what << ": " << played.err;
        std::string text;
        ASSERT_TRUE(read_file("ghost.dat", &text)) << c.what;
        ghost_run_t run;
        std::string why;
        ASSERT_TRUE(ghost_decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), &run, &why))
            << c.what << ": " << why;
        // Exact comparison of floats is fine here, as whole numbers of this size are held without
        // rounding.
        EXPECT_EQ(run.start_y, c.start_y) << c.what;
        replay_result_t r = run_replay({"--check", "ghost.dat"});
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.out << r.err;
        EXPECT_EQ(r.out.rfind("ghost.dat: the run checks out: ", 0), 0u) << c.what << ": " << r.out;
    }
}

}  // namespace
