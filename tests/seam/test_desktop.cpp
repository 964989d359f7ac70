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

#include "process.hpp"
#include "testdir.hpp"
#include "x11_session.hpp"

namespace {

constexpr int MAP_BYTES = 240 * 136;  // the smallest map the game takes
constexpr const char* EMPTY_MD5 = "d41d8cd98f00b204e9800998ecf8427e";  // of no bytes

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
        std::string out = x_wait_for(x, "xdotool search --onlyvisible --name '^Glimmerpath$'",
                                     X_READY_SECONDS);
        return out.substr(0, out.find('\n'));
    }
    // A digest of what the window shows now, "" when it cannot be read.
    std::string picture(const std::string& id) {
        command_result r = x_run(x, picture_command(id));
        return r.status == 0 ? r.out.substr(0, r.out.find(' ')) : "";
    }
    static std::string picture_command(const std::string& id) {
        return "import -window " + id + " -depth 8 rgb:- 2>/dev/null | md5sum";
    }
    // Waits until the window shows something other than `before`: the game
    // has taken the input sent since and drawn a frame after it.
    bool wait_for_new_picture(const std::string& id, const std::string& before) {
        return !x_wait_for(x, "d=$(" + picture_command(id) + ") && [ \"${d%% *}\" != " + before +
                                  " ] && echo changed",
                           X_READY_SECONDS)
                    .empty();
    }
    // Waits until the window shows a drawn frame: its corner has the game's
    // background colour (0x140c1c), which no unpainted window has.
    bool wait_for_first_frame(const std::string& id) {
        return !x_wait_for(x, "import -window " + id +
                                  " -crop 1x1+0+0 -depth 8 txt:- 2>/dev/null | grep -i '#140C1C'",
                           X_READY_SECONDS)
                    .empty();
    }
    std::string output() {
        std::string out;
        read_file(dir.path + "/out.txt", &out);
        return out;
    }
};

}  // namespace

