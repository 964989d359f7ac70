// The frame loop, the program's run and panic.
#include <gtest/gtest.h>

#include <string>

#include "game/loop.hpp"
#include "game/map.hpp"
#include "game/panic.hpp"
#include "game/state.hpp"
#include "record.hpp"
#include "testdir.hpp"

namespace {

// Each test hands the recorder a list of scripted frames, runs the loop or the whole program, then
// compares the global game state and the recorded calls with what those frames should cause. The
// fixture resets the state before and after each test, because the screen, clock and record are
// globals that would carry over. Tests that end in an exit run in a child process, so the test
// program survives and can check status and output.
struct LoopTest : ::testing::Test {
    scoped_workdir dir;
    void SetUp() override { reset_game_state(); }
    void TearDown() override { reset_game_state(); }
};

TEST_F(LoopTest, CountsOneFramePerLoopFromZero) {
    rec_begin(rec_idle(5));
    EXPECT_EQ(render_loop(), 0);
    EXPECT_EQ(t, 5u);
    EXPECT_EQ(rec.frames_ended, 5);
}

TEST_F(LoopTest, CloseRequestEndsTheLoopAfterThatFrame) {
    auto script = rec_idle(10);
    // Entries count from 0, so a close in entry 3 lets frames 0 to 3 finish: four of the ten.
    script[3].close = true;
    rec_begin(script);
    render_loop();
    EXPECT_EQ(rec.frames_ended, 4);
    EXPECT_EQ(running, 0);
    EXPECT_FALSE(rec_find(REC_CLEAR, 3).empty()) << "the closing frame is still drawn";
    EXPECT_FALSE(file_exists("save.dat"));
}

TEST_F(LoopTest, ScreenChangedByTheUpdateIsDrawnInTheSameFrame) {
    auto script = rec_idle(2);
    script[0].keys = {KEY_ENTER};
    rec_begin(script);
    render_loop();
    EXPECT_EQ(screen, SCREEN_GAME);
    // The menu clears the window; the game screen never does.
    EXPECT_TRUE(rec_find(REC_CLEAR, 0).empty());
}

TEST_F(LoopTest, RunStartsTheClockAndReadsTheRecordFirst) {
    // Fields go by position: the first comes back as diff, the second as best_time, the fourth as
    // least_deaths.
    write_file("save.dat", "83456,80000,3,2");
    rec_begin(rec_idle(1));
    render_loop();
    EXPECT_EQ(best_time, 80000);
    EXPECT_EQ(least_deaths, 2);
    EXPECT_EQ(diff, 83456);
}

void panic_with_message() { panic("Something broke!"); }

TEST_F(LoopTest, PanicPrintsItsLineAndExitsWithOne) {
    child_result_t r = run_child(panic_with_message);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[PANIC] Something broke!\n");
}

void run_program() {
    rec_begin(rec_idle(3));
    std::exit(run_game());
}

TEST_F(LoopTest, NoMapEndsTheProgramThroughPanicAfterTheWindowOpened) {
    child_result_t r = run_child(run_program);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("[PANIC] Cannot open map file!\n"), std::string::npos) << r.out;
    // Without a map file the size line must not appear, so panic has to come before that report.
    EXPECT_EQ(r.out.find("Map size"), std::string::npos);
}

TEST_F(LoopTest, ProgramRunsFramesAndEndsWithZero) {
    system("mkdir -p assets");
    write_file("assets/map.map", std::string(MAP_WIDTH * MAP_HEIGHT, char(3)));
    rec_begin(rec_idle(3));
    testing::internal::CaptureStdout();
    int status = run_game();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("Map size: 32640\n"), std::string::npos);
    EXPECT_EQ(rec.frames_ended, 3);
    EXPECT_EQ(map, nullptr) << "the map is freed after the loop";
    // Closing the audio device is the last step of shutting down, so finding it last shows that
    // the shutdown ran through.
    EXPECT_EQ(rec.calls.back(), "CloseAudioDevice");
}

}  // namespace
