// The window half on SDL's dummy video driver: size, renderer, close
// requests, the exit key, minimizing, frame pacing, the rand() seed, and the
// fatal exit without a display.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "rl/rl.hpp"
#include "rl/sdl/rl_sdl.hpp"
#include "testdir.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t) {
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

struct SeamHeadlessWindow : ::testing::Test {
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        InitWindow(960, 544, "Glimmerpath");
        ASSERT_NE(rl_window(), nullptr);
    }
    void TearDown() override { CloseWindow(); }
};

void push_window_event(Uint8 which) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    e.window.windowID = SDL_GetWindowID(rl_window());
    SDL_PushEvent(&e);
}

void push_quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

void push_key(SDL_Scancode code, bool down, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    e.key.windowID = SDL_GetWindowID(rl_window());
    SDL_PushEvent(&e);
}

}  // namespace

TEST_F(SeamHeadlessWindow, HasTheAskedSizeAndTitleAndASoftwareRenderer) {
    EXPECT_EQ(GetScreenWidth(), 960);
    EXPECT_EQ(GetScreenHeight(), 544);
    int w = 0, h = 0;
    SDL_GetWindowSize(rl_window(), &w, &h);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 544);
    EXPECT_STREQ(SDL_GetWindowTitle(rl_window()), "Glimmerpath");
    // The desktop may give it any size; the game still lays out its frame.
    EXPECT_TRUE(SDL_GetWindowFlags(rl_window()) & SDL_WINDOW_RESIZABLE);
    ASSERT_NE(rl_window_renderer_name(), nullptr);
    EXPECT_STREQ(rl_window_renderer_name(), "software");
    EXPECT_NE(rl_draw_renderer(), nullptr);
}

