// Memcheck over a whole played game: the replay runner playing the shipped
// solution (with a few frames drawn to pictures), and the real game headless
// for a few seconds. No memory error, and no block lost by our code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "random_play.hpp"
#include "sturdy_common.hpp"
#include "testdir.hpp"

namespace {

std::vector<std::string> memcheck_command() {
    return {GLIMMERPATH_VALGRIND,
            "--error-exitcode=99",
            "--leak-check=full",
            "--show-leak-kinds=definite,indirect",
            "--errors-for-leak-kinds=definite,indirect",
            "--num-callers=30",
            std::string("--suppressions=") + GLIMMERPATH_STURDY_DIR + "/valgrind.supp"};
}

// The line of memcheck's report that starts with `label`, or "".
std::string report_line(const std::string& err, const std::string& label) {
    std::size_t at = err.find(label);
    if (at == std::string::npos) return "";
    return err.substr(at, err.find('\n', at) - at);
}

struct Memcheck : testing::Test {
    scoped_workdir dir;
    void SetUp() override {
        if (SANITIZED) GTEST_SKIP() << "valgrind cannot run the AddressSanitizer build";
        if (std::string(GLIMMERPATH_VALGRIND).empty() ||
            std::string(GLIMMERPATH_VALGRIND).ends_with("NOTFOUND"))
            GTEST_SKIP() << "valgrind is not installed";
        copy_shipped_assets();
    }

    void expect_clean(const process_result& r, const char* what) {
        EXPECT_FALSE(r.timed_out) << what;
        EXPECT_TRUE(r.exited) << what << ": signal " << r.signal;
        EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
        EXPECT_NE(r.err.find("ERROR SUMMARY: 0 errors from 0 contexts"), std::string::npos)
            << what << "\n" << r.err;
        std::printf("%s under memcheck: %.1f s; %s; %s\n", what, r.seconds,
                    report_line(r.err, "total heap usage").c_str(),
                    report_line(r.err, "ERROR SUMMARY").c_str());
    }
};

// The replay runner draws only up to its last picture, and drawing is what
// memcheck makes slow (about a fifth of a second a frame): the whole game is
// played with drawing muted, and a short visit of every screen is drawn.
TEST_F(Memcheck, TheReplayRunnerPlaysTheWholeGameCleanly) {
    std::string script = shipped_solution();
    const char* what = "the shipped solution";
    if (script.empty()) {
        script = TOUR_SCRIPT;
        what = "the tour (no solution yet)";
    }
    write_file("script.txt", script);
    process_options o;
    o.argv = memcheck_command();
    o.argv.push_back(GLIMMERPATH_REPLAY);
    o.argv.push_back("script.txt");
    o.timeout_s = 600;
    process_result r = run_process(o);
    expect_clean(r, what);
    if (!shipped_solution().empty()) {
        EXPECT_NE(file_text("save.dat"), "") << "the whole run ends saved";
    }
}

TEST_F(Memcheck, EveryScreenIsDrawnCleanly) {
    // Menu, game, pause, back to the menu, statistics: 34 frames, all drawn.
    write_file("save.dat", "83456,80000,3,2");
    write_file("script.txt",
               "2\n1 ENTER\n6 RIGHT\n4 RIGHT SPACE\n1 ESCAPE\n2\n1 DOWN\n1\n1 DOWN\n1\n"
               "1 ENTER\n3\n1 DOWN\n1\n1 ENTER\n4\n1 ESCAPE\n2\n");
    process_options o;
    o.argv = memcheck_command();
    o.argv.push_back(GLIMMERPATH_REPLAY);
    const char* shots[] = {"0:menu.png", "10:game.png", "14:pause.png", "24:back.png",
                           "30:stats.png"};
    for (const char* shot : shots) {
        o.argv.push_back("--shot");
        o.argv.push_back(shot);
    }
    o.argv.push_back("script.txt");
    o.timeout_s = 600;
    process_result r = run_process(o);
    expect_clean(r, "every screen drawn");
    for (const char* shot : shots) EXPECT_TRUE(file_exists(std::strchr(shot, ':') + 1)) << shot;
}

TEST_F(Memcheck, TheRealGameStartsRunsAndClosesCleanly) {
    process_options o;
    o.argv = memcheck_command();
    o.argv.push_back(GLIMMERPATH_BINARY);
    o.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "-DBUS_SESSION_BUS_ADDRESS"};
    // Signalled once started (the map's size is its last start-up line),
    // after a few seconds of menu frames.
    o.term_once_printed = "Map size: ";
    o.term_after_ms = 3000;
    o.timeout_s = 600;
    process_result r = run_process(o);
    expect_clean(r, "the game, three seconds on the menu");
    EXPECT_NE(r.out.find("Map size: 32640\n"), std::string::npos);
}

TEST_F(Memcheck, TheRealGameWithDataFilesMissingIsCleanToo) {
    for (const char* f : {"assets/tiles.png", "assets/kongtext.ttf", "assets/death.ogg",
                          "assets/icon.png"})
        std::remove(f);
    process_options o;
    o.argv = memcheck_command();
    o.argv.push_back(GLIMMERPATH_BINARY);
    o.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=none-such", "-DBUS_SESSION_BUS_ADDRESS"};
    o.term_once_printed = "Map size: ";
    o.term_after_ms = 0;
    o.timeout_s = 600;
    process_result r = run_process(o);
    expect_clean(r, "the game without four data files and without sound");
    EXPECT_EQ(r.out, "[ERROR] Couldn't load tiles!\nMap size: 32640\n");
}

}  // namespace
