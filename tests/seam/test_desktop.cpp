// The real game binary in a real X window (a private Xvfb with openbox),
// driven from outside as a player's desktop would: its window, Escape, the
// window manager's close request, resting while minimized (counted in the
// game's own frames), and the panic without a map.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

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

// The game's own count of frames completed (its global `t`), read from its
// memory: the event the minimize test counts, whatever share of the
// machine the game gets.
struct frame_counter {
    pid_t pid = -1;
    unsigned long long address = 0;
};

bool find_frame_counter(pid_t pid, const std::string& program, frame_counter* fc) {
    process_options nm;
    nm.argv = {"nm", "--defined-only", program};
    nm.search_path = true;
    process_result symbols = run_process(nm);
    unsigned long long value = 0;
    std::istringstream lines(symbols.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, kind, name;
        if (fields >> address >> kind >> name && name == "t" && (kind == "B" || kind == "b" || kind == "D"))
            value = std::stoull(address, nullptr, 16);
    }
    std::string elf;
    if (value == 0 || !read_file(program, &elf) || elf.size() < 18) return false;
    bool position_independent = elf[16] == 3;  // ET_DYN: loaded at a base of its own
    unsigned long long base = 0;
    if (position_independent) {
        std::string maps;
        if (!read_file("/proc/" + std::to_string(pid) + "/maps", &maps)) return false;
        std::string real = std::filesystem::canonical(program).string();
        std::istringstream rows(maps);
        for (std::string row; std::getline(rows, row);) {
            std::istringstream f(row);
            std::string range, perms, offset, dev, inode, path;
            if (f >> range >> perms >> offset >> dev >> inode >> path && path == real &&
                std::stoull(offset, nullptr, 16) == 0) {
                base = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
                break;
            }
        }
        if (base == 0) return false;
    }
    fc->pid = pid;
    fc->address = base + value;
    return true;
}

// Frames completed so far, -1 when the game's memory cannot be read.
long long frames_of(const frame_counter& fc) {
    int fd = open(("/proc/" + std::to_string(fc.pid) + "/mem").c_str(), O_RDONLY);
    if (fd < 0) return -1;
    std::uint32_t t = 0;
    ssize_t n = pread(fd, &t, sizeof t, off_t(fc.address));
    close(fd);
    return n == ssize_t(sizeof t) ? (long long)t : -1;
}

// How often the game's main thread has given up the processor to wait (for
// the frame pacing, for window events).
long long waits_of(pid_t pid) {
    std::string status;
    std::string p = std::to_string(pid);
    if (!read_file("/proc/" + p + "/task/" + p + "/status", &status)) return -1;
    size_t at = status.find("\nvoluntary_ctxt_switches:");
    return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + 25);
}

// Waits until the game has completed `more` frames past `from`; the count
// reached, or -1 when it never did.
long long wait_for_frames(const frame_counter& fc, long long from, long long more) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(X_READY_SECONDS);
    long long now = frames_of(fc);
    while (now >= 0 && now < from + more && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        now = frames_of(fc);
    }
    return now >= from + more ? now : -1;
}