bool is_fullscreen() {
    return (SDL_GetWindowFlags(rl_window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

// F11 and Alt+Enter toggle fullscreen and never reach the game (Alt+Enter
// chooses no menu entry); Enter alone, or with Ctrl as well, is the game's.
TEST_F(SeamHeadlessWindow, F11AndAltEnterToggleFullscreenAndTheGameNeverSeesThem) {
    struct key_case {
        const char* name;
        SDL_Scancode code;
        Uint16 mod;
        int key;  // what the game would read
        bool toggles;
    };
    const key_case cases[] = {
        {"F11", SDL_SCANCODE_F11, KMOD_NONE, KEY_F11, true},
        {"Alt+Enter", SDL_SCANCODE_RETURN, KMOD_LALT, KEY_ENTER, true},
        {"AltGr+keypad Enter", SDL_SCANCODE_KP_ENTER, KMOD_RALT, KEY_KP_ENTER, true},
        {"Enter", SDL_SCANCODE_RETURN, KMOD_NONE, KEY_ENTER, false},
        {"Ctrl+Alt+Enter", SDL_SCANCODE_RETURN, KMOD_LCTRL | KMOD_LALT, KEY_ENTER, false},
    };
    for (const key_case& c : cases) {
        bool before = is_fullscreen();
        push_key(c.code, true, c.mod);
        EndDrawing();
        EXPECT_EQ(is_fullscreen(), before != c.toggles) << c.name;
        EXPECT_EQ(IsKeyPressed(c.key), !c.toggles) << c.name;
        EXPECT_EQ(IsKeyDown(c.key), !c.toggles) << c.name;
        push_key(c.code, false, c.mod);
        EndDrawing();
        EXPECT_FALSE(IsKeyDown(c.key)) << c.name;
        EXPECT_FALSE(IsKeyPressed(c.key)) << c.name;
    }
    // Held, its auto-repeat toggles nothing more.
    bool before = is_fullscreen();
    push_key(SDL_SCANCODE_F11, true);
    SDL_Event repeat{};
    repeat.type = SDL_KEYDOWN;
    repeat.key.state = SDL_PRESSED;
    repeat.key.repeat = 1;
    repeat.key.keysym.scancode = SDL_SCANCODE_F11;
    repeat.key.windowID = SDL_GetWindowID(rl_window());
    SDL_PushEvent(&repeat);
    EndDrawing();
    EXPECT_NE(is_fullscreen(), before);
    EXPECT_EQ(GetScreenWidth(), 960);
    EXPECT_EQ(GetScreenHeight(), 544);
}

TEST_F(SeamHeadlessWindow, AResizedWindowKeepsTheFramesSizeAndItsDrawing) {
    SDL_SetWindowSize(rl_window(), 1920, 1080);
    BeginDrawing();
    ClearBackground(Color{20, 12, 28, 255});
    DrawRectangle(0, 0, 4, 4, Color{255, 255, 255, 255});
    EndDrawing();
    EXPECT_EQ(GetScreenWidth(), 960);
    EXPECT_EQ(GetScreenHeight(), 544);
    // The game's drawing lands on its own frame, not on the larger window.
    Uint32 px = 0;
    SDL_Rect corner{0, 0, 1, 1};
    ASSERT_EQ(SDL_RenderReadPixels(rl_draw_renderer(), &corner, SDL_PIXELFORMAT_RGBA32, &px, 4), 0);
    EXPECT_EQ(px, 0xFFFFFFFFu);
    int w = 0, h = 0;
    ASSERT_EQ(SDL_GetRendererOutputSize(rl_draw_renderer(), &w, &h), 0);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 544);
}

TEST(SeamWindow, ClosingForgetsTheWindowAndItsRenderer) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    InitWindow(320, 200, "x");
    CloseWindow();
    EXPECT_EQ(rl_window(), nullptr);
    EXPECT_EQ(rl_draw_renderer(), nullptr);
    EXPECT_EQ(GetScreenWidth(), 0);
    EXPECT_TRUE(WindowShouldClose());  // nothing left to show
}

TEST_F(SeamHeadlessWindow, ACloseRequestAnswersTrueExactlyOnce) {
    EXPECT_FALSE(WindowShouldClose());
    // The window manager's close arrives as a window close and a quit.
    push_window_event(SDL_WINDOWEVENT_CLOSE);
    push_quit();
    EndDrawing();
    EXPECT_TRUE(WindowShouldClose());
    EXPECT_FALSE(WindowShouldClose());
    EndDrawing();
    EXPECT_FALSE(WindowShouldClose());
    // A later request is a new one.
    push_quit();
    EndDrawing();
    EXPECT_TRUE(WindowShouldClose());
    EndDrawing();
    EXPECT_FALSE(WindowShouldClose());
}

TEST_F(SeamHeadlessWindow, OnlyTheExitKeyClosesAndNoKeyAfterSetExitKeyZero) {
    struct {
        int exit_key;
        SDL_Scancode pressed;
        bool closes;
    } cases[] = {
        {KEY_NULL, SDL_SCANCODE_ESCAPE, false},
        {KEY_ESCAPE, SDL_SCANCODE_ESCAPE, true},
        {KEY_Q, SDL_SCANCODE_ESCAPE, false},
        {KEY_Q, SDL_SCANCODE_Q, true},
        {KEY_NULL, SDL_SCANCODE_Q, false},
    };
    for (const auto& c : cases) {
        SetExitKey(c.exit_key);
        push_key(c.pressed, true);
        EndDrawing();
        EXPECT_EQ(WindowShouldClose(), c.closes) << c.exit_key << " / " << int(c.pressed);
        push_key(c.pressed, false);
        EndDrawing();
        EXPECT_FALSE(WindowShouldClose());
    }
}

TEST_F(SeamHeadlessWindow, EscapeClosesUntilTheGameTakesItAway) {
    // The library's own default: Escape is the exit key.
    push_key(SDL_SCANCODE_ESCAPE, true);
    EndDrawing();
    EXPECT_TRUE(WindowShouldClose());
    push_key(SDL_SCANCODE_ESCAPE, false);
    SetExitKey(0);
    EndDrawing();
    push_key(SDL_SCANCODE_ESCAPE, true);
    EndDrawing();
    EXPECT_FALSE(WindowShouldClose());
    EXPECT_TRUE(IsKeyPressed(KEY_ESCAPE));  // left to the game
}

TEST_F(SeamHeadlessWindow, WhileMinimizedItWaitsUntilRestored) {
    push_window_event(SDL_WINDOWEVENT_MINIMIZED);
    EndDrawing();
    std::atomic<bool> restored{false};
    std::thread restorer([&restored] {
        // Time to reach the wait; arriving later makes the case no weaker.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        restored.store(true);
        push_window_event(SDL_WINDOWEVENT_RESTORED);
    });
    bool answer = WindowShouldClose();
    bool returned_after_restore = restored.load();
    restorer.join();
    EXPECT_FALSE(answer);
    EXPECT_TRUE(returned_after_restore) << "it returned while still minimized";
    // Restored: no more waiting. A call that waited would take events off
    // the queue; this one is still there afterwards.
    SDL_Event mark{};
    mark.type = SDL_USEREVENT;
    SDL_PushEvent(&mark);
    EXPECT_FALSE(WindowShouldClose());
    SDL_Event seen;
    EXPECT_EQ(SDL_PeepEvents(&seen, 1, SDL_PEEKEVENT, SDL_USEREVENT, SDL_USEREVENT), 1)
        << "restored, it still waited for events";
}

TEST_F(SeamHeadlessWindow, TheTimeMinimizedIsNotCountedIntoTheNextFrame) {
    SetTargetFPS(60);
    EndDrawing();
    push_window_event(SDL_WINDOWEVENT_MINIMIZED);
    EndDrawing();
    Uint64 restored_at = 0;
    std::thread restorer([&restored_at] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        restored_at = SDL_GetPerformanceCounter();
        push_window_event(SDL_WINDOWEVENT_RESTORED);
    });
    EXPECT_FALSE(WindowShouldClose());
    restorer.join();
    EndDrawing();
    double since_restored =
        double(SDL_GetPerformanceCounter() - restored_at) / double(SDL_GetPerformanceFrequency());
    // The frame after the restore began at the restore at the earliest, and
    // is still paced as any frame.
    EXPECT_LE(GetFrameTime(), since_restored);
    EXPECT_GE(GetFrameTime(), 1.0f / 60.0f - 1e-6f);
    // Frames after it are ordinary ones: each lasts no longer than the span
    // from the call before it to its own end, which lies after the restore.
    Uint64 before = SDL_GetPerformanceCounter();
    EndDrawing();
    EndDrawing();
    double span = double(SDL_GetPerformanceCounter() - before) / double(SDL_GetPerformanceFrequency());
    EXPECT_LE(GetFrameTime(), span);
}

