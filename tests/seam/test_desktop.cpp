// The real game binary in a real X window (a private Xvfb with openbox),
// driven from outside as a player's desktop would: its window, Escape, the
// window manager's close request, and the panic without a map.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "testdir.hpp"
#include "x11_session.hpp"

namespace {

constexpr int MAP_BYTES = 240 * 136;  // the smallest map the game takes

struct SeamDesktop : ::testing::Test {
    x_session x;
    scoped_workdir dir;
    pid_t game = -1;
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(x_start(&x, true, &why)) << why;
    }
    void TearDown() override {
        if (game > 0) {
            int status;
            if (!wait_exit(game, 0.0, &status)) {
                kill(game, SIGKILL);
                wait_exit(game, 5.0, &status);
            }
        }
        x_stop(&x);
    }
    void start_game_with_map() {
        std::filesystem::create_directory("assets");
        write_file("assets/map.map", std::string(MAP_BYTES, '\0'));
        game = x_spawn(x, GLIMMERPATH_GAME, dir.path, dir.path + "/out.txt");
        ASSERT_GT(game, 0);
    }
    // The game's window id, once it is mapped.
    std::string find_window() {
        std::string out = x_wait_for(x, "xdotool search --onlyvisible --name '^Glimmerpath$'", 20.0);
        return out.substr(0, out.find('\n'));
    }
    std::string output() {
        std::string out;
        read_file(dir.path + "/out.txt", &out);
        return out;
    }
};

}  // namespace