TEST_F(SeamDesktop, MinimizedItRestsAndRestoredItRunsAndClosesAgain) {
    start_game_with_map();
    std::string id = find_window();
    ASSERT_FALSE(id.empty()) << "no window; the game said: " << output();
    frame_counter fc;
    ASSERT_TRUE(find_frame_counter(game, GLIMMERPATH_GAME, &fc)) << "cannot find the game's frame count";
    long long start = frames_of(fc);
    ASSERT_GE(start, 0) << "cannot read the game's memory";
    constexpr long long RUNNING = 30;  // frames that show it runs
    long long ran = wait_for_frames(fc, start, RUNNING);
    ASSERT_GE(ran, 0) << "the game never ran " << RUNNING << " frames";

    ASSERT_EQ(x_run(x, "xdotool windowminimize --sync " + id).status, 0);
    // Resting: no frame while its main thread wakes ten times (its event
    // wait wakes now and then); a game that runs frames wakes for each one.
    // Frames still under way when the minimize arrived start the count anew.
    constexpr long long WAKES = 10;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(X_READY_SECONDS);
    long long rest_frames = frames_of(fc), rest_waits = waits_of(game);
    bool rested = false;
    while (!rested && rest_frames >= 0 && rest_waits >= 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        long long f = frames_of(fc), w = waits_of(game);
        if (f != rest_frames) {
            rest_frames = f;
            rest_waits = w;
        } else {
            rested = w - rest_waits >= WAKES;
        }
    }
    EXPECT_TRUE(rested) << "minimized, it kept running frames (" << rest_frames << " so far)";

    x_run(x, "wmctrl -i -a " + id);
    long long restored = wait_for_frames(fc, rest_frames, RUNNING);
    std::printf("frames: %lld before minimizing, %lld more until it rested, %lld when restored\n", ran,
                rest_frames - ran, restored);
    EXPECT_GE(restored, 0) << "restored, it did not run again";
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

// SDL 2.26's Wayland driver crashes inside its own start on a compositor
// without an input seat (weston's headless one, here). Asked for it, the
// game says so in one line and ends with status 1, or, with an X display
// beside it (Xwayland on a desktop, Xvfb here), opens its window through
// X11 instead; either way no crash. Where SDL's Wayland driver starts, the
// game simply runs (its start-up line).
TEST(SeamDesktopWayland, WhereSdlsWaylandDriverCrashesTheGameSaysSoOrTakesX11) {
    if (std::system("command -v weston >/dev/null 2>&1") != 0) GTEST_SKIP() << "weston is not installed";
    scoped_workdir dir;
    std::filesystem::create_directory("runtime");
    std::filesystem::permissions("runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    const std::string runtime = dir.path + "/runtime";
    process_options compositor;
    compositor.argv = {"weston", "--backend=headless-backend.so", "--socket=glimmerpath-test",
                       "--idle-time=0", "--no-config"};
    compositor.search_path = true;
    compositor.env = {"XDG_RUNTIME_DIR=" + runtime, "-WAYLAND_DISPLAY", "-DISPLAY"};
    pid_t weston = start_process(compositor, dir.path + "/weston.txt");
    ASSERT_GT(weston, 0);
    // Ready once its socket is there.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(X_READY_SECONDS);
    while (!std::filesystem::exists(runtime + "/glimmerpath-test") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bool up = std::filesystem::exists(runtime + "/glimmerpath-test");

    std::filesystem::create_directory("assets");
    write_file("assets/map.map", std::string(MAP_BYTES, '\0'));
    x_session x;
    std::string why;
    bool x_up = up && x_start(&x, true, &why);
    struct run_case {
        const char* name;
        bool with_x;
    };
    for (const run_case& c : {run_case{"Wayland alone", false}, run_case{"Wayland beside X", true}}) {
        if (!up || !x_up) break;
        SCOPED_TRACE(c.name);
        process_options o;
        o.argv = {GLIMMERPATH_GAME};
        o.cwd = dir.path;
        o.env = {"XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY=glimmerpath-test", "SDL_VIDEODRIVER=wayland",
                 "SDL_AUDIODRIVER=dummy", "-SDL_RENDER_DRIVER",
                 c.with_x ? "DISPLAY=" + x.display : "-DISPLAY"};
        const std::string out_path = dir.path + "/game.txt";
        pid_t game = start_process(o, out_path);
        ASSERT_GT(game, 0);
        // Whichever comes first: its end, or its start-up line (it runs).
        int status = -2;
        bool ended = false;
        std::string out;
        auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(X_READY_SECONDS);
        while (!(ended = wait_exit(game, 0.02, &status)) && out.find("Map size") == std::string::npos &&
               std::chrono::steady_clock::now() < give_up)
            read_file(out_path, &out);
        read_file(out_path, &out);
        bool runs = !ended && out.find("Map size") != std::string::npos;
        if (!ended) {
            kill(game, SIGKILL);
            wait_exit(game, X_READY_SECONDS, &status);
        }
        std::printf("%s: %s\n", c.name, runs ? "runs" : ("ended with " + std::to_string(status)).c_str());
        bool said_crash = out.find("Wayland video driver crashed when tried") != std::string::npos;
        if (runs) {
            // Through X11 when SDL's Wayland driver crashed, else on Wayland.
            EXPECT_TRUE(!said_crash || c.with_x) << out;
        } else {
            EXPECT_EQ(status, 1) << "not a clear end (-1: a signal): " << out;
            EXPECT_NE(out.find("FATAL: Failed to initialize the window: SDL's Wayland video driver crashed"),
                      std::string::npos)
                << out;
            EXPECT_FALSE(c.with_x) << "with X beside it the game should have opened through X11: " << out;
        }
    }
    x_stop(&x);
    kill(weston, SIGTERM);
    int weston_status;
    if (!wait_exit(weston, X_READY_SECONDS, &weston_status)) {
        kill(weston, SIGKILL);
        wait_exit(weston, X_READY_SECONDS, &weston_status);
    }
    ASSERT_TRUE(up) << "weston did not start";
    ASSERT_TRUE(x_up) << why;
}
