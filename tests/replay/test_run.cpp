// The whole program run headless through the replay runner, on the shipped
// assets: script and option faults, frame and press semantics, the pinned
// clock, frame time and seed, how a run ends, and the same run twice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "replay_harness.hpp"
#include "testdir.hpp"

namespace {

struct ReplayRun : testing::Test {
    scoped_workdir dir;
    void SetUp() override { copy_shipped_assets(); }

    // Runs the script with a trace and reads the trace back.
    trace_t play(const std::string& script, const std::vector<std::string>& args = {},
                 int expected_status = 0) {
        replay_result_t r = run_script(script, args);
        EXPECT_EQ(r.status, expected_status) << r.err;
        trace_t trace;
        EXPECT_TRUE(read_trace("trace.csv", &trace)) << "no readable trace";
        return trace;
    }
};

// ---- Faults: reported, and nothing run -------------------------------------

struct script_fault_case {
    const char* name;
    std::string script;
    std::string message;  // what standard error must hold
};

// Test names and failure messages show the case by its name.
void PrintTo(const script_fault_case& c, std::ostream* os) { *os << c.name; }


class ScriptFault : public ReplayRun, public testing::WithParamInterface<script_fault_case> {};

TEST_P(ScriptFault, NamesLineAndTokenAndRunsNothing) {
    const script_fault_case& c = GetParam();
    const std::string record = "5,7,1,-3";
    write_file("save.dat", record);
    replay_result_t r = run_script(c.script);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "the game must not have started";
    EXPECT_FALSE(file_exists("trace.csv"));
    std::string after;
    ASSERT_TRUE(read_file("save.dat", &after));
    EXPECT_EQ(after, record);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ScriptFault,
    testing::Values(
        script_fault_case{"BadCount", "2 ENTER\nx3 UP\n",
                          "script.txt:2: frame count is not a positive whole number 'x3'"},
        script_fault_case{"ZeroCount", "# start\n0 ENTER\n",
                          "script.txt:2: frame count must be at least 1 '0'"},
        script_fault_case{"NegativeCount", "-2 UP\n",
                          "script.txt:1: frame count is not a positive whole number '-2'"},
        script_fault_case{"UnknownToken", "1 ENTER\n\n4 RIGHT JUMP\n",
                          "script.txt:3: unknown token 'JUMP'"},
        script_fault_case{"StickOutOfRange", "2 LX=1.5\n",
                          "script.txt:1: stick position is outside -1 .. 1 'LX=1.5'"},
        script_fault_case{"StickNotANumber", "1\n2 LY=up\n",
                          "script.txt:2: stick position is not a number 'LY=up'"},
        script_fault_case{"FrameTimeTwice", "1 ENTER\n30\n4 RIGHT DT=2 DT=3\n",
                          "script.txt:3: frame time given twice 'DT=3'"},
        script_fault_case{"FrameTimeNotANumber", "1 ENTER\n2 DT=slow\n",
                          "script.txt:2: frame time is not a number from 0 to 1000000 'DT=slow'"},
        script_fault_case{"Garbage", std::string("\x7f" "ELF\x02\x01\x01\n", 8),
                          "script.txt:1: frame count is not a positive whole number '\\x7fELF\\x02\\x01\\x01'"},
        script_fault_case{"TooManyFrames", "99999999\n2 UP\n",
                          "script.txt:2: frames add up to more than 100000000 '2'"}),
    [](const testing::TestParamInfo<script_fault_case>& info) { return info.param.name; });

struct option_fault_case {
    const char* name;
    std::vector<std::string> args;  // the script is script.txt, holding 3 frames
    std::string message;
};

// Test names and failure messages show the case by its name.
void PrintTo(const option_fault_case& c, std::ostream* os) { *os << c.name; }


class OptionFault : public ReplayRun, public testing::WithParamInterface<option_fault_case> {};

TEST_P(OptionFault, IsRefusedAndRunsNothing) {
    const option_fault_case& c = GetParam();
    write_file("script.txt", "3\n");
    replay_result_t r = run_replay(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(file_exists("save.dat"));
    EXPECT_FALSE(file_exists("a.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OptionFault,
    testing::Values(
        option_fault_case{"DtWord", {"--dt", "abc", "script.txt"}, "--dt wants"},
        option_fault_case{"DtNegative", {"--dt", "-1", "script.txt"}, "--dt wants"},
        option_fault_case{"DtNaN", {"--dt", "nan", "script.txt"}, "--dt wants"},
        option_fault_case{"DtHuge", {"--dt", "1e300", "script.txt"}, "--dt wants"},
        option_fault_case{"SeedNegative", {"--seed", "-1", "script.txt"}, "--seed wants"},
        option_fault_case{"SeedTooLarge", {"--seed", "4294967296", "script.txt"}, "--seed wants"},
        option_fault_case{"ClockWord", {"--clock-start", "noon", "script.txt"}, "--clock-start wants"},
        option_fault_case{"ShotWithoutFile", {"--shot", "1", "script.txt"}, "--shot wants"},
        option_fault_case{"ShotWithoutFrame", {"--shot", "x:a.png", "script.txt"}, "--shot wants"},
        option_fault_case{"ShotPastTheEnd", {"--shot", "3:a.png", "script.txt"},
                          "shot of frame 3, but script.txt holds 3 frames"},
        option_fault_case{"MissingValue", {"script.txt", "--trace"}, "missing value after '--trace'"},
        option_fault_case{"UnknownOption", {"--fast", "script.txt"}, "unknown option '--fast'"},
        option_fault_case{"NoScript", {"--seed", "3"}, "no script given"},
        option_fault_case{"TwoScripts", {"script.txt", "script.txt"}, "more than one script"},
        option_fault_case{"MissingScript", {"nothing-here.txt"}, "cannot read nothing-here.txt"},
        option_fault_case{"TraceUnwritable", {"--trace", "no/such/dir/t.csv", "script.txt"},
                          "cannot write no/such/dir/t.csv"}),
    [](const testing::TestParamInfo<option_fault_case>& info) { return info.param.name; });

// ---- Frames and presses ----------------------------------------------------

TEST_F(ReplayRun, TraceHasTheHeaderAndARowPerFrame) {
    trace_t t = play("4\n# a comment between\n\n3 UP\n");
    const std::vector<std::string> header = {
        "frame", "screen", "level_no", "x", "y", "vx", "vy", "coins", "deaths", "grounded",
        "cframe", "orientation", "paused", "pause_option", "menu_item", "finished_game", "shake",
        "soff_x", "soff_y", "diff", "best_time", "least_deaths", "running", "sounds"};
    EXPECT_EQ(t.header, header);
    ASSERT_EQ(t.rows.size(), 7u);
    for (std::size_t k = 0; k < t.rows.size(); ++k)
        EXPECT_EQ(trace_int(t, k, "frame"), (long long)k);
    // Start values as the menu shows them: no run, no record, the menu's
    // picture 2 pixels low, the player below the first level.
    EXPECT_EQ(trace_cell(t, 0, "screen"), "0");
    EXPECT_EQ(trace_cell(t, 0, "y"), "216");
    EXPECT_EQ(trace_cell(t, 0, "soff_y"), "2");
    EXPECT_EQ(trace_cell(t, 0, "least_deaths"), "-1");
    EXPECT_EQ(trace_cell(t, 0, "running"), "1");
}

TEST_F(ReplayRun, MenuMovesOncePerPressOfDown) {
    // Lines that follow each other with the same key are one long hold.
    trace_t t = play(
        "3 DOWN\n"   // 0-2: one press
        "1\n"        // 3
        "1 DOWN\n"   // 4: Exit
        "1 DOWN\n"   // 5: still held, and Exit is the last entry anyway
        "1\n"        // 6
        "1 DOWN\n"   // 7: nothing below Exit
        "1 UP\n"     // 8: Scores
        "1 UP\n"     // 9: held, no new press
        "1\n"        // 10
        "1 PAD_UP\n" // 11: the pad's up moves it too: Play Game
        "1\n"        // 12
        "1 UP\n");   // 13: nothing above Play Game
    const std::vector<long long> expected = {1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 0, 0, 0};
    ASSERT_EQ(t.rows.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(trace_int(t, k, "menu_item"), expected[k]) << "frame " << k;
        EXPECT_EQ(trace_cell(t, k, "screen"), "0") << "frame " << k;
    }
}

TEST_F(ReplayRun, EnterHeldOverSeveralFramesPressesOnce) {
    // "Scores" without a save file: each press only sounds the select effect.
    trace_t t = play("1 DOWN\n1\n3 ENTER\n1\n1 ENTER\n1 PAD_A\n");
    // The pad's A selects too, and its press is its own edge.
    const std::vector<std::string> sounds = {"", "", "3@1", "", "", "", "3@1", "3@1"};
    ASSERT_EQ(t.rows.size(), sounds.size());
    for (std::size_t k = 0; k < sounds.size(); ++k) {
        EXPECT_EQ(trace_cell(t, k, "sounds"), sounds[k]) << "frame " << k;
        EXPECT_EQ(trace_cell(t, k, "screen"), "0") << "frame " << k;
    }
    EXPECT_FALSE(file_exists("save.dat"));
}

TEST_F(ReplayRun, PadPressCountsWhileEnterIsHeld) {
    // Select reads ENTER and the pad's A: A going down while ENTER stays
    // held is a new press.
    trace_t t = play("1 DOWN\n1\n2 ENTER\n1 ENTER PAD_A\n1\n");
    const std::vector<std::string> sounds = {"", "", "3@1", "", "3@1", ""};
    ASSERT_EQ(t.rows.size(), sounds.size());
    for (std::size_t k = 0; k < sounds.size(); ++k)
        EXPECT_EQ(trace_cell(t, k, "sounds"), sounds[k]) << "frame " << k;
}

TEST_F(ReplayRun, PlayGameStartsTheRunInTheSameFrame) {
    trace_t t = play("1 ENTER\n3\n");
    ASSERT_EQ(t.rows.size(), 4u);
    // Frame 0: the menu's update chose Play Game and the game screen drew.
    EXPECT_EQ(trace_cell(t, 0, "screen"), "1");
    EXPECT_EQ(trace_cell(t, 0, "sounds"), "3@1");
    EXPECT_EQ(trace_cell(t, 0, "deaths"), "0");
    EXPECT_EQ(trace_cell(t, 0, "paused"), "0");
    // Frame 1: the first game update finds the player below the level and
    // puts it at the start with the level-start effect; no death counted.
    EXPECT_EQ(trace_cell(t, 1, "sounds"), "1@1");
    EXPECT_EQ(trace_cell(t, 1, "x"), "16");
    EXPECT_LT(trace_real(t, 1, "y"), 136.0);
    EXPECT_EQ(trace_cell(t, 1, "deaths"), "0");
    EXPECT_EQ(trace_cell(t, 1, "level_no"), "0");
    for (std::size_t k = 0; k < t.rows.size(); ++k) EXPECT_EQ(trace_cell(t, k, "screen"), "1");
}

TEST_F(ReplayRun, StickMovesThePlayerOnlyAtFullDeflection) {
    // Settle at the start, then lean on the stick.
    trace_t t = play("1 ENTER\n40\n10 LX=0.99\n10 LX=1\n10 LX=-1\n");
    ASSERT_EQ(t.rows.size(), 71u);
    EXPECT_EQ(trace_cell(t, 50, "x"), trace_cell(t, 40, "x")) << "0.99 is not a full push";
    EXPECT_GT(trace_real(t, 60, "x"), trace_real(t, 50, "x"));
    EXPECT_EQ(trace_cell(t, 60, "orientation"), "2");
    EXPECT_LT(trace_real(t, 70, "vx"), 0.0);
}

// ---- Time: the pinned clock, the frame time, the seed ----------------------

TEST_F(ReplayRun, PausedClockFollowsThePinnedTimeOfDay) {
    // Play Game in frame 0 starts the clock at frame 0's time; the pause
    // overlay recomputes the run time in every frame it draws.
    for (const char* start : {"1000000000", "7"}) {
        trace_t t = play("1 ENTER\n9\n1 P\n30\n", {"--clock-start", start});
        ASSERT_EQ(t.rows.size(), 41u);
        EXPECT_EQ(trace_cell(t, 9, "paused"), "0");
        for (std::size_t k = 10; k <= 40; ++k) {
            EXPECT_EQ(trace_cell(t, k, "paused"), "1") << "frame " << k;
            EXPECT_EQ(trace_int(t, k, "diff"), pinned_ms_between(0, k))
                << "frame " << k << ", clock start " << start;
        }
    }
}

TEST_F(ReplayRun, FrameTimeScalesEachStep) {
    // Every step moves the player by its speed times dt, where dt is the
    // frame time of D / 60 seconds times 60.
    for (double units : {1.0, 2.0, 0.5}) {
        trace_t t = play("1 ENTER\n40\n5 RIGHT\n", {"--dt", std::to_string(units)});
        ASSERT_EQ(t.rows.size(), 46u);
        for (std::size_t k = 41; k <= 45; ++k) {
            double step = trace_real(t, k, "x") - trace_real(t, k - 1, "x");
            double vx = trace_real(t, k, "vx");
            EXPECT_GT(vx, 0.0);
            EXPECT_NEAR(step, vx * units, 1e-4) << "frame " << k << ", D " << units;
        }
    }
}

TEST_F(ReplayRun, ALinesFrameTimeHoldsForItsFramesAndTheOthersKeepTheRunsOwn) {
    // Frames 41..45 at DT=2, 46..50 at the run's --dt, 51..53 at DT=0.5.
    const std::string script = "1 ENTER\n40\n5 RIGHT DT=2\n5 RIGHT\n3 RIGHT DT=0.5\n";
    for (double run_units : {1.0, 1.5}) {
        trace_t t = play(script, {"--dt", std::to_string(run_units)});
        ASSERT_EQ(t.rows.size(), 54u);
        for (std::size_t k = 42; k <= 53; ++k) {
            double units = k <= 45 ? 2.0 : k <= 50 ? run_units : 0.5;
            double step = trace_real(t, k, "x") - trace_real(t, k - 1, "x");
            EXPECT_NEAR(step, trace_real(t, k, "vx") * units, 1e-4)
                << "frame " << k << ", --dt " << run_units;
            EXPECT_GT(trace_real(t, k, "vx"), 0.0) << k;
        }
    }
}

TEST_F(ReplayRun, ALongFrameOfTheScriptPlaysAsDtThree) {
    // A stall of 72 frames in the middle of a run to the right.
    trace_t stalled = play("1 ENTER\n40\n3 RIGHT\n1 RIGHT DT=72\n3 RIGHT\n");
    trace_t three = play("1 ENTER\n40\n3 RIGHT\n1 RIGHT DT=3\n3 RIGHT\n");
    ASSERT_EQ(stalled.rows.size(), 48u);
    ASSERT_EQ(three.rows.size(), 48u);
    EXPECT_NEAR(trace_real(stalled, 44, "x") - trace_real(stalled, 43, "x"), 1.3 * 3, 1e-4);
    for (std::size_t k = 0; k < 48; ++k)
        EXPECT_EQ(trace_cell(stalled, k, "x"), trace_cell(three, k, "x")) << "frame " << k;
}

TEST_F(ReplayRun, TheClockKeepsItsSixtiethsWhateverTheFrameTime) {
    trace_t t = play("1 ENTER\n9 DT=5\n1 P DT=0.5\n30 DT=2\n");
    ASSERT_EQ(t.rows.size(), 41u);
    for (std::size_t k = 10; k <= 40; ++k)
        EXPECT_EQ(trace_int(t, k, "diff"), pinned_ms_between(0, k)) << "frame " << k;
}

// ---- How a run ends --------------------------------------------------------

TEST_F(ReplayRun, CloseEndsAfterThatFrameWithStatusZeroAndSavesNothing) {
    const std::string record = "83456,80000,3,2";
    write_file("save.dat", record);
    replay_result_t r = run_script("1 ENTER\n5 RIGHT\n1 CLOSE\n10\n");
    EXPECT_EQ(r.status, 0) << r.err;
    trace_t t;
    ASSERT_TRUE(read_trace("trace.csv", &t));
    ASSERT_EQ(t.rows.size(), 7u) << "the close frame still runs, no frame after it";
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(trace_cell(t, k, "running"), "1");
    EXPECT_EQ(trace_cell(t, 6, "running"), "0");
    EXPECT_EQ(trace_cell(t, 6, "screen"), "1");
    std::string after;
    ASSERT_TRUE(read_file("save.dat", &after));
    EXPECT_EQ(after, record);
}

TEST_F(ReplayRun, CloseOnTheMenuCreatesNoSaveFile) {
    replay_result_t r = run_script("2\n1 CLOSE\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(file_exists("save.dat"));
}

TEST_F(ReplayRun, ExitEntryDrawsOnceMoreAndEnds) {
    trace_t t = play("1 DOWN\n1\n1 DOWN\n1\n1 ENTER\n20\n");
    ASSERT_EQ(t.rows.size(), 5u);
    EXPECT_EQ(trace_cell(t, 4, "menu_item"), "2");
    EXPECT_EQ(trace_cell(t, 4, "running"), "0");
    EXPECT_EQ(trace_cell(t, 4, "sounds"), "3@1");
}

TEST_F(ReplayRun, RunEndsAfterTheLastScriptFrame) {
    replay_result_t r = run_script("1 ENTER\n11\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Map size: "), std::string::npos) << r.out;
    trace_t t;
    ASSERT_TRUE(read_trace("trace.csv", &t));
    ASSERT_EQ(t.rows.size(), 12u);
    // The game itself never asked to stop.
    EXPECT_EQ(trace_cell(t, 11, "running"), "1");
}

TEST_F(ReplayRun, ScriptWithoutFramesStartsAndShutsDown) {
    replay_result_t r = run_script("# nothing to play\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Map size: "), std::string::npos) << "the map is loaded at start-up";
    trace_t t;
    ASSERT_TRUE(read_trace("trace.csv", &t));
    EXPECT_TRUE(t.rows.empty());
}

TEST_F(ReplayRun, MissingMapPanicsWithStatusOne) {
    ASSERT_EQ(std::remove("assets/map.map"), 0);
    replay_result_t r = run_script("10\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("[PANIC] Cannot open map file!\n"), std::string::npos) << r.out;
    trace_t t;
    ASSERT_TRUE(read_trace("trace.csv", &t));
    EXPECT_TRUE(t.rows.empty()) << "no frame runs without a map";
    EXPECT_FALSE(file_exists("save.dat"));
}

// ---- The same run twice ----------------------------------------------------

TEST_F(ReplayRun, SameScriptGivesIdenticalTracesAndPictures) {
    const std::string script =
        "1 ENTER\n30\n12 RIGHT\n6 RIGHT SPACE\n20 RIGHT\n1 P\n8\n1 DOWN\n6\n1 ESCAPE\n15 LEFT\n";
    const std::vector<std::string> args = {"--shot", "0:a0.png", "--shot", "47:a47.png",
                                           "--shot", "70:a70.png"};
    replay_result_t first = run_script(script, args);
    ASSERT_EQ(first.status, 0) << first.err;
    std::string trace1, shots1[3];
    ASSERT_TRUE(read_file("trace.csv", &trace1));
    const char* names[3] = {"a0.png", "a47.png", "a70.png"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(read_file(names[i], &shots1[i])) << names[i];
        std::remove(names[i]);
    }
    replay_result_t second = run_script(script, args);
    ASSERT_EQ(second.status, 0) << second.err;
    std::string trace2, shot;
    ASSERT_TRUE(read_file("trace.csv", &trace2));
    EXPECT_EQ(trace1, trace2);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(read_file(names[i], &shot)) << names[i];
        EXPECT_EQ(shot, shots1[i]) << names[i] << " differs between the two runs";
    }
    // The pictures are the frames asked for: the pause overlay (frame 70)
    // dims and writes over the level as frame 0 showed it.
    image_t playing, paused;
    ASSERT_TRUE(load_png("a0.png", &playing));
    ASSERT_TRUE(load_png("a70.png", &paused));
    EXPECT_EQ(playing.width, 960);
    EXPECT_EQ(playing.height, 544);
    EXPECT_NE(playing.rgba, paused.rgba);
}

TEST_F(ReplayRun, ShotsInOneFrameAndInAnyOrderAreAllWritten) {
    replay_result_t r =
        run_script("1 ENTER\n9\n", {"--shot", "9:late.png", "--shot", "2:early.png",
                                    "--shot", "2:again.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string early, again, late;
    ASSERT_TRUE(read_file("early.png", &early));
    ASSERT_TRUE(read_file("again.png", &again));
    ASSERT_TRUE(read_file("late.png", &late));
    EXPECT_EQ(early, again);
}

TEST_F(ReplayRun, ShotTheRunNeverReachesFailsTheRun) {
    // Exit ends the game in frame 4, before the shot of frame 8.
    replay_result_t r = run_script("1 DOWN\n1\n1 DOWN\n1\n1 ENTER\n10\n", {"--shot", "8:a.png"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("before frame 8 for a.png"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists("a.png"));
}

TEST_F(ReplayRun, ShotThatCannotBeWrittenFailsTheRun) {
    replay_result_t r = run_script("3\n", {"--shot", "1:no/such/dir/a.png"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("cannot write no/such/dir/a.png"), std::string::npos) << r.err;
}

}  // namespace