TEST_F(SeamHeadlessWindow, AMinimizedWindowCanStillBeClosedOnce) {
    push_window_event(SDL_WINDOWEVENT_MINIMIZED);
    EndDrawing();
    std::thread closer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        push_window_event(SDL_WINDOWEVENT_CLOSE);
        push_quit();
    });
    EXPECT_TRUE(WindowShouldClose());
    closer.join();
    EndDrawing();
    push_window_event(SDL_WINDOWEVENT_RESTORED);
    EndDrawing();
    EXPECT_FALSE(WindowShouldClose());
}

TEST_F(SeamHeadlessWindow, FramesLastAtLeastASixtiethAndFrameTimeIsTheWholeFrame) {
    EXPECT_EQ(GetFrameTime(), 0.0f);  // before the first EndDrawing
    SetTargetFPS(60);
    EndDrawing();  // settle: the first frame includes start-up
    constexpr int frames = 60;
    double sum = 0, shortest = 1, longest = 0;
    auto start = clock_type::now();
    for (int i = 0; i < frames; ++i) {
        EndDrawing();
        double ft = GetFrameTime();
        sum += ft;
        shortest = std::min(shortest, ft);
        longest = std::max(longest, ft);
    }
    double wall = seconds_since(start);
    double mean = sum / frames;
    std::printf("pacing: mean %.4f ms, shortest %.4f ms, longest %.4f ms, wall %.4f s for %d frames\n",
                mean * 1e3, shortest * 1e3, longest * 1e3, wall, frames);
    EXPECT_GE(shortest, 1.0 / 60.0 - 1e-6);
    EXPECT_GE(wall, frames / 60.0 - 0.002);
    // The pacing figures above are for reading; a busy machine wakes us late,
    // so how late is no pass or fail.

    // A slow frame: its time counts in full, not just the wait, and no more
    // than the span from the frame before it to its end.
    Uint64 before = SDL_GetPerformanceCounter();
    EndDrawing();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EndDrawing();
    double span = double(SDL_GetPerformanceCounter() - before) / double(SDL_GetPerformanceFrequency());
    EXPECT_GE(GetFrameTime(), 0.040f);
    EXPECT_LE(GetFrameTime(), span);
}