TEST_F(SeamDesktop, OpensAFixedWindowOf960By544TitledGlimmerpath) {
    start_game_with_map();
    std::string id = find_window();
    ASSERT_FALSE(id.empty()) << "no window; the game said: " << output();
    command_result info = x_run(x, "xwininfo -id " + id);
    EXPECT_NE(info.out.find("Width: 960"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Height: 544"), std::string::npos) << info.out;
    // Fixed size: the window asks for the same least and greatest size.
    command_result hints = x_run(x, "xprop -id " + id + " WM_NORMAL_HINTS");
    EXPECT_NE(hints.out.find("minimum size: 960 by 544"), std::string::npos) << hints.out;
    EXPECT_NE(hints.out.find("maximum size: 960 by 544"), std::string::npos) << hints.out;
}

TEST_F(SeamDesktop, EscapeDoesNotCloseTheWindowButTheCloseRequestEndsWithStatusZero) {
    start_game_with_map();
    std::string id = find_window();
    ASSERT_FALSE(id.empty()) << "no window; the game said: " << output();
    x_run(x, "xdotool windowactivate --sync " + id);
    for (int i = 0; i < 3; ++i) {
        x_run(x, "xdotool key --delay 80 Escape");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    int status = -2;
    EXPECT_FALSE(wait_exit(game, 1.0, &status)) << "Escape ended the game with " << status;
    EXPECT_EQ(x_run(x, "xdotool search --onlyvisible --name '^Glimmerpath$'").status, 0);

    // What the window's close button does: WM_DELETE_WINDOW from the manager.
    ASSERT_EQ(x_run(x, "wmctrl -i -c " + id).status, 0);
    ASSERT_TRUE(wait_exit(game, 10.0, &status)) << "the close request did not end the game";
    game = -1;
    EXPECT_EQ(status, 0) << output();
}

// CPU time the process has used so far, in clock ticks.
long cpu_ticks(pid_t pid) {
    std::string stat;
    if (!read_file("/proc/" + std::to_string(pid) + "/stat", &stat)) return -1;
    size_t at = stat.rfind(')');
    if (at == std::string::npos) return -1;
    std::istringstream rest(stat.substr(at + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

long ticks_during_a_second(pid_t pid) {
    long before = cpu_ticks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return cpu_ticks(pid) - before;
}

TEST_F(SeamDesktop, MinimizedItRestsAndRestoredItRunsAndClosesAgain) {
    start_game_with_map();
    std::string id = find_window();
    ASSERT_FALSE(id.empty()) << "no window; the game said: " << output();
    long running_ticks = ticks_during_a_second(game);
    ASSERT_EQ(x_run(x, "xdotool windowminimize --sync " + id).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    long minimized_ticks = ticks_during_a_second(game);
    std::printf("CPU ticks a second: running %ld, minimized %ld\n", running_ticks, minimized_ticks);
    // Waiting for events costs next to nothing; running frames does not.
    EXPECT_LE(minimized_ticks, 2);
    x_run(x, "xdotool windowactivate --sync " + id);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(ticks_during_a_second(game), minimized_ticks);
    ASSERT_EQ(x_run(x, "wmctrl -i -c " + id).status, 0);
    int status = -2;
    ASSERT_TRUE(wait_exit(game, 10.0, &status));
    game = -1;
    EXPECT_EQ(status, 0);
}

TEST_F(SeamDesktop, WithoutAMapItPanicsWithStatusOne) {
    game = x_spawn(x, GLIMMERPATH_GAME, dir.path, dir.path + "/out.txt");
    ASSERT_GT(game, 0);
    int status = -2;
    ASSERT_TRUE(wait_exit(game, 20.0, &status));
    game = -1;
    EXPECT_EQ(status, 1);
    EXPECT_NE(output().find("[PANIC] Cannot open map file!\n"), std::string::npos) << output();
}

// Under a low address-space limit (ulimit -v) the game either runs or ends
// with its fatal line and status 1, whatever renderer it tries; never a
// crash. Here (Xvfb: no direct rendering) its own choice needs no GL driver
// and runs; the OpenGL renderer, named, fails its trial at 300 MB. (Where
// that trial only just fits, llvmpipe may still run out during play, which
// no trial foresees; where that happens depends on the cores, so those
// limits are not tried here.)
TEST_F(SeamDesktop, UnderAnAddressSpaceLimitItRunsOrEndsWithTheFatalLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit tried";
#else
    std::filesystem::create_directory("assets");
    write_file("assets/map.map", std::string(MAP_BYTES, '\0'));
    constexpr unsigned long long MB = 1000ull * 1000ull;
    for (unsigned long long limit : {300 * MB, 800 * MB, 1500 * MB}) {
        for (const char* driver : {"", "opengl"}) {
            if (*driver && limit > 300 * MB) continue;
            std::string what = "limit " + std::to_string(limit / MB) + " MB, renderer '" + driver + "'";
            game = x_spawn(x, GLIMMERPATH_GAME, dir.path, dir.path + "/out.txt",
                           spawn_options{driver, limit});
            ASSERT_GT(game, 0);
            // Wait for whichever comes first: the window or the end.
            int status = -2;
            bool ended = false, shown = false;
            auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!ended && !shown && std::chrono::steady_clock::now() < give_up) {
                ended = wait_exit(game, 0.05, &status);
                if (!ended)
                    shown = x_run(x, "xdotool search --onlyvisible --pid " + std::to_string(game))
                                .status == 0;
            }
            ASSERT_TRUE(ended || shown) << what << ": neither a window nor an end";
            if (shown) {
                command_result ids = x_run(x, "xdotool search --onlyvisible --pid " + std::to_string(game));
                std::string id = ids.out.substr(0, ids.out.find('\n'));
                ASSERT_FALSE(id.empty()) << what;
                ASSERT_EQ(x_run(x, "wmctrl -i -c " + id).status, 0) << what;
                ASSERT_TRUE(wait_exit(game, 10.0, &status)) << what << ": the close request did not end it";
            }
            game = -1;
            if (status == 1) {
                EXPECT_NE(output().find("FATAL: "), std::string::npos) << what << ": " << output();
            } else {
                EXPECT_EQ(status, 0) << what << " (-1: killed by a signal): " << output();
            }
            if (!*driver) {
                EXPECT_TRUE(shown) << what << ": the software renderer should fit: " << output();
            }
        }
    }
#endif
}