TEST_F(SeamDesktop, OpensAWindowOf960By544TitledGlimmerpathThatTheDesktopMaySize) {
    start_game_with_map();
    std::string id = find_window();
    ASSERT_FALSE(id.empty()) << "no window; the game said: " << output();
    command_result info = x_run(x, "xwininfo -id " + id);
    EXPECT_NE(info.out.find("Width: 960"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Height: 544"), std::string::npos) << info.out;
    // Not fixed: the window asks for no greatest size, so the desktop may
    // maximize or tile it (the frame then shows scaled).
    command_result hints = x_run(x, "xprop -id " + id + " WM_NORMAL_HINTS");
    EXPECT_EQ(hints.status, 0);
    EXPECT_EQ(hints.out.find("maximum size"), std::string::npos) << hints.out;
}

TEST_F(SeamDesktop, EscapeDoesNotCloseTheWindowButTheCloseRequestEndsWithStatusZero) {
    start_game_with_map();
    std::string id = find_window();
    ASSERT_FALSE(id.empty()) << "no window; the game said: " << output();
    x_run(x, "xdotool windowactivate --sync " + id);
    // Escape three times, then Down, which moves the menu's highlight: once
    // the still menu's picture changes, the game has read the Escapes too.
    ASSERT_TRUE(wait_for_first_frame(id)) << "the game drew no frame";
    std::string before = picture(id);
    ASSERT_FALSE(before.empty() || before == EMPTY_MD5) << "cannot read the window's picture";
    for (int i = 0; i < 3; ++i) x_run(x, "xdotool key --delay 80 Escape");
    x_run(x, "xdotool key --delay 80 Down");
    int status = -2;
    ASSERT_TRUE(wait_for_new_picture(id, before)) << "the game drew nothing new";
    EXPECT_FALSE(wait_exit(game, 0.0, &status)) << "Escape ended the game with " << status;
    EXPECT_EQ(x_run(x, "xdotool search --onlyvisible --name '^Glimmerpath$'").status, 0);

    // What the window's close button does: WM_DELETE_WINDOW from the manager.
    ASSERT_EQ(x_run(x, "wmctrl -i -c " + id).status, 0);
    ASSERT_TRUE(wait_exit(game, X_READY_SECONDS, &status)) << "the close request did not end the game";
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

// Measures a second at a time until `settled` holds for one of them (or the
// deadline that ends a hung case passes); returns that second's ticks.
template <typename Check>
long ticks_once(pid_t pid, Check settled) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(X_READY_SECONDS);
    long ticks = ticks_during_a_second(pid);
    while (!settled(ticks) && std::chrono::steady_clock::now() < end)
        ticks = ticks_during_a_second(pid);
    return ticks;
}

TEST_F(SeamDesktop, MinimizedItRestsAndRestoredItRunsAndClosesAgain) {
    start_game_with_map();
    std::string id = find_window();
    ASSERT_FALSE(id.empty()) << "no window; the game said: " << output();
    // Running frames costs CPU time every second; waiting for events next to
    // none. The game gets a busy machine's share, so each state is waited for
    // (a second at a time) rather than expected within a set time.
    constexpr long RESTING = 2;
    auto resting = [](long ticks) { return ticks <= RESTING; };
    auto running = [](long ticks) { return ticks > RESTING; };
    long running_ticks = ticks_once(game, running);
    ASSERT_GT(running_ticks, RESTING) << "the game never ran frames";
    ASSERT_EQ(x_run(x, "xdotool windowminimize --sync " + id).status, 0);
    long minimized_ticks = ticks_once(game, resting);
    EXPECT_LE(minimized_ticks, RESTING) << "minimized, it kept running frames";
    x_run(x, "xdotool windowactivate --sync " + id);
    long restored_ticks = ticks_once(game, running);
    std::printf("CPU ticks a second: running %ld, minimized %ld, restored %ld\n", running_ticks,
                minimized_ticks, restored_ticks);
    EXPECT_GT(restored_ticks, RESTING) << "restored, it did not run again";
    ASSERT_EQ(x_run(x, "wmctrl -i -c " + id).status, 0);
    int status = -2;
    ASSERT_TRUE(wait_exit(game, X_READY_SECONDS, &status));
    game = -1;
    EXPECT_EQ(status, 0);
}

TEST_F(SeamDesktop, WithoutAMapItPanicsWithStatusOne) {
    game = x_spawn(x, GLIMMERPATH_GAME, dir.path, dir.path + "/out.txt");
    ASSERT_GT(game, 0);
    int status = -2;
    ASSERT_TRUE(wait_exit(game, X_READY_SECONDS, &status));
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
            auto give_up = std::chrono::steady_clock::now() +
                           std::chrono::duration<double>(X_READY_SECONDS);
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
                ASSERT_TRUE(wait_exit(game, X_READY_SECONDS, &status))
                    << what << ": the close request did not end it";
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

#ifdef GLIMMERPATH_SILENT_WM
// SDL waits without end for the window manager to map the window; with one
// that never does, the player at least hears why nothing shows.
TEST(SeamDesktopSilentManager, AWindowNeverShownIsReportedWhileTheGameWaits) {
    x_session x;
    std::string why;
    ASSERT_TRUE(x_start(&x, false, &why)) << why;
    scoped_workdir dir;
    std::filesystem::create_directory("assets");
    write_file("assets/map.map", std::string(MAP_BYTES, '\0'));
    // The manager's "ready" line tells it holds the root window's redirect.
    process_options wm_options;
    wm_options.argv = {GLIMMERPATH_SILENT_WM};
    wm_options.env = {"DISPLAY=" + x.display};
    pid_t wm = start_process(wm_options, dir.path + "/wm.txt");
    ASSERT_GT(wm, 0);
    int wm_status = 0;
    bool wm_ended = false;
    std::string wm_said;
    auto wm_end = std::chrono::steady_clock::now() + std::chrono::duration<double>(X_READY_SECONDS);
    while (wm_said.find('\n') == std::string::npos && !wm_ended &&
           std::chrono::steady_clock::now() < wm_end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        wm_ended = wait_exit(wm, 0.0, &wm_status);
        read_file(dir.path + "/wm.txt", &wm_said);
    }
    bool ready = wm_said.substr(0, wm_said.find('\n') + 1) == "ready\n";
    pid_t game = ready ? x_spawn(x, GLIMMERPATH_GAME, dir.path, dir.path + "/out.txt") : -1;
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(X_READY_SECONDS);
    while (game > 0 && std::chrono::steady_clock::now() < end &&
           out.find("WARNING: WINDOW: Still waiting") == std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        read_file(dir.path + "/out.txt", &out);
    }
    int status = -2;
    bool still_waiting = game > 0 && !wait_exit(game, 0.0, &status);
    if (game > 0) {
        kill(game, SIGKILL);  // stuck inside SDL, which no close request reaches
        wait_exit(game, X_READY_SECONDS, &status);
    }
    x_stop(&x);  // the manager loses its display and ends
    if (!wm_ended && !wait_exit(wm, X_READY_SECONDS, &wm_status)) {
        kill(wm, SIGKILL);
        wait_exit(wm, X_READY_SECONDS, &wm_status);
    }
    ASSERT_TRUE(ready) << "the silent manager did not start";
    EXPECT_NE(out.find("WARNING: WINDOW: Still waiting for the window manager to show the window\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(still_waiting) << "the game ended with " << status << ": " << out;
    EXPECT_EQ(out.find("Map size"), std::string::npos) << "start-up went on without a window";
}
#endif