// How often this thread has given up the processor of its own accord (a
// sleep, a wait); a busy machine taking it away counts elsewhere.
long long own_waits() {
    std::string status;
    if (!read_file("/proc/thread-self/status", &status)) return -1;
    size_t at = status.find("\nvoluntary_ctxt_switches:");
    return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + 25);
}

TEST_F(SeamHeadlessWindow, WithoutATargetFramesDoNotWait) {
    // Paced, every frame sleeps until its sixtieth is up; unpaced, none
    // does, however long a busy machine makes them.
    constexpr int FRAMES = 20;
    struct pacing_case {
        int fps;
        bool waits;
    };
    for (const pacing_case c : {pacing_case{0, false}, pacing_case{60, true}}) {
        SetTargetFPS(c.fps);
        EndDrawing();
        long long before = own_waits();
        ASSERT_GE(before, 0);
        for (int i = 0; i < FRAMES; ++i) EndDrawing();
        long long waits = own_waits() - before;
        if (c.waits) {
            EXPECT_GE(waits, FRAMES) << c.fps << " fps";
        } else {
            EXPECT_LT(waits, FRAMES) << c.fps << " fps";
        }
    }
}

TEST(SeamWindow, TimeOfDayIsTheSystemsClock) {
    timeval before{};
    gettimeofday(&before, nullptr);
    timeval seam = GetTimeOfDay();
    timeval after{};
    gettimeofday(&after, nullptr);
    auto us = [](const timeval& tv) { return int64_t(tv.tv_sec) * 1000000 + tv.tv_usec; };
    EXPECT_LE(us(before), us(seam));
    EXPECT_LE(us(seam), us(after));
}

TEST(SeamWindow, InitWindowSeedsRandWithTheTime) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::srand(12345);
    int from_fixed_seed = std::rand();
    std::srand(12345);
    std::time_t before = std::time(nullptr);
    InitWindow(64, 64, "seed");
    std::time_t after = std::time(nullptr);
    int first = std::rand();
    CloseWindow();
    bool matches_time = false;
    for (std::time_t t = before; t <= after; ++t) {
        std::srand(unsigned(t));
        matches_time = matches_time || std::rand() == first;
    }
    EXPECT_TRUE(matches_time);
    std::srand(unsigned(before));
    if (std::rand() != from_fixed_seed) {
        EXPECT_NE(first, from_fixed_seed);
    }
}

TEST(SeamWindow, WithoutADisplayItPrintsOneFatalLineAndExitsWithOne) {
    // With x11 named, and with no driver named at all: SDL would then fall
    // back to its invisible offscreen driver, which is no display either.
    for (auto open_without_display : {+[] {
                                          unsetenv("DISPLAY");
                                          unsetenv("WAYLAND_DISPLAY");
                                          setenv("SDL_VIDEODRIVER", "x11", 1);
                                          InitWindow(960, 544, "Glimmerpath");
                                          std::printf("still running\n");
                                      },
                                      +[] {
                                          unsetenv("DISPLAY");
                                          unsetenv("WAYLAND_DISPLAY");
                                          unsetenv("SDL_VIDEODRIVER");
                                          InitWindow(960, 544, "Glimmerpath");
                                          std::printf("still running\n");
                                      }}) {
        child_result_t r = run_child(open_without_display);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.rfind("FATAL: ", 0), 0u) << r.out;
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    }
}
